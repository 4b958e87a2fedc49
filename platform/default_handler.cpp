// The desktop's default handler for an address or a file, kept apart from the child
// processes: the PDF tools start children and take in process.cpp, but never open a handler,
// so they do not load GIO.
#include <gio/gio.h>

#include <mutex>
#include <string>

#include "platform/process.h"

namespace os {
namespace {

std::mutex handler_mutex;
std::string handler_program;

}  // namespace

void SetDefaultHandlerProgram(const std::string& program) {
  std::lock_guard lock(handler_mutex);
  handler_program = program;
}

bool OpenWithDefaultHandler(const std::string& uri) {
  if (uri.empty()) return false;
  std::string program;
  {
    std::lock_guard lock(handler_mutex);
    program = handler_program;
  }
  if (!program.empty()) return Process::Spawn(program, {uri}) != nullptr;
  GError* error = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  return ok != FALSE;
}

bool OpenPathWithDefaultHandler(const std::string& path) {
  if (path.empty()) return false;
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  bool ok = uri && OpenWithDefaultHandler(uri);
  g_free(uri);
  g_object_unref(file);
  return ok;
}

}  // namespace os
