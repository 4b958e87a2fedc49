// Owning handles for what GLib hands over: memory to g_free and references to GObjects. The
// handle lets go once, on every path out, so an early return leaks nothing.
#pragma once

#include <glib-object.h>

#include <memory>

namespace webengine {

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};

struct GObjectUnrefDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// A string (or any block) from GLib that is ours to free.
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// One reference to a GObject: a new or handed-over one (take a floating reference with
// g_object_ref_sink first).
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnrefDeleter>;

}  // namespace webengine
