// The process-wide context of the GUI framework: which thread is the UI thread, the data and
// skin folders, the window class name, and the UI task queue through which every other thread
// reaches the UI. PumpUiQueue drains the queued view events, then the due UI tasks.
#pragma once

#include <functional>
#include <string>

#include "core/task_queue.h"
#include "platform/win_types.h"

namespace gui {

// Clipboard formats of drag and drop, registered by the context.
struct ClipboardFormats {
  UINT url = 0;              // "UniformResourceLocator"
  UINT drag_image_bits = 0;  // "DragImageBits"
  UINT drag_context = 0;     // "DragContext"
  UINT control_list = 0;     // "Control.List"
};
const ClipboardFormats& GetClipboardFormats();
// The number of a named private clipboard format; the same name always gives the same number
// (0xC000 and up), as RegisterClipboardFormat does.
UINT RegisterClipboardFormat(const std::wstring& name);

// The class name every framework window registers under: "GUIWND" until the context's
// SetResourceFolder names the main window class.
std::wstring GetWindowClassName();
void SetWindowClassName(const std::wstring& name);

}  // namespace gui

class GuiApp {
 public:
  // Records the calling thread as the UI thread and becomes the process-wide context.
  GuiApp(void* instance, const std::wstring& app_name);
  ~GuiApp();
  GuiApp(const GuiApp&) = delete;
  GuiApp& operator=(const GuiApp&) = delete;

  // The process-wide context; null before the first and after the last one.
  static GuiApp* Get();

  // Stops the services and drops the UI tasks that have not run.
  void Shutdown();

  // Data folder = MakeDataFolderPath(name).
  void SetDataFolderName(const std::wstring& name);
  // Resource folder with a trailing separator; `window_class` becomes the class of every
  // framework window. Call before the first window is created.
  void SetResourceFolder(const std::wstring& folder, const std::wstring& window_class);

  void SetDelegate(void* delegate) { delegate_ = delegate; }
  void* GetAppDelegate() const { return delegate_; }
  const std::wstring& GetDataFolder() const { return data_folder_; }
  const std::wstring& GetResourceFolder() const { return resource_folder_; }
  const std::wstring& GetAppName() const { return app_name_; }
  void* GetInstanceHandle() const { return instance_; }
  DWORD GetUiThreadId() const { return ui_thread_id_; }
  utils::TaskQueue& GetTaskQueue() { return task_queue_; }

 private:
  void* instance_;
  std::wstring app_name_;
  std::wstring data_folder_;
  std::wstring resource_folder_;
  utils::TaskQueue task_queue_;
  DWORD ui_thread_id_;
  void* delegate_ = nullptr;
};

// "%appdata%/<name>/", created; empty for an empty name (nothing created).
std::wstring MakeDataFolderPath(const std::wstring& name);
// The program's folder with a trailing separator.
std::wstring GetExeFolder();

// Any thread. Queued on the UI task queue; the UI thread's loop is woken with WM_USER + 1.
// Dropped when there is no context.
void PostTaskToUiThread(utils::TaskPtr task);
void PostToUiThreadDelayed(std::function<void()> fn, DWORD delay_ms);
void PostToUiThread(std::function<void()> fn);

// UI thread only: delivers the queued view events in order, then runs the due UI tasks.
void PumpUiQueue();

// The calling thread is the context's UI thread (false without a context).
bool IsUiThread();
