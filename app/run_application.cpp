#include "app/run_application.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "app/records/convert_record_controller.h"
#include "app/shell/check_app_running.h"
#include "app/shell/instance_handover.h"
#include "app/shell/launcher_handshake.h"
#include "app/shell/main_controller.h"
#include "app/shell/main_window_placement.h"
#include "app/shell/shared_handshake_block.h"
#include "app/user/account_api_wrapper.h"
#include "browser/cef_runtime.h"
#include "core/cmd_line.h"
#include "core/file_util.h"
#include "core/http_client.h"
#include "core/network_status.h"
#include "core/process_runner.h"
#include "core/settings.h"
#include "core/singleton.h"
#include "core/text_util.h"
#include "gui/gui_app.h"
#include "gui/window.h"
#include "gui/window_controller.h"
#include "gui/xml_attributes.h"
#include "gui/xml_load.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/window.h"
#include "platform/window_backend.h"

namespace {

// The second start: raise the first instance's window and hand it our command line. The
// watchdog ends this process at once when there is no such window or it goes away.
int HandOverToFirstInstance(const std::wstring& command_line) {
  CheckAppRunning watchdog;
  watchdog.Start(kMainWindowClass);
  const os::HWND first = gui::FindInstanceWindow(kMainWindowClass);
  if (first != 0) {
    BringWindowToFront(first);
    SendCopyDataText(first, command_line);
  }
  watchdog.Stop();
  return 0;
}

// With KELM_PAINTED_FD=N (the benchmarks' way to time a start), one line goes to descriptor N
// once the main window first painted. The descriptor is kept from the programs we start.
void ReportFirstPaint(gui::CWindow& window) {
  const char* fd_text = std::getenv("KELM_PAINTED_FD");
  if (fd_text == nullptr) return;
  const int fd = std::atoi(fd_text);
  if (fd <= 2 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return;
  window.SetFirstPaintCallback([fd] {
    const char line[] = "painted\n";
    [[maybe_unused]] const ssize_t written = write(fd, line, sizeof line - 1);
    close(fd);
  });
}

void CentreInWorkArea(os::HWND hwnd) {
  os::RECT monitor;
  os::RECT work;
  os::RECT rect;
  if (!os::GetMonitorRects(hwnd, &monitor, &work) || !os::GetWindowRect(hwnd, &rect)) return;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;
  os::SetWindowPos(hwnd, 0, x, y, 0, 0, os::SWP_NOSIZE | os::SWP_NOZORDER | os::SWP_NOACTIVATE);
}

// The arguments after argv[0] as the one text the launcher switches are read from and a
// second instance hands over; an argument that is empty or holds a blank is quoted.
std::wstring ArgumentsAsText(int argc, char** argv) {
  std::wstring text;
  for (int i = 1; argv && i < argc; ++i) {
    if (!argv[i]) continue;
    const std::wstring arg = Utf8ToWide(argv[i]);
    if (!text.empty()) text += L' ';
    const bool quote = arg.empty() || arg.find(L' ') != std::wstring::npos;
    text += quote ? L"\"" + arg + L"\"" : arg;
  }
  return text;
}

}  // namespace

void LaunchUpdater() {
  const std::wstring updater = GetExeFolder() + L"Kelmoriadata";
  if (FileExists(updater)) RunExe(updater, L"data=run");
}

int RunApplication(void* instance, int argc, char** argv) {
  if (!IsBrowserProcess(argc, argv)) {
    CCefRuntime runtime;
    return runtime.Initialize(argc, argv);
  }
  const std::wstring command_line = ArgumentsAsText(argc, argv);
  auto singleton = std::make_shared<utils::Singleton>(kSingleInstanceName);
  if (singleton->IsAlreadyRunning()) {
    singleton->Release();
    return HandOverToFirstInstance(command_line);
  }
  if (!os::gtk::Initialize()) return 1;

  auto runtime = std::make_unique<CCefRuntime>();
  runtime->Initialize(argc, argv);
  CNetWorkStatus::GetInstance().Start();
  auto app = std::make_unique<GuiApp>(instance, command_line);
  app->SetDataFolderName(L"Kelmoria");
  CConvertRecordController::MakeFolders();
  app->SetResourceFolder(GetExeFolder() + L"skin/", kMainWindowClass);
  LaunchUpdater();
  gui::SetImageFolder(GetExeFolder() + L"skin/");

  CSettings& settings = GetSettings();
  settings.Load();
  if (settings.proxy != 0) EnableDebugProxy();
  os::RECT monitor;
  os::RECT work;
  if (!os::GetMonitorRects(0, &monitor, &work)) work = {0, 0, kMainWindowWidth, kMainWindowHeight};
  const MainWindowPlacement placement =
      PlaceMainWindow({settings.left, settings.top, settings.right, settings.bottom}, work);

  auto window = std::make_shared<gui::CWindow>();
  window->SetMovable(true);
  window->SetMinSize(kMainWindowWidth, kMainWindowHeight);
  window->GetRootView()->SetOpaque(true);
  const os::RECT& rc = placement.rect;
  window->Create(0, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, kMainWindowTitle,
                 kMainWindowStyle, 0);
  auto loader = std::make_unique<gui::CXMLLoad>();
  loader->LoadWindow(window.get(), gui::ResolveSkinXmlPath(L"main.xml"));
  CCefRuntime* loop = runtime.get();
  // The account binding outlives the main window and every screen it hands the binding to.
  auto account = std::make_unique<CAccountApiWrapper>();
  auto controller =
      std::make_unique<CMainController>(*account, [loop] { loop->QuitMessageLoop(); });
  controller->SetWindow(window);
  const os::HWND hwnd = window->GetHWND();
  if (placement.centre) CentreInWorkArea(hwnd);
  SetSharedMainWindow(hwnd);
  NotifyLauncher(command_line, hwnd);
  ReportFirstPaint(*window);
  os::ShowWindow(hwnd, os::SW_SHOWNORMAL);
  window->StartPaintThread();
  app->SetDelegate(controller.get());

  runtime->RunMessageLoop();

  SetSharedMainWindow(0);
  runtime.reset();
  controller.reset();
  account.reset();
  loader.reset();
  window.reset();
  app.reset();
  singleton.reset();
  return 0;
}
