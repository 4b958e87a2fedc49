/*
 * Leads the user through an update with two windows in turn on the calling thread: an offer, then
 * a download in the same place. A shared base routes window messages to the object, and a loop
 * pumps them until the object marks itself done; its result is read after that. A worker thread
 * fetches and checks the installer and reports by sent messages, so the percentage and the install
 * state change on the window's own thread. The download window's destructor stops that worker
 * before the window itself is destroyed.
 */
#include "updater/update_window.h"

#include <charconv>

#include "core/file_util.h"
#include "core/installer_check.h"
#include "core/text_util.h"
#include "platform/gdi.h"

namespace updater {
namespace {

constexpr os::COLORREF kBandColor = os::RGB(229, 207, 162);
constexpr os::COLORREF kOfferTitleColor = os::RGB(153, 119, 76);
constexpr os::COLORREF kOfferTextColor = os::RGB(102, 102, 102);
constexpr os::COLORREF kLabelColor = os::RGB(136, 136, 137);
constexpr os::COLORREF kWhite = os::RGB(255, 255, 255);
constexpr int kBandHeight = 35;
constexpr int kWidth = 360;
constexpr int kHeight = 234;
constexpr WPARAM kIdCancel = 2;
constexpr wchar_t kYaHei[] = L"微软雅黑";
constexpr wchar_t kSimSun[] = L"宋体";

// Red sits in the low byte and blue in the third, while cairo wants fractions: the band's red of
// 229 becomes 229 / 255, about 0.9.
void SetColor(cairo_t* cr, os::COLORREF color) {
  cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                       ((color >> 16) & 0xFF) / 255.0);
}

void DrawImageAt(cairo_t* cr, cairo_surface_t* image, int x, int y) {
  // A picture that could not be read is null in the skin; the window then simply lacks it.
  if (!image) return;
  cairo_set_source_surface(cr, image, x, y);
  cairo_paint(cr);
}

// The image scaled into the rectangle.
void StretchImage(cairo_t* cr, cairo_surface_t* image, int x, int y, int width, int height) {
  // An empty bar is a normal case: 0 percent asks for width 0, and scaling by 0 would put the
  // cairo context into an error state that blocks all later drawing.
  if (!image || width <= 0 || height <= 0) return;
  const int iw = cairo_image_surface_get_width(image);
  const int ih = cairo_image_surface_get_height(image);
  if (iw <= 0 || ih <= 0) return;
  // The clip, the shifted origin and the scale must not leak into the caller's later drawing, so
  // they end with the restore.
  cairo_save(cr);
  cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, static_cast<double>(width) / iw, static_cast<double>(height) / ih);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Gives the top left corner only; right equals left and bottom equals top.
os::RECT ButtonRect(int left, int top) { return os::RECT{left, top, left, top}; }

os::POINT PointOf(LPARAM lp) { return os::POINT{os::GET_X_LPARAM(lp), os::GET_Y_LPARAM(lp)}; }

bool RegisterUpdateClass(os::WNDPROC proc) {
  // The static runs the registration once per process, so the first caller's `proc` serves both
  // windows. A failure is remembered as well and is not tried again.
  static const bool registered = [proc] {
    os::WNDCLASS wc;
    wc.lpfnWndProc = proc;
    wc.hCursor = os::LoadCursor(nullptr, os::IDC_ARROW);
    wc.lpszClassName = kUpdateWindowClass;
    return os::RegisterClass(&wc) != FALSE;
  }();
  return registered;
}

// The manifest's size: decimal digits only, else no size at all.
bool ParseSize(const std::wstring& text, uint64_t* size) {
  const std::string digits = WideToUtf8(text);
  if (digits.empty()) return false;
  // The end check rejects trailing characters: "1024" passes, "1024 " does not, and a value too
  // large for 64 bits fails with an error. `size` may be written even on failure, as "12a" stores
  // 12, so use it only after true.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *size);
  return error == std::errc() && end == digits.data() + digits.size();
}

// Runs the thread's messages until `window` ends.
void RunUntilDone(const CUpdateWindowBase& window) {
  os::MSG msg;
  // `done` is tested before each wait. A quit message also ends the loop, in which case the
  // window's result may still be kNone.
  while (!window.done() && os::GetMessage(&msg, 0, 0, 0)) {
    os::TranslateMessage(&msg);
    os::DispatchMessage(&msg);
  }
}

}  // namespace

// --- CUpdateWindowBase ---

CUpdateWindowBase::~CUpdateWindowBase() {
  if (hwnd_ && os::IsWindow(hwnd_)) {
    // The derived part is already gone here. Clearing the pointer first sends the messages of the
    // destruction to the default handling instead of to pure virtual methods.
    os::SetWindowLongPtr(hwnd_, os::GWLP_USERDATA, 0);
    os::DestroyWindow(hwnd_);
  }
}

bool CUpdateWindowBase::CreateAt(const wchar_t* title, const os::RECT& rect, DWORD ex_style) {
  if (!RegisterUpdateClass(&CUpdateWindowBase::Proc)) return false;
  // A popup has no frame, so `rect` is the client area too. `this` travels as the create
  // parameter, from which Proc picks it up.
  hwnd_ = os::CreateWindowEx(ex_style, kUpdateWindowClass, title,
                             os::WS_POPUP | os::WS_CLIPCHILDREN, rect.left, rect.top,
                             rect.right - rect.left, rect.bottom - rect.top, 0, this);
  return hwnd_ != 0;
}

LRESULT CUpdateWindowBase::Proc(os::HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == os::WM_CREATE) {
    const auto* cs = reinterpret_cast<const os::CREATESTRUCT*>(lp);
    os::SetWindowLongPtr(hwnd, os::GWLP_USERDATA,
                         reinterpret_cast<os::LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<CUpdateWindowBase*>(os::GetWindowLongPtr(hwnd, os::GWLP_USERDATA));
  // Messages that arrive before WM_CREATE find no object yet and get the default handling.
  if (!self) return os::DefWindowProc(hwnd, msg, wp, lp);
  // CreateWindowEx has not returned yet at this point, so CreateAt has not stored the handle that
  // Handle relies on.
  if (msg == os::WM_CREATE) self->hwnd_ = hwnd;
  return self->Handle(msg, wp, lp);
}

LRESULT CUpdateWindowBase::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case os::WM_PAINT: {
      os::PAINTSTRUCT ps;
      cairo_t* cr = os::BeginPaint(hwnd_, &ps);
      if (cr) Paint(cr);
      os::EndPaint(hwnd_, &ps);
      return 0;
    }
    case os::WM_ERASEBKGND:
      // Claims the background as erased: painting covers the whole client area in white anyway,
      // and a separate erase would flicker.
      return 1;
    case os::WM_MOUSEMOVE:
      // A leave request is good for one WM_MOUSELEAVE. The flag avoids asking again on every move,
      // and the leave message clears it so that the next entry asks anew.
      if (!tracking_) {
        os::TRACKMOUSEEVENT tme;
        tme.dwFlags = os::TME_LEAVE;
        tme.hwndTrack = hwnd_;
        tracking_ = os::TrackMouseEvent(&tme) != FALSE;
      }
      OnMouseMove(PointOf(lp));
      return 0;
    case os::WM_LBUTTONDOWN:
      OnButtonDown(PointOf(lp));
      return 0;
    case os::WM_LBUTTONUP:
      OnButtonUp(PointOf(lp));
      return 0;
    case os::WM_MOUSELEAVE:
      tracking_ = false;
      OnMouseLeave();
      return 0;
    case os::WM_CLOSE:
      // Not passed to the default handling, which would destroy the window at once. The object
      // only marks itself done, and its destructor destroys the window.
      OnCloseCommand();
      return 0;
    case os::WM_COMMAND:
      if (os::LOWORD(wp) == kIdCancel) OnCloseCommand();
      return 0;
    default:
      return os::DefWindowProc(hwnd_, msg, wp, lp);
  }
}

void CUpdateWindowBase::DrawCommon(cairo_t* cr, const wchar_t* title,
                                   os::COLORREF title_color) const {
  os::RECT client;
  os::GetClientRect(hwnd_, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  SetColor(cr, kBandColor);
  cairo_rectangle(cr, 0, 0, width, kBandHeight);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1);
  // The half pixel centres the one-pixel line on whole pixels: at width 360 it runs from 0.5 to
  // 359.5 and fills columns 0 and 359 sharply. The band colour is still set.
  cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
  cairo_stroke(cr);
  DrawImageAt(cr, skin_.xing.get(), 8, 10);
  DrawTextPlus(cr, title, kYaHei, 10.0 * skin_.v, 28 * skin_.h, 8 * skin_.v, 220 * skin_.h,
               40 * skin_.v, title_color, TextAlign::kNear, TextAlign::kNear, false, false, true);
}

// --- CWndUpdate ---

bool CWndUpdate::Create() {
  const int width = kWidth * skin_.h;
  const int height = kHeight * skin_.v;
  os::RECT monitor;
  os::RECT work;
  os::GetMonitorRects(0, &monitor, &work);
  // Centred on the whole monitor, not on its work area: on 1920 x 1080 with factor 1, left is
  // (1920 - 360) / 2 = 780 and top is (1080 - 234) / 2 = 423.
  const int left = monitor.left + (monitor.right - monitor.left - width) / 2;
  const int top = monitor.top + (monitor.bottom - monitor.top - height) / 2;
  screen_rect_ = {left, top, left + width, top + height};
  if (!CreateAt(kOfferTitle, screen_rect_, os::WS_EX_TOPMOST)) return false;
  // Button positions are client coordinates: with factor 1 the close button starts at 330, 5 and
  // the update button at 135, 182.
  close_.SetRect(hwnd_, ButtonRect(width - 30 * skin_.h, 5 * skin_.v), 0);
  close_.SetImage(skin_.close.get(), 3);
  now_.SetRect(hwnd_, ButtonRect(width - 225 * skin_.h, height - 52 * skin_.v), 0);
  now_.SetImage(skin_.now.get(), 3);
  os::ShowWindow(hwnd_, os::SW_SHOW);
  os::SetWindowPos(hwnd_, os::HWND_TOPMOST, 0, 0, 0, 0, os::SWP_NOMOVE | os::SWP_NOSIZE);
  os::SetForegroundWindow(hwnd_);
  return true;
}

void CWndUpdate::Paint(cairo_t* cr) {
  // Must come first, since it paints the whole client area white.
  DrawCommon(cr, kOfferTitle, kOfferTitleColor);
  close_.Draw(cr);
  now_.Draw(cr);
  DrawImageAt(cr, skin_.up.get(), 74, 92);
  DrawTextPlus(cr, L"发现 Quenvar 新版本!", kYaHei, 10.0 * skin_.v, 115 * skin_.h, 100 * skin_.v,
               220 * skin_.h, 40 * skin_.v, kOfferTextColor, TextAlign::kNear, TextAlign::kNear,
               false, false, true);
}

void CWndUpdate::OnMouseMove(os::POINT pt) {
  close_.OnMouseMove(pt);
  now_.OnMouseMove(pt);
}

void CWndUpdate::OnButtonDown(os::POINT pt) {
  close_.OnButtonDown(pt);
  now_.OnButtonDown(pt);
}

void CWndUpdate::OnButtonUp(os::POINT pt) {
  // Once the update button takes the release, the close button is not asked, so one release gives
  // one result.
  if (now_.OnButtonUp(pt, false)) {
    result_ = Result::kUpdate;
    Finish();
  } else if (close_.OnButtonUp(pt, false)) {
    result_ = Result::kClose;
    Finish();
  }
}

void CWndUpdate::OnMouseLeave() {
  close_.OnMouseLeave();
  now_.OnMouseLeave();
}

void CWndUpdate::OnCloseCommand() {
  result_ = Result::kClose;
  Finish();
}

// --- CDownLoadCallBack ---

void CDownLoadCallBack::OnStatus(int status) {
  // Runs on the download thread. Status 500 alone is passed on, as (0, 0), which puts the window
  // into its failed state.
  if (status == 500) os::SendMessage(window_, kMsgDownLoad, 0, 0);
}

int CDownLoadCallBack::OnProgress(int /*failed*/, int /*unused*/, uint64_t done, uint64_t total) {
  const int percent = DownloadPercent(done, total);
  // The transfer also reports while no byte arrives; the window hears of changes only.
  if (percent != last_percent_) {
    // Starts at -1, so a first report of 0 percent is sent too. The send blocks the transfer until
    // the window has handled it.
    last_percent_ = percent;
    os::SendMessage(window_, kMsgDownLoad, 1, percent);
  }
  return 0;
}

// Says only that the transfer is through; the installer can be started after the separate verdict
// message.
void CDownLoadCallBack::OnFinished() { os::SendMessage(window_, kMsgDownLoad, 0, 1); }

// --- CUpdateDown ---

CUpdateDown::CUpdateDown(const CClientInfo& info, const UpdateSkin& skin)
    : CUpdateWindowBase(skin), info_(info) {}

// Must happen before the members and the base go: the worker still uses `download_`, `cancel_` and
// the window handle.
CUpdateDown::~CUpdateDown() { StopWorker(); }

void CUpdateDown::StopWorker() {
  // Set before the transfer is stopped, so that the worker finds the flag when DownLoadUrl
  // returns. The signature fetch watches the same flag.
  cancel_ = true;
  if (download_) download_->Cancel();
  // The thread may be inside a send to this thread: serve it until the thread is through.
  while (!worker_done_) {
    os::WaitMessage(10);
    os::MSG msg;
    while (os::PeekMessage(&msg, 0, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&msg);
  }
  if (worker_.joinable()) worker_.join();
}

bool CUpdateDown::Create(const os::RECT& screen_rect) {
  // On top of the others, but not above them for good until the installer is all there.
  if (!CreateAt(kDownloadTitle, screen_rect, 0)) return false;
  const int width = screen_rect.right - screen_rect.left;
  const int height = screen_rect.bottom - screen_rect.top;
  os::SetWindowPos(hwnd_, os::HWND_TOP, 0, 0, 0, 0, os::SWP_NOMOVE | os::SWP_NOSIZE);
  close_.SetRect(hwnd_, ButtonRect(width - 30 * skin_.h, 5 * skin_.v), 0);
  close_.SetImage(skin_.close.get(), 3);
  install_.SetRect(hwnd_, ButtonRect(width - 225 * skin_.h, height - 46 * skin_.v), 0);
  install_.SetImage(skin_.install.get(), 3);
  // Shares its place with the install button. The two states exclude each other, so one of them at
  // most is drawn and gets the mouse.
  failed_close_.SetRect(hwnd_, ButtonRect(width - 225 * skin_.h, height - 46 * skin_.v), 0);
  failed_close_.SetImage(skin_.button.get(), 3);
  os::ShowWindow(hwnd_, os::SW_SHOW);
  // The order matters: the receiver needs the window handle, the download needs the receiver, and
  // the thread uses both.
  receiver_ = std::make_unique<CDownLoadCallBack>(hwnd_);
  download_ = std::make_unique<CHttpDownLoad>(receiver_.get());
  // Cleared before the thread starts. Done afterwards, it could overwrite the thread's own true
  // and leave StopWorker waiting forever.
  worker_done_ = false;
  worker_ = std::thread([this, window = hwnd_] {
    DownLoadThread(window, info_, download_.get(), &cancel_);
    worker_done_ = true;
  });
  return true;
}

void CUpdateDown::DownLoadThread(os::HWND window, const CClientInfo& info, CHttpDownLoad* download,
                                 const std::atomic<bool>* cancel) {
  const int result = download->DownLoadUrl(info.installer_url, info.installer_path,
                                           CreationDisposition::kCreateNew);
  if (result < 0 || *cancel) return;  // the window shows the failure
  uint64_t expected = 0;
  // Each test guards the next, so `expected` is compared only after it was parsed. A missing or
  // malformed size counts as a mismatch, and the signature is then not even fetched.
  const bool size_ok = FileExists(info.installer_path) &&
                       ParseSize(info.installer_size, &expected) &&
                       GetFileSize64(info.installer_path) == expected;
  bool trusted = false;
  if (size_ok) {
    // The signature comes the same way as the installer.
    const auto fetch = [cancel](const std::wstring& url, const std::wstring& target) {
      // Without a receiver the signature's transfer does not move the progress bar.
      CHttpDownLoad sig(nullptr, cancel);
      return sig.DownLoadUrl(url, target, CreationDisposition::kCreateAlways) ==
             CHttpDownLoad::kWhole;
    };
    trusted = utils::FetchAndCheckInstaller(info.installer_url, info.installer_path, fetch) ==
              utils::InstallerVerdict::kTrusted;
  }
  // Rejected files are deleted before the window hears of it, and also when the window is closing
  // and no verdict is sent.
  if (!trusted) utils::DeleteInstallerFiles(info.installer_path);
  if (*cancel) return;
  os::SendMessage(window, kMsgVerdict, trusted ? 1 : 0, 0);
}

LRESULT CUpdateDown::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kMsgDownLoad) {
    if (wp == 1) {
      percent_ = static_cast<int>(lp);
    } else if (lp == 1) {
      // The transfer is complete, so the window now goes above all others. `percent_` and the
      // install state stay as they are until the verdict.
      os::SetWindowPos(hwnd_, os::HWND_TOPMOST, 0, 0, 0, 0, os::SWP_NOMOVE | os::SWP_NOSIZE);
    } else {
      // -1 is the mark that failed() looks for; the repaint below then shows the failure text and
      // its close button.
      percent_ = -1;
    }
    os::InvalidateRect(hwnd_, nullptr, FALSE);
    return 0;
  }
  if (msg == kMsgVerdict) {
    if (wp == 1) {
      // The window stays open with its install button until the user acts; a rejection instead
      // ends it at once.
      install_state_ = true;
      os::InvalidateRect(hwnd_, nullptr, FALSE);
    } else {
      result_ = Result::kRejected;
      Finish();
    }
    return 0;
  }
  return CUpdateWindowBase::Handle(msg, wp, lp);
}

void CUpdateDown::Paint(cairo_t* cr) {
  const int h = skin_.h;
  const int v = skin_.v;
  // The install state is tested first, and failed() excludes it, so exactly one of the three views
  // is drawn.
  if (install_state_) {
    DrawCommon(cr, kInstallTitle, kWhite);
    close_.Draw(cr);
    DrawTextPlus(cr, L"升级程序下载完毕，请立即安装!", kYaHei, 10, 90 * h, 100 * v, 220 * h, 40 * v,
                 kLabelColor, TextAlign::kNear, TextAlign::kCenter, false, false, true);
    install_.Draw(cr);
    return;
  }
  if (failed()) {
    PaintFailed(cr);
    return;
  }
  DrawCommon(cr, kDownloadTitle, kWhite);
  close_.Draw(cr);
  DrawImageAt(cr, skin_.up.get(), 58, 70);
  DrawTextPlus(cr, L"升级程序正在下载中...", kYaHei, 9, 58 * h, 110 * v, 150 * h, 30 * v,
               kLabelColor, TextAlign::kNear, TextAlign::kCenter, false, false, true);
  DrawImageAt(cr, skin_.bar_bg.get(), 58 * h, 137 * v);
  if (percent_ >= 100) {
    // A full bar waits for the checks: it reads 99 until the verdict.
    StretchImage(cr, skin_.bar_fg.get(), 28 * h, 137 * v, 297 * h, 10 * v);
    DrawTextPlus(cr, L"99%", kYaHei, 9, 300 * h, 95 * v, 150 * h, 30 * v, kLabelColor,
                 TextAlign::kNear, TextAlign::kCenter, false, false, true);
    return;
  }
  // Two and a half pixels per percent, multiplied before dividing to keep the fraction: with
  // factor 1, 50 percent gives 125 pixels and 99 gives 247, where 5 / 2 taken first would give
  // 198.
  StretchImage(cr, skin_.bar_fg.get(), 56 * h, 137 * v, percent_ * 5 * h / 2, 10 * v);
  DrawTextPlus(cr, std::to_wstring(percent_) + L"%", kSimSun, 9, 290 * h, 115 * v, 150 * h, 30 * v,
               kLabelColor, TextAlign::kNear, TextAlign::kCenter, false, false, true);
}

// A window without words would leave the user guessing: a failed download says so and offers
// its way out.
void CUpdateDown::PaintFailed(cairo_t* cr) {
  const int h = skin_.h;
  const int v = skin_.v;
  DrawCommon(cr, kDownloadTitle, kWhite);
  close_.Draw(cr);
  DrawTextPlus(cr, kDownloadFailedText, kYaHei, 10, 90 * h, 100 * v, 220 * h, 40 * v, kLabelColor,
               TextAlign::kNear, TextAlign::kCenter, false, false, true);
  failed_close_.Draw(cr);
  const os::RECT& r = failed_close_.rect();
  // Drawn after the button so that the label lies on top of its picture, centred in the button's
  // own rectangle.
  DrawTextPlus(cr, L"关闭", kYaHei, 10, r.left, r.top, r.right - r.left, r.bottom - r.top, kWhite,
               TextAlign::kCenter, TextAlign::kCenter, false, false, true);
}

void CUpdateDown::OnMouseMove(os::POINT pt) {
  close_.OnMouseMove(pt);
  // Buttons that are not on view get no mouse input, so an invisible one cannot react.
  if (install_state_) install_.OnMouseMove(pt);
  if (failed()) failed_close_.OnMouseMove(pt);
}

void CUpdateDown::OnButtonDown(os::POINT pt) {
  close_.OnButtonDown(pt);
  if (install_state_) install_.OnButtonDown(pt);
  if (failed()) failed_close_.OnButtonDown(pt);
}

void CUpdateDown::OnButtonUp(os::POINT pt) {
  // The failure button is asked only in the failed state; both ways out give the same result.
  if (close_.OnButtonUp(pt, false) || (failed() && failed_close_.OnButtonUp(pt, false))) {
    result_ = Result::kClosed;
    Finish();
    return;
  }
  // A release counts only after the verdict has passed, so no click can start an installer that is
  // still being checked.
  if (!install_state_ || !install_.OnButtonUp(pt, false)) return;
  // Checked once more right before the start; the installer runs on without us.
  auto process =
      utils::StartCheckedInstaller(info_.installer_path, {}, utils::InstallerStdio::kInherit);
  result_ = process ? Result::kInstallerStarted : Result::kInstallFailed;
  Finish();
}

void CUpdateDown::OnMouseLeave() {
  // Unlike the moves, this goes to all three buttons whatever the state, so none keeps a hover
  // look from an earlier view.
  close_.OnMouseLeave();
  install_.OnMouseLeave();
  failed_close_.OnMouseLeave();
}

void CUpdateDown::OnCloseCommand() {
  // The worker may still be downloading; the destructor cancels it and waits.
  result_ = Result::kClosed;
  Finish();
}

// --- RunUpdateUI ---

UpdateOutcome RunUpdateUI(const CClientInfo& info) {
  // Both windows keep a reference to the skin, so it is declared before them and outlives them.
  UpdateSkin skin;
  LoadSkin(&skin, info.data_folder);
  os::RECT rect;
  {
    // The inner scope destroys the offer before the download window opens. Its rectangle is copied
    // out because `screen_rect` returns a reference into the offer.
    CWndUpdate offer(skin);
    if (!offer.Create()) return UpdateOutcome::kNoDialog;
    RunUntilDone(offer);
    if (offer.result() != CWndUpdate::Result::kUpdate) return UpdateOutcome::kClosed;
    rect = offer.screen_rect();
  }
  CUpdateDown down(info, skin);
  // A download window that cannot be created counts as closed, not as kNoDialog, which stands for
  // a failed offer.
  if (!down.Create(rect)) return UpdateOutcome::kClosed;
  RunUntilDone(down);
  switch (down.result()) {
    case CUpdateDown::Result::kRejected:
      return UpdateOutcome::kRejected;
    case CUpdateDown::Result::kInstallerStarted:
      return UpdateOutcome::kInstallerStarted;
    case CUpdateDown::Result::kInstallFailed:
      return UpdateOutcome::kInstallFailed;
    // Covers kClosed and also kNone, which remains when a quit message ended the loop.
    default:
      return UpdateOutcome::kClosed;
  }
}

}  // namespace updater
