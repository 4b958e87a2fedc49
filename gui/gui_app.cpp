/*
 * Holds the process-wide application object and the services around it: clipboard format ids,
 * folder paths and the queue that carries work to the UI thread. The thread that constructs GuiApp
 * counts as the UI thread, and the free functions find the object through one atomic pointer.
 * Posted tasks wait in the queue until PumpUiQueue, called on the UI thread, runs those that are
 * due.
 */
#include "gui/gui_app.h"

#include <atomic>
#include <map>
#include <mutex>

#include "gui/ui_event_queue.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/thread.h"

namespace gui {
namespace {

std::atomic<GuiApp*> g_app{nullptr};

std::mutex& ClassNameMutex() {
  static std::mutex mutex;
  return mutex;
}
std::wstring& ClassNameStore() {
  static std::wstring name = L"GUIWND";
  return name;
}

ClipboardFormats& Formats() {
  static ClipboardFormats formats;
  return formats;
}

bool EndsWithSeparator(const std::wstring& text) {
  return !text.empty() && (text.back() == L'/' || text.back() == L'\\');
}

}  // namespace

const ClipboardFormats& GetClipboardFormats() { return Formats(); }

UINT RegisterClipboardFormat(const std::wstring& name) {
  static std::mutex mutex;
  static std::map<std::wstring, UINT> formats;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = formats.find(name);
  if (it != formats.end()) return it->second;
  // Names are never removed, so the map's size gives an unused id: the first name gets 0xC000, the
  // second 0xC001. The lock covers lookup and insertion together, so two threads cannot give one
  // name two ids.
  UINT id = 0xC000 + static_cast<UINT>(formats.size());
  formats.emplace(name, id);
  return id;
}

std::wstring GetWindowClassName() {
  std::lock_guard<std::mutex> lock(ClassNameMutex());
  return ClassNameStore();
}

void SetWindowClassName(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(ClassNameMutex());
  ClassNameStore() = name;
}

}  // namespace gui

GuiApp::GuiApp(void* instance, const std::wstring& app_name)
    : instance_(instance), app_name_(app_name), ui_thread_id_(os::GetCurrentThreadId()) {
  task_queue_.SetOwnerThreadId(ui_thread_id_);
  // COM, OLE, sockets and GDI+ need no start-up here; the drag-and-drop formats do.
  gui::ClipboardFormats& formats = gui::Formats();
  formats.url = gui::RegisterClipboardFormat(L"UniformResourceLocator");
  formats.drag_image_bits = gui::RegisterClipboardFormat(L"DragImageBits");
  formats.drag_context = gui::RegisterClipboardFormat(L"DragContext");
  formats.control_list = gui::RegisterClipboardFormat(L"Control.List");
  // Published last, so a thread that gets the object finds the queue owner and the format ids
  // already set.
  gui::g_app.store(this);
}

GuiApp::~GuiApp() {
  GuiApp* self = this;
  // Clears the pointer only if it still names this object; a later GuiApp that replaced it stays
  // registered.
  gui::g_app.compare_exchange_strong(self, nullptr);
}

GuiApp* GuiApp::Get() { return gui::g_app.load(); }

void GuiApp::Shutdown() {
  task_queue_.Clear();
  data_folder_.clear();
  resource_folder_.clear();
  app_name_.clear();
}

void GuiApp::SetDataFolderName(const std::wstring& name) {
  data_folder_ = MakeDataFolderPath(name);
}

void GuiApp::SetResourceFolder(const std::wstring& folder, const std::wstring& window_class) {
  resource_folder_ = folder;
  if (!gui::EndsWithSeparator(resource_folder_)) resource_folder_ += L'/';
  gui::SetWindowClassName(window_class);
}

std::wstring MakeDataFolderPath(const std::wstring& name) {
  if (name.empty()) return {};
  // If %appdata% expands to /a and the name is b, the folder /a/b is created and the result is
  // /a/b/, ready for a file name to be appended.
  std::wstring path = os::ExpandEnvironmentStrings(L"%appdata%");
  if (!gui::EndsWithSeparator(path)) path += L'/';
  path += name;
  os::CreatePrivateFolders(path);  // the user's cache and downloads: nobody else's business
  path += L'/';
  return path;
}

std::wstring GetExeFolder() {
  std::wstring folder = os::ProgramDir();
  if (!gui::EndsWithSeparator(folder)) folder += L'/';
  return folder;
}

void PostTaskToUiThread(utils::TaskPtr task) {
  GuiApp* app = GuiApp::Get();
  // Without an application object the task is dropped, not run.
  if (app == nullptr || !task) return;
  app->GetTaskQueue().PostAndWake(std::move(task));
}

void PostToUiThreadDelayed(std::function<void()> fn, DWORD delay_ms) {
  PostTaskToUiThread(std::make_shared<utils::CTask>(std::move(fn), delay_ms));
}

// A zero delay still goes through the queue, even when the caller is on the UI thread.
void PostToUiThread(std::function<void()> fn) { PostToUiThreadDelayed(std::move(fn), 0); }

void PumpUiQueue() {
  GuiApp* app = GuiApp::Get();
  // Views and UI tasks belong to the UI thread: a pump from any other thread does nothing.
  if (app != nullptr && app->GetUiThreadId() != os::GetCurrentThreadId()) return;
  // View events are drained before due tasks run. Without an application object only the events
  // are drained, on whichever thread calls.
  gui::UiEventQueue::Drain();
  if (app != nullptr) app->GetTaskQueue().RunDueTasks();
}

bool IsUiThread() {
  GuiApp* app = GuiApp::Get();
  return app != nullptr && app->GetUiThreadId() == os::GetCurrentThreadId();
}
