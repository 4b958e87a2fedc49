// The clipboard, text only. Without a display backend it is a store of this process.
#pragma once

#include <string>

namespace os {

bool SetClipboardText(const std::wstring& text);
// Empty when the clipboard holds no text.
std::wstring GetClipboardText();

}  // namespace os
