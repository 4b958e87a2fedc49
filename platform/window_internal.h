// State shared by the window model's sources (window.cpp, window_input.cpp,
// window_directory.cpp). Not for use outside platform/.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/drop_target.h"
#include "platform/window.h"

namespace os::internal {

struct Window {
  HWND hwnd = 0;
  DWORD thread = 0;
  std::wstring class_name;
  UINT class_style = 0;
  HCURSOR class_cursor = 0;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = 0;  // WS_CHILD windows
  HWND owner = 0;   // other windows
  std::wstring text;
  RECT rect;    // parent's client coordinates for children, screen coordinates otherwise
  RECT normal;  // the rectangle to restore to
  bool visible = false;
  bool iconic = false;
  bool zoomed = false;
  bool destroying = false;
  LONG_PTR user_data = 0;
  std::vector<HWND> children;  // bottom first
  cairo_surface_t* surface = nullptr;
  bool has_update = false;
  bool erase = false;
  RECT update;
  IFileDropTarget* drop = nullptr;
  std::vector<std::wstring> icons;  // PNG files, smallest first
};

using WindowPtr = std::shared_ptr<Window>;

// The lock of every window's fields; never held while a window procedure runs.
std::mutex& WindowLock();
// Requires WindowLock.
Window* FindLocked(HWND hwnd);
WindowPtr Find(HWND hwnd);
// Top-level windows of this process, bottom of the z-order first.
std::vector<HWND> ZOrder();
// The screen position of a window's client origin.
POINT ScreenOrigin(HWND hwnd);

// Default maximised place and tracking sizes, then WM_GETMINMAXINFO.
void GetMinMaxInfo(HWND hwnd, MINMAXINFO* mmi);

// window_input.cpp
void InputForgetWindow(HWND hwnd);
// The window keyboard messages taken now on the calling thread go to: the focus, else the
// active window, when the calling thread owns it; 0 otherwise.
HWND KeyboardTarget();
// SC_MOVE (edge 0) and SC_SIZE (edge 1-8) from DefWindowProc.
void BeginMoveSize(HWND hwnd, int edge);

// window_directory.cpp: handles, the per-user directory of top-level windows and the
// per-process socket.
HWND AllocateHandle();
void Publish(HWND hwnd, const std::wstring& class_name, const std::wstring& title);
void Unpublish(HWND hwnd);
struct RemoteWindow {
  HWND hwnd = 0;
  int pid = 0;
  std::wstring class_name;
  std::wstring title;
};
// Live top-level windows of every process of the user, in creation order.
std::vector<RemoteWindow> ListTopLevels();
bool RemoteLookup(HWND hwnd, RemoteWindow* out);
bool RemoteSend(const RemoteWindow& target, UINT msg, WPARAM wParam, LPARAM lParam, bool post,
                DWORD timeout_ms, LRESULT* result);
// Window-state calls one process makes on another's window (a second instance brings the
// first one's window to the front).
enum class RemoteOp : UINT { kShowWindow = 1, kIsIconic, kIsZoomed, kIsVisible, kSetForeground };
bool RemoteCall(HWND hwnd, RemoteOp op, WPARAM arg, LRESULT* result);

// window.cpp: runs `call` on the thread of a window of this process and gives its result
// (0 when the window is gone); the answer to a RemoteCall.
LRESULT RunOnWindowThread(HWND hwnd, const std::function<LRESULT()>& call);
// True when the class of this process's window `hwnd` takes the private message `msg` from
// other processes (AcceptFromOtherProcesses).
bool TakesFromOtherProcesses(HWND hwnd, UINT msg);
LRESULT LocalOp(HWND hwnd, RemoteOp op, WPARAM arg);

}  // namespace os::internal
