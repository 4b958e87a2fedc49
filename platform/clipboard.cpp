#include "platform/clipboard.h"

#include <mutex>

#include "platform/window_backend.h"

namespace os {
namespace {

std::mutex g_lock;

// The clipboard of a process without a display.
std::wstring& Store() {
  static auto* text = new std::wstring();  // never freed: used until exit
  return *text;
}

}  // namespace

bool SetClipboardText(const std::wstring& text) {
  if (auto* backend = GetWindowBackend()) {
    if (backend->SetClipboardText(text)) return true;
  }
  std::lock_guard lock(g_lock);
  Store() = text;
  return true;
}

std::wstring GetClipboardText() {
  std::wstring text;
  if (auto* backend = GetWindowBackend()) {
    if (backend->GetClipboardText(&text)) return text;
  }
  std::lock_guard lock(g_lock);
  return Store();
}

}  // namespace os
