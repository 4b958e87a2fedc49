// The input path shared by the backends: raw pointer and keyboard events in screen
// coordinates become the window messages (hit test, cursor, capture, double clicks, hover and
// leave, interactive move and size). Call on the thread that owns the windows.
#pragma once

#include <string>

#include "platform/window.h"

namespace os::input {

enum class Button { kLeft, kRight, kMiddle };

void MouseMove(POINT screen);
void MouseButton(Button button, bool down, POINT screen);
void MouseWheel(int delta, POINT screen);  // delta in multiples of WHEEL_DELTA
// The pointer left every window of the process.
void MouseExit();
// The pointer is at `screen` though no window of ours takes a move there (it went over
// another program's window, or someone else holds the pointer grab).
void MouseAt(POINT screen);
// A key of the Windows virtual-key code `vk`; Return, Escape, Tab and Backspace also give
// their WM_CHAR when pressed.
void Key(UINT vk, bool down);
// Text from the keyboard or the input method: one WM_CHAR per character.
void Text(const std::wstring& text);
// Sets the modifier state (Shift, Control, Alt) without a key message, as a backend learns it.
void SetModifiers(bool shift, bool control, bool alt);
// Sets the button state without a message (a backend learns of a release it never saw).
void SetButtons(bool left, bool right, bool middle);
// True while a move or size started by WM_SYSCOMMAND follows the pointer.
bool InMoveSize();

}  // namespace os::input
