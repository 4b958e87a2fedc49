// Two checks the PDF pages make before they act on a document: that it is a PDF the program
// can read and not still being converted by the server, and that its password is known.
#pragma once

#include <functional>

#include "platform/win_types.h"

class CKMConvertTask;
class CMyBaseViewController;

inline constexpr const wchar_t* kTextKnottyConverting = L"疑难件正在转换中，请稍等...";
// Followed by the file's name.
inline constexpr const wchar_t* kTextProbing = L"正在解析: ";
// How long the alert of a document the server is still converting stays.
inline constexpr DWORD kKnottyAlertMs = 3000;
inline constexpr const wchar_t* kTextWrongPassword = L"密码错误，请重新输入！";

// UI thread. False, after telling the user why, for a document the server is still
// converting, a PDF whose probe has not ended or one the probe could not open; true otherwise.
bool CheckPdfValid(CMyBaseViewController& page, const CKMConvertTask& task);

// UI thread. Once the task's probe has ended: `ready` at once when no password is needed or
// one is set; otherwise the password popup over the page's window until a password opens the
// document (then `ready`) or the user cancels (then `cancel`, when given). Nothing runs once
// the page or the task is gone. Replaces any earlier WhenProbed wish of the task.
void EnsurePassword(CMyBaseViewController& page, CKMConvertTask& task, std::function<void()> ready,
                    std::function<void()> cancel);
