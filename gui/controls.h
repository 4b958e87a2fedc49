// The controls' part of the layout vocabulary: their element names in the control factory and
// their attribute parsers. The loader registers them before it makes its first view.
#pragma once

#include "core/xml_document.h"

namespace gui {

class CView;

// Idempotent and thread-safe.
void EnsureControlsRegistered();

}  // namespace gui
