// The window model the program is written against: window classes and procedures, window
// handles unique on the machine, messages (send, post, dispatch) over the per-thread queues of
// message_queue.h, timers, painting into cairo surfaces, capture, focus, hover tracking and
// cursors, with the Windows names and message numbers.
//
// Design (CMake targets):
// - kelm_window: this model (window.cpp, window_input.cpp, window_directory.cpp, drop_target,
//   clipboard, dialogs). By itself it is the "headless" backend: windows draw into memory
//   surfaces, the screen is SetHeadlessScreen's, the clipboard and dialogs are in-process.
// - kelm_window_headless (platform/headless/): what tests use to drive it (input at screen
//   points, pumping, PNG snapshots, file drags).
// - kelm_window_gtk (platform/gtk/): the display backend, chosen at run time by
//   os::gtk::Initialize(); it plugs in through window_backend.h, mirrors top-level windows on
//   GTK windows and feeds window_input.h.
// Windows of other processes of the user are reached through a per-user directory of top-level
// windows and a socket per process (window_directory.cpp, window_listener.cpp): SendMessage
// with plain values and WM_COPYDATA, PostMessage with plain values, FindWindow, and the
// show/minimised/visible/foreground calls. Messages whose arguments are addresses, WM_COPYDATA
// posted and messages to another process's child windows are refused; without a private
// runtime folder (folders.h) windows are seen only inside their own process.
// Windows have no non-client area: the window rectangle is the client rectangle. Interactive
// move and size (SC_MOVE, SC_SIZE) follow the pointer until the button is released without
// blocking the caller (or are handed to the window manager when there is one).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/message_queue.h"
#include "platform/win_types.h"

typedef struct _cairo cairo_t;                  // NOLINT: cairo's own declaration
typedef struct _cairo_surface cairo_surface_t;  // NOLINT: cairo's own declaration

namespace os {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using HCURSOR = std::uint32_t;  // a cursor is its IDC_* number
using HDC = cairo_t*;
using WORD = std::uint16_t;
using LONG_PTR = std::intptr_t;

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  HCURSOR hCursor = 0;
  const wchar_t* lpszClassName = nullptr;
};

struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HWND hwndParent = 0;
  LONG cy = 0;
  LONG cx = 0;
  LONG y = 0;
  LONG x = 0;
  DWORD style = 0;
  const wchar_t* lpszName = nullptr;
  const wchar_t* lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

struct WINDOWPOS {
  HWND hwnd = 0;
  HWND hwndInsertAfter = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

// WM_COPYDATA's lParam. Across processes (sent only, at most 1 MiB) the lpData bytes travel
// with the message and the receiver gets a structure of its own around them.
struct COPYDATASTRUCT {
  std::uintptr_t dwData = 0;
  DWORD cbData = 0;
  const void* lpData = nullptr;
};

struct PAINTSTRUCT {
  HDC hdc = nullptr;  // a cairo context on the window's surface, clipped to rcPaint
  BOOL fErase = FALSE;
  RECT rcPaint;
};

struct TRACKMOUSEEVENT {
  DWORD dwFlags = 0;
  HWND hwndTrack = 0;
  DWORD dwHoverTime = 0;
};

// Messages.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_SIZING = 0x0214;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_MOVING = 0x0216;
inline constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
inline constexpr UINT WM_EXITSIZEMOVE = 0x0232;
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;

// Window styles.
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_MINIMIZE = 0x20000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000u;
inline constexpr DWORD WS_THICKFRAME = 0x00040000u;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000u;
// Never under the pointer for WindowFromPoint (drag images).
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020u;

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// SetWindowPos.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr HWND HWND_TOP = 0;
inline constexpr HWND HWND_TOPMOST = 0xFFFFFFFFu;  // (HWND)-1

// WM_SYSCOMMAND.
inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;

// WM_SIZE.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_ACTIVATE.
inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;

// WM_NCHITTEST results.
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTLEFT = 10;
inline constexpr LRESULT HTRIGHT = 11;
inline constexpr LRESULT HTTOP = 12;
inline constexpr LRESULT HTTOPLEFT = 13;
inline constexpr LRESULT HTTOPRIGHT = 14;
inline constexpr LRESULT HTBOTTOM = 15;
inline constexpr LRESULT HTBOTTOMLEFT = 16;
inline constexpr LRESULT HTBOTTOMRIGHT = 17;

// Key-state flags of mouse messages.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;
inline constexpr int WHEEL_DELTA = 120;

// Virtual keys (letters and digits are their upper-case ASCII codes).
inline constexpr UINT VK_LBUTTON = 0x01;
inline constexpr UINT VK_RBUTTON = 0x02;
inline constexpr UINT VK_MBUTTON = 0x04;
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F10 = 0x79;
inline constexpr UINT VK_F12 = 0x7B;

// Cursors.
inline constexpr HCURSOR IDC_ARROW = 32512;
inline constexpr HCURSOR IDC_IBEAM = 32513;
inline constexpr HCURSOR IDC_WAIT = 32514;
inline constexpr HCURSOR IDC_SIZENWSE = 32642;
inline constexpr HCURSOR IDC_SIZENESW = 32643;
inline constexpr HCURSOR IDC_SIZEWE = 32644;
inline constexpr HCURSOR IDC_SIZENS = 32645;
inline constexpr HCURSOR IDC_SIZEALL = 32646;
inline constexpr HCURSOR IDC_HAND = 32649;

// GetWindowLongPtr / SetWindowLongPtr.
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;

// GetWindow.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// TrackMouseEvent.
inline constexpr DWORD TME_HOVER = 0x00000001;
inline constexpr DWORD TME_LEAVE = 0x00000002;
inline constexpr DWORD TME_CANCEL = 0x80000000u;
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFFu;

inline constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<std::int16_t>(lp & 0xFFFF); }
inline constexpr int GET_Y_LPARAM(LPARAM lp) {
  return static_cast<std::int16_t>((lp >> 16) & 0xFFFF);
}
inline constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM wp) {
  return static_cast<std::int16_t>((wp >> 16) & 0xFFFF);
}
inline constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}

// Classes and windows.
BOOL RegisterClass(const WNDCLASS* wc);
// `parent` is the parent of a WS_CHILD window and the owner of any other. WM_GETMINMAXINFO,
// WM_CREATE (lParam: CREATESTRUCT*) run inside; -1 from WM_CREATE fails the creation.
HWND CreateWindowEx(DWORD ex_style, const wchar_t* class_name, const wchar_t* title, DWORD style,
                    int x, int y, int width, int height, HWND parent, void* param);
// Owning thread only: WM_DESTROY to the window then its children, WM_NCDESTROY children first.
BOOL DestroyWindow(HWND hwnd);
// True for a live window of any process of the user.
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);  // the window and all its parents are visible
BOOL IsWindowEnabled(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);  // previous visibility
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
HWND GetParent(HWND hwnd);  // a child's parent, else the owner
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetAncestorRoot(HWND hwnd);  // the top-level window that contains `hwnd`
HWND WindowFromPoint(POINT screen);
BOOL SetWindowText(HWND hwnd, const wchar_t* text);
std::wstring GetWindowText(HWND hwnd);
std::wstring GetClassName(HWND hwnd);  // also for windows of other processes
// The icons the desktop shows for a top-level window: PNG files, one per size, smallest first.
// The model keeps the list (so it can be read back without a display) and the backend loads
// the files; a file that does not decode is left out there.
BOOL SetWindowIcons(HWND hwnd, const std::vector<std::wstring>& png_files);
std::vector<std::wstring> GetWindowIcons(HWND hwnd);
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);  // previous value
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);
// Top-level windows of every process of the user whose class (case-insensitive) and, when
// given, title match, in a stable order (creation order).
HWND FindWindow(const wchar_t* class_name, const wchar_t* title);
// As FindWindow, among the top-level windows of this process only: the ones a pointer may be
// posted to.
HWND FindWindowOfThisProcess(const wchar_t* class_name, const wchar_t* title);
// The private messages (WM_USER and above) that windows of the class `class_name` take from
// the user's other processes, besides WM_COPYDATA; may be called before the class exists and
// adds to what an earlier call declared. Another process can put anything in wParam and
// lParam: the window must read both as plain numbers, never as addresses. Every other private
// message from another process is refused with its connection.
void AcceptFromOtherProcesses(const wchar_t* class_name, std::initializer_list<UINT> messages);

// Messages.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Same thread: a direct call. Another thread: queued; the caller waits and serves messages
// sent to its own thread meanwhile. Another process: over the process's socket (plain values
// and WM_COPYDATA only), waiting at most kRemoteSendTimeoutMs. 0 when the window is gone.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline constexpr UINT SMTO_NORMAL = 0;
// As SendMessage but gives up after `timeout_ms` (returns 0, *result untouched).
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                           DWORD timeout_ms, LRESULT* result);
inline constexpr DWORD kRemoteSendTimeoutMs = 10000;
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DispatchMessage(const MSG* msg);
BOOL TranslateMessage(const MSG* msg);  // characters come as WM_CHAR from the input path

// Activation and focus (of this process's windows).
HWND SetActiveWindow(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetActiveWindow();
HWND GetForegroundWindow();
HWND SetFocus(HWND hwnd);  // WM_KILLFOCUS to the old, WM_SETFOCUS to the new; the old focus
HWND GetFocus();

// Timers: WM_TIMER (wParam = id) on the window's thread every `elapse_ms`.
std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapse_ms);
BOOL KillTimer(HWND hwnd, std::uintptr_t id);

// Painting. The window's surface has its size (ARGB for WS_EX_LAYERED windows, else RGB);
// it is replaced when the window is resized.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);  // any thread
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL UpdateWindow(HWND hwnd);                     // sends WM_PAINT now when something is invalid
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);       // sends WM_ERASEBKGND when erase was asked
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);  // validates and presents
cairo_surface_t* GetWindowSurface(HWND hwnd);     // owned by the window
// Sent to a window and its children each time their pixels reached the screen: when the
// display backend drew their top-level, or, without a backend, right after the window's own
// paint. A window may be painted a good while before it shows (a busy loop serves the
// display late), so whatever must be seen for a time counts from this, not from painting.
inline constexpr UINT WM_DRAWN_ON_SCREEN = 0x2420;

// Mouse and cursor.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);
BOOL GetCursorPos(POINT* pt);
std::int16_t GetKeyState(int vk);  // high bit set while down
HCURSOR LoadCursor(const void* instance, HCURSOR id);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
UINT GetDoubleClickTime();
inline constexpr DWORD kHoverTimeMs = 400;

// The monitor nearest to the window: its rectangle and its work area.
BOOL GetMonitorRects(HWND hwnd, RECT* monitor, RECT* work_area);

}  // namespace os
