/*
 * Runs drags inside the program and passes them, like file drags from the window layer, to the
 * root view of the window under the pointer. DragListItem paints the item into a bitmap, packs it
 * into a CDataObject through CDragSourceHelper and calls DoDragDrop. That loop takes messages from
 * the queue, moves the image window and calls enter, over, leave and drop on the CDropTarget it
 * finds. The target remembers the drag's data and asks its delegate, which maps the point and
 * queries the root view. LastDrag keeps a record of the latest list drag.
 */
#include "gui/drag_drop.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "core/lifetime.h"
#include "gui/gui_app.h"
#include "gui/list_body.h"
#include "gui/window.h"
#include "platform/window.h"

namespace dragdrop {
namespace {

// Size of the context stream, and the most that SetData takes from a caller's stream.
constexpr size_t kContextSize = 16;
// "DragImageBits": width, height, cursor x, cursor y as 32-bit words, then ARGB pixels.
constexpr size_t kImageHeaderWords = 4;

// One record for the process: DragListItem resets it, and the image window updates it with each
// move.
LastDragInfo& LastDrag() {
  static LastDragInfo info;
  return info;
}

// The caller owns the new block and must free it; null stays null, so an unset image can be copied
// too.
HGLOBAL CopyBlock(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  HGLOBAL copy = GlobalAlloc(block->size());
  std::copy(block->begin(), block->end(), copy->begin());
  return copy;
}

}  // namespace

gui::DragFormat ListItemDragTag() {
  static const gui::DragFormat tag = gui::RegisterClipboardFormat(L"Control.List");
  return tag;
}

// The handle type of global memory: a heap block that its holder frees.
HGLOBAL GlobalAlloc(size_t size) { return new std::vector<std::uint8_t>(size); }  // NOLINT
// Null is allowed, which SetData and ReleaseStgMedium rely on while no image is set.
void GlobalFree(HGLOBAL block) { delete block; }                                  // NOLINT

size_t CMemoryStream::Read(std::uint8_t* out, size_t count) {
  // Seek does not check its position, so the cursor can lie past the end; without this test the
  // unsigned subtraction would wrap to a huge count.
  const size_t n = cursor_ < bytes_.size() ? std::min(count, bytes_.size() - cursor_) : 0;
  if (n != 0) std::memcpy(out, bytes_.data() + cursor_, n);
  cursor_ += n;
  return n;
}

// Overwrites from the cursor and grows the stream only when needed: with 10 bytes and the cursor
// at 8, writing 4 gives 12 bytes and leaves the cursor at 12. A cursor past the end leaves a gap
// of zeros.
void CMemoryStream::Write(const std::uint8_t* data, size_t count) {
  if (cursor_ + count > bytes_.size()) bytes_.resize(cursor_ + count);
  if (count != 0) std::memcpy(bytes_.data() + cursor_, data, count);
  cursor_ += count;
}

// The copy has its own bytes and starts at the same cursor; reading one does not move the other.
std::shared_ptr<CMemoryStream> CMemoryStream::Clone() const {
  auto copy = std::make_shared<CMemoryStream>(bytes_);
  copy->cursor_ = cursor_;
  return copy;
}

// STGMEDIUM has no destructor that frees hGlobal, so whoever holds a filled medium must call this.
// The fields are cleared, which makes a second call on the same medium harmless; a plain copy of
// the struct shares the block and must not be released as well.
void ReleaseStgMedium(STGMEDIUM* medium) {
  if (medium == nullptr) return;
  GlobalFree(medium->hGlobal);
  medium->hGlobal = nullptr;
  medium->pstm.reset();
  medium->tymed = 0;
}

HRESULT CEnumFormatEtc::Create(const std::vector<FORMATETC>& formats,
                               std::unique_ptr<CEnumFormatEtc>* result) {
  if (formats.empty() || result == nullptr) return E_INVALIDARG;
  auto made = std::make_unique<CEnumFormatEtc>();
  made->formats_ = formats;
  *result = std::move(made);
  return S_OK;
}

// Appends to `out` without clearing it. With two formats and the cursor at 0, Next(3) appends
// both, sets `fetched` to 2 and returns S_FALSE.
HRESULT CEnumFormatEtc::Next(size_t count, std::vector<FORMATETC>* out, size_t* fetched) {
  if (out == nullptr) return E_INVALIDARG;
  size_t n = 0;
  while (n < count && cursor_ < formats_.size()) {
    out->push_back(formats_[cursor_++]);
    ++n;
  }
  if (fetched != nullptr) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

// Stops at the end: with two formats from 0, Skip(2) gives S_OK, while Skip(3) leaves the cursor
// at 2 and gives S_FALSE.
HRESULT CEnumFormatEtc::Skip(size_t count) {
  cursor_ += count;
  if (cursor_ <= formats_.size()) return S_OK;
  cursor_ = formats_.size();
  return S_FALSE;
}

HRESULT CEnumFormatEtc::Reset() {
  cursor_ = 0;
  return S_OK;
}

// Create starts the copy at 0, so the position is carried over afterwards, and only if a copy was
// made.
HRESULT CEnumFormatEtc::Clone(std::unique_ptr<CEnumFormatEtc>* result) const {
  HRESULT hr = Create(formats_, result);
  if (hr == S_OK) (*result)->cursor_ = cursor_;
  return hr;
}

CDataObject::CDataObject() {
  FORMATETC image;
  image.cfFormat = gui::RegisterClipboardFormat(L"DragImageBits");
  image.tymed = TYMED_HGLOBAL;
  FORMATETC context;
  context.cfFormat = gui::RegisterClipboardFormat(L"DragContext");
  context.tymed = TYMED_ISTREAM;
  // formats_ and media_ are parallel: Find returns an index used in both. The image must stay
  // first, because the drag helper and the image window ask for Formats()[0].
  formats_ = {image, context};
  STGMEDIUM image_medium;
  image_medium.tymed = TYMED_HGLOBAL;
  STGMEDIUM context_medium;
  context_medium.tymed = TYMED_ISTREAM;
  // The stream exists from the start because SetData writes into it and never creates one.
  context_medium.pstm = std::make_shared<CMemoryStream>(std::vector<std::uint8_t>(kContextSize, 0));
  media_ = {image_medium, context_medium};
}

CDataObject::~CDataObject() {
  for (STGMEDIUM& medium : media_) ReleaseStgMedium(&medium);
}

// The aspect must be equal, but one common tymed bit is enough, so a request that allows both
// HGLOBAL and ISTREAM finds either format. Gives -1 when nothing fits.
int CDataObject::Find(const FORMATETC& format) const {
  for (size_t i = 0; i < formats_.size(); ++i) {
    const FORMATETC& f = formats_[i];
    if (f.cfFormat == format.cfFormat && f.dwAspect == format.dwAspect &&
        (f.tymed & format.tymed) != 0)
      return static_cast<int>(i);
  }
  return -1;
}

// Hands out copies, so the caller must release the medium and can change it without touching this
// object. What the medium held before is overwritten, not freed; pass an empty one.
HRESULT CDataObject::GetData(const FORMATETC& format, STGMEDIUM* medium) {
  const int i = Find(format);
  if (i < 0 || medium == nullptr) return DV_E_FORMATETC;
  const STGMEDIUM& stored = media_[static_cast<size_t>(i)];
  medium->tymed = stored.tymed;
  if (stored.tymed == TYMED_HGLOBAL) {
    // With no image set yet the answer is still S_OK with an empty block, so readers must check
    // the size before they read a header.
    medium->hGlobal = stored.hGlobal != nullptr ? CopyBlock(stored.hGlobal) : GlobalAlloc(0);
  } else {
    medium->pstm = stored.pstm ? stored.pstm->Clone() : nullptr;
  }
  return S_OK;
}

HRESULT CDataObject::GetDataHere(const FORMATETC&, STGMEDIUM*) { return DV_E_FORMATETC; }

// Tells only that the format is known; the image may still be unset.
HRESULT CDataObject::QueryGetData(const FORMATETC& format) {
  return Find(format) >= 0 ? S_OK : DV_E_FORMATETC;
}

HRESULT CDataObject::GetCanonicalFormatEtc(const FORMATETC& in, FORMATETC* out) {
  if (out != nullptr) {
    *out = in;
    out->ptd = nullptr;
  }
  return E_NOTIMPL;
}

HRESULT CDataObject::SetData(const FORMATETC& format, STGMEDIUM* medium, bool release) {
  if (medium == nullptr) return E_INVALIDARG;
  // Matches the format number alone, and the stored medium's type then decides which field of
  // `medium` is read. New formats are not added.
  size_t i = 0;
  while (i < formats_.size() && formats_[i].cfFormat != format.cfFormat) ++i;
  if (i == formats_.size()) return E_NOTIMPL;
  STGMEDIUM& stored = media_[i];
  if (stored.tymed == TYMED_HGLOBAL) {
    GlobalFree(stored.hGlobal);
    // Without the release flag the caller still owns its block: keep a copy of it.
    stored.hGlobal = release ? medium->hGlobal : CopyBlock(medium->hGlobal);
    // The block now belongs to this object; clearing the caller's pointer keeps a later
    // ReleaseStgMedium from freeing it twice.
    if (release) medium->hGlobal = nullptr;
  } else if (medium->pstm && stored.pstm) {
    // Copies at most 16 bytes, starting at the cursor of the caller's stream, so that stream moves
    // on even when the caller keeps it.
    std::uint8_t bytes[kContextSize] = {};
    const size_t n = medium->pstm->Read(bytes, kContextSize);
    stored.pstm->Seek(0);
    stored.pstm->Write(bytes, n);
    // Back to the start, since GetData clones the cursor along with the bytes.
    stored.pstm->Seek(0);
    if (release) medium->pstm.reset();
  }
  return S_OK;
}

HRESULT CDataObject::EnumFormatEtc(DWORD direction, std::unique_ptr<CEnumFormatEtc>* result) {
  if (direction != DATADIR_GET) return E_NOTIMPL;
  return CEnumFormatEtc::Create(formats_, result);
}

// Escape wins over a release. The drop comes only when both buttons are up: if the left one is
// released while the right one is held, the drag goes on.
HRESULT CDropSource::QueryContinueDrag(bool escape_pressed, DWORD key_state) {
  if (escape_pressed) return DRAGDROP_S_CANCEL;
  if ((key_state & (os::MK_LBUTTON | os::MK_RBUTTON)) == 0) return DRAGDROP_S_DROP;
  return S_OK;
}

CDragSourceHelper::CDragSourceHelper(bool with_image_helper)
    : has_helper_(with_image_helper),
      data_(std::make_shared<CDataObject>()),
      source_(std::make_unique<CDropSource>()) {}

// Copies the pixels, so the bitmap stays the caller's. The surface must have 4 bytes per pixel.
// For 100 x 20 the block has 16 + 400 * 20 = 8016 bytes.
HRESULT CDragSourceHelper::InitializeFromBitmap(cairo_surface_t* bitmap, os::POINT offset) {
  if (!has_helper_ || initialised_) return E_FAIL;
  // Set before the null test: a call without a bitmap also uses up the one chance.
  initialised_ = true;
  if (bitmap == nullptr) return S_OK;
  // Cairo requires a flush before the pixels are read directly, or pending drawing could be
  // missed.
  cairo_surface_flush(bitmap);
  const int width = cairo_image_surface_get_width(bitmap);
  const int height = cairo_image_surface_get_height(bitmap);
  const int stride = cairo_image_surface_get_stride(bitmap);
  const unsigned char* pixels = cairo_image_surface_get_data(bitmap);
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  HGLOBAL block = GlobalAlloc(kImageHeaderWords * 4 + row_bytes * static_cast<size_t>(height));
  const std::int32_t header[kImageHeaderWords] = {width, height, offset.x, offset.y};
  std::memcpy(block->data(), header, sizeof(header));
  // Cairo may pad its rows, while the block holds them packed, so each row is copied on its own
  // from its stride offset.
  for (int y = 0; pixels != nullptr && y < height; ++y) {
    std::memcpy(block->data() + sizeof(header) + row_bytes * static_cast<size_t>(y),
                pixels + static_cast<size_t>(stride) * static_cast<size_t>(y), row_bytes);
  }
  STGMEDIUM medium;
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = block;
  return data_->SetData(data_->Formats()[0], &medium, true);
}

// Reads the header from a copy of the block. Without an image the block is empty, the size test
// fails and both outputs stay as they were.
bool CDragSourceHelper::GetDragImage(gui::Size* size, os::POINT* offset) const {
  STGMEDIUM medium;
  if (data_->GetData(data_->Formats()[0], &medium) != S_OK) return false;
  bool found = false;
  if (medium.hGlobal != nullptr && medium.hGlobal->size() >= kImageHeaderWords * 4) {
    std::int32_t header[kImageHeaderWords];
    std::memcpy(header, medium.hGlobal->data(), sizeof(header));
    *size = {header[0], header[1]};
    *offset = {header[2], header[3]};
    found = true;
  }
  ReleaseStgMedium(&medium);
  return found;
}

// The window layer gets the address of this object, so it must stay in place until the destructor
// revokes it; registered_ keeps a failed registration from being revoked.
CDropTarget::CDropTarget(os::HWND hwnd, CDelegate* delegate) : hwnd_(hwnd), delegate_(delegate) {
  registered_ = os::RegisterDragDrop(hwnd, this) != FALSE;
}

CDropTarget::~CDropTarget() {
  if (registered_) os::RevokeDragDrop(hwnd_);
}

// Common start of file and program drags. The delegate's answer holds for the whole stay in the
// window: after DROPEFFECT_NONE, neither DragOver, DragLeave nor the drop reaches it.
DWORD CDropTarget::Enter(os::POINT) {
  // Lies outside the client area, so the first DragOver inside counts as a move and asks the
  // delegate.
  last_point_ = {-1, -1};
  const DWORD effect = delegate_ != nullptr ? delegate_->OnDragEnter(this) : DROPEFFECT_NONE;
  accepting_ = effect != DROPEFFECT_NONE;
  last_effect_ = effect;
  return effect;
}

DWORD CDropTarget::DragEnter(const std::vector<std::wstring>& files, os::POINT pt) {
  // A leftover program object would make the delegate treat these files as a tagged drag.
  data_.reset();
  own_.reset();
  files_ = files;
  return Enter(pt);
}

DWORD CDropTarget::DragEnterData(const std::shared_ptr<IDataObject>& data, os::POINT pt) {
  data_ = data;
  // Null for another kind of IDataObject; the delegate then goes by the file list, which is
  // emptied here.
  own_ = std::dynamic_pointer_cast<CDataObject>(data);
  files_.clear();
  return Enter(pt);
}

DWORD CDropTarget::DragOver(os::POINT pt) {
  // Repeated calls at the same point return the stored effect without another hit test in the view
  // tree.
  if (pt.x != last_point_.x || pt.y != last_point_.y) {
    last_point_ = pt;
    if (accepting_ && delegate_ != nullptr)
      last_effect_ = delegate_->OnDragOver(this, data_.get(), pt.x, pt.y);
  }
  return last_effect_;
}

void CDropTarget::DragLeave() {
  data_.reset();
  own_.reset();
  if (accepting_ && delegate_ != nullptr) delegate_->OnDragLeave(this);
  accepting_ = false;
}

// The delegate runs first because it reads the program data and the files from this target. Only
// OnDragEnter's answer is tested here; DoDragDrop checks the latest effect itself before it drops.
void CDropTarget::Finish(os::POINT pt) {
  if (accepting_ && delegate_ != nullptr) delegate_->OnDrop(this, data_.get(), pt.x, pt.y);
  data_.reset();
  own_.reset();
  accepting_ = false;
}

void CDropTarget::Drop(const std::vector<std::wstring>& files, os::POINT pt) {
  files_ = files;
  Finish(pt);
}

DWORD CDropTarget::DropData(const std::shared_ptr<IDataObject>& data, os::POINT pt) {
  // After the normal loop the object is already known. A drop without a matching enter gets one
  // first, so that accepting_ and own_ belong to this data.
  if (data_ != data) DragEnterData(data, pt);
  Finish(pt);
  return DROPEFFECT_NONE;
}

DWORD CWindowDropDelegate::OnDragEnter(CDropTarget*) {
  if (gui::CRootView* root = window_->GetRootView()) root->OnDragEnter();
  // Accepts at the door even without a root view, since a refusal here would silence OnDragOver,
  // which decides for each point.
  return DROPEFFECT_COPY;
}

void CWindowDropDelegate::OnDragLeave(CDropTarget*) {
  if (gui::CRootView* root = window_->GetRootView()) root->OnDragLeave();
}

DWORD CWindowDropDelegate::OnDragOver(CDropTarget* target, IDataObject*, int x, int y) {
  gui::CRootView* root = window_->GetRootView();
  if (root == nullptr) return DROPEFFECT_NONE;
  // Shifts the client point by the root's origin, as OnDrop does, so both ask about the same
  // place: client (10, 5) with the root at (2, 30) becomes (12, 35).
  x += root->GetBounds().x;
  y += root->GetBounds().y;
  const bool accepted = target->GetProgramData() != nullptr
                            ? root->CanAcceptData(target->GetProgramData()->GetTag(), x, y)
                            : root->CanAcceptFiles(target->GetFiles(), x, y);
  return accepted ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

void CWindowDropDelegate::OnDrop(CDropTarget* target, IDataObject*, int x, int y) {
  gui::CRootView* root = window_->GetRootView();
  if (root == nullptr) return;
  x += root->GetBounds().x;
  y += root->GetBounds().y;
  if (target->GetProgramData() != nullptr) {
    root->DropData(target->GetProgramData()->GetTag(), x, y);
  } else {
    root->DropFiles(target->GetFiles(), x, y);
  }
}

// The target keeps a raw pointer to delegate_, so delegate_ must stay declared before target_: it
// is then built first and destroyed last. The window must already have its handle.
CWindowDropTarget::CWindowDropTarget(gui::CWindow* window)
    : delegate_(window), target_(std::make_unique<CDropTarget>(window->GetHWND(), &delegate_)) {}

namespace {

// The program's drop target under a screen point, with the point in its window.
CDropTarget* TargetAt(os::POINT screen, os::POINT* client) {
  const os::HWND under = os::WindowFromPoint(screen);
  if (under == 0) return nullptr;
  os::HWND registered = 0;
  // The cast leaves out targets of other types. The point is then converted for the window that
  // holds the registration, which need not be the one directly under the pointer.
  auto* target = dynamic_cast<CDropTarget*>(os::GetDropTarget(under, &registered));
  if (target == nullptr) return nullptr;
  *client = screen;
  os::ScreenToClient(registered, client);
  return target;
}

bool IsMouseMessage(UINT msg) { return msg >= os::WM_MOUSEMOVE && msg <= os::WM_MOUSEWHEEL; }

// Shows the data object's drag image under the pointer while the loop runs: a translucent
// topmost window that the pointer's hit tests pass through.
class DragImageWindow {
 public:
  explicit DragImageWindow(CDataObject* data) {
    STGMEDIUM medium;
    if (data->GetData(data->Formats()[0], &medium) != S_OK) return;
    HGLOBAL bits = medium.hGlobal;
    if (bits != nullptr && bits->size() >= kImageHeaderWords * 4) {
      std::int32_t header[kImageHeaderWords];
      std::memcpy(header, bits->data(), sizeof(header));
      const int width = header[0];
      const int height = header[1];
      const size_t row_bytes = static_cast<size_t>(std::max(0, width)) * 4;
      // The size comes from the block itself, so it must be positive and backed by enough bytes
      // before the rows are copied: 32 x 20 needs 16 + 128 * 20 = 2576. Otherwise the drag runs
      // without an image window.
      if (width > 0 && height > 0 &&
          bits->size() >= sizeof(header) + row_bytes * static_cast<size_t>(height)) {
        offset_ = {header[2], header[3]};
        image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        unsigned char* pixels = cairo_image_surface_get_data(image_);
        const int stride = cairo_image_surface_get_stride(image_);
        for (int y = 0; y < height; ++y) {
          std::memcpy(pixels + static_cast<size_t>(stride) * static_cast<size_t>(y),
                      bits->data() + sizeof(header) + row_bytes * static_cast<size_t>(y),
                      row_bytes);
        }
        // Cairo must be told that its pixels were written directly before it draws from them.
        cairo_surface_mark_dirty(image_);
        Create(width, height);
      }
    }
    ReleaseStgMedium(&medium);
  }
  ~DragImageWindow() {
    // The window goes first because its paint handler draws from image_.
    if (hwnd_ != 0) os::DestroyWindow(hwnd_);
    if (image_ != nullptr) cairo_surface_destroy(image_);
  }
  DragImageWindow(const DragImageWindow&) = delete;
  DragImageWindow& operator=(const DragImageWindow&) = delete;

  void MoveTo(os::POINT cursor) {
    if (hwnd_ == 0) return;
    // Keeps the grabbed spot under the pointer: cursor (300, 200) with offset (12, 8) puts the
    // window at (288, 192). The window is created hidden, so the first call also shows it;
    // SWP_NOSIZE makes the zero size ignored.
    os::SetWindowPos(hwnd_, os::HWND_TOPMOST, cursor.x - offset_.x, cursor.y - offset_.y, 0, 0,
                     os::SWP_NOSIZE | os::SWP_NOACTIVATE | os::SWP_SHOWWINDOW);
    LastDrag().image_shown = os::IsWindowVisible(hwnd_) != FALSE;
    os::GetWindowRect(hwnd_, &LastDrag().image_rect);
  }

 private:
  static LRESULT Proc(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == os::WM_PAINT) {
      auto* self =
          reinterpret_cast<DragImageWindow*>(os::GetWindowLongPtr(hwnd, os::GWLP_USERDATA));
      os::PAINTSTRUCT ps;
      os::HDC hdc = os::BeginPaint(hwnd, &ps);
      // The user data is set only after CreateWindowEx returns, so `self` can be null for a
      // message that comes earlier.
      if (hdc != nullptr && self != nullptr && self->image_ != nullptr) {
        cairo_save(hdc);
        cairo_set_operator(hdc, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(hdc, self->image_, 0, 0);
        cairo_paint_with_alpha(hdc, 0.7);
        cairo_restore(hdc);
      }
      os::EndPaint(hwnd, &ps);
      return 0;
    }
    if (msg == os::WM_NCHITTEST) return os::HTTRANSPARENT;
    return os::DefWindowProc(hwnd, msg, wParam, lParam);
  }

  void Create(int width, int height) {
    // The class is registered once per process, at the first image; if that fails, hwnd_ stays 0
    // and MoveTo does nothing.
    static const bool registered = [] {
      os::WNDCLASS wc;
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = kDragImageClassName;
      return os::RegisterClass(&wc) != FALSE;
    }();
    if (!registered) return;
    hwnd_ = os::CreateWindowEx(
        os::WS_EX_LAYERED | os::WS_EX_TOOLWINDOW | os::WS_EX_TOPMOST | os::WS_EX_TRANSPARENT,
        kDragImageClassName, L"", os::WS_POPUP, 0, 0, width, height, 0, nullptr);
    if (hwnd_ != 0)
      os::SetWindowLongPtr(hwnd_, os::GWLP_USERDATA, reinterpret_cast<os::LONG_PTR>(this));
  }

  os::HWND hwnd_ = 0;
  cairo_surface_t* image_ = nullptr;
  os::POINT offset_;
};

}  // namespace

// Each pass first asks the source whether to go on, then handles one message. Messages only change
// `keys`, `escape` or the tracked target, so the end of a drag is handled in one place at the top
// of the loop.
HRESULT DoDragDrop(const std::shared_ptr<CDataObject>& data, CDropSource* source, DWORD ok_effects,
                   DWORD* effect) {
  if (!data || source == nullptr) return E_INVALIDARG;
  DWORD keys = 0;
  if (os::GetKeyState(static_cast<int>(os::VK_LBUTTON)) < 0) keys |= os::MK_LBUTTON;
  if (os::GetKeyState(static_cast<int>(os::VK_RBUTTON)) < 0) keys |= os::MK_RBUTTON;
  // The drag starts from a pressed button, whatever the state says by now: the release is
  // still queued behind the moves.
  if (keys == 0) keys = os::MK_LBUTTON;
  bool escape = false;
  CDropTarget* current = nullptr;
  os::POINT client;
  DWORD current_effect = DROPEFFECT_NONE;
  os::POINT screen;
  os::GetCursorPos(&screen);
  DragImageWindow image(data.get());

  // Moves the image and brings the target up to date for a screen point. On a change the old
  // target gets its leave before the new one gets its enter, and the new one is also asked through
  // DragOver at once.
  auto track = [&](os::POINT at) {
    image.MoveTo(at);
    os::POINT pt;
    CDropTarget* target = TargetAt(at, &pt);
    if (target != current) {
      if (current != nullptr) current->DragLeave();
      current = target;
      current_effect = DROPEFFECT_NONE;
      if (current != nullptr) current->DragEnterData(data, pt);
    }
    if (current != nullptr) {
      client = pt;
      // Only effects the source allows count: COPY from the target with only MOVE allowed gives
      // NONE, and a release there ends in DragLeave.
      current_effect = current->DragOver(pt) & ok_effects;
    }
    source->GiveFeedback(current_effect);
  };
  // Finds the target at the start, so a release without any move still has one.
  track(screen);

  for (;;) {
    const HRESULT state = source->QueryContinueDrag(escape, keys);
    if (state == DRAGDROP_S_DROP || state == DRAGDROP_S_CANCEL) {
      DWORD result = DROPEFFECT_NONE;
      if (current != nullptr) {
        // A release where nothing is accepted ends as a leave, so the target can undo its drag
        // state; the return value is still DRAGDROP_S_DROP, with DROPEFFECT_NONE in `effect`.
        if (state == DRAGDROP_S_DROP && current_effect != DROPEFFECT_NONE) {
          result = current_effect;
          current->DropData(data, client);
        } else {
          current->DragLeave();
        }
      }
      if (effect != nullptr) *effect = result;
      return state;
    }
    os::MSG msg;
    if (!os::PeekMessage(&msg, 0, 0, 0, os::PM_REMOVE)) {
      // With nothing queued and both buttons up, no release message may ever come; clearing `keys`
      // lets the next pass end the drag.
      if (!os::WaitMessage(50) && os::GetKeyState(static_cast<int>(os::VK_LBUTTON)) >= 0 &&
          os::GetKeyState(static_cast<int>(os::VK_RBUTTON)) >= 0) {
        keys = 0;  // released where the loop could not see it
      }
      continue;
    }
    if (msg.message == WM_QUIT) {
      // Posted again for the outer message loop, which would otherwise never see the quit; the
      // drag itself is cancelled on the next pass.
      os::PostQuitMessage(static_cast<int>(msg.wParam));
      escape = true;
      continue;
    }
    // The wheel is left to normal dispatch: its lParam holds screen coordinates, so the conversion
    // below would shift them.
    if (IsMouseMessage(msg.message) && msg.message != os::WM_MOUSEWHEEL) {
      keys = static_cast<DWORD>(msg.wParam) & (os::MK_LBUTTON | os::MK_RBUTTON);
      // Clears the released button whatever wParam says, so the next pass sees the release.
      if (msg.message == os::WM_LBUTTONUP) keys &= ~os::MK_LBUTTON;
      if (msg.message == os::WM_RBUTTONUP) keys &= ~os::MK_RBUTTON;
      os::POINT at{os::GET_X_LPARAM(msg.lParam), os::GET_Y_LPARAM(msg.lParam)};
      // The position is relative to the window the message was sent to, while `track` searches by
      // screen point.
      os::ClientToScreen(msg.hwnd, &at);
      track(at);
      continue;
    }
    if (msg.message == os::WM_KEYDOWN && msg.wParam == os::VK_ESCAPE) {
      escape = true;
      continue;
    }
    if (msg.message == os::WM_KEYUP || msg.message == os::WM_CHAR) continue;
    os::DispatchMessage(&msg);
  }
}

void DragListItem(gui::CListBody* body, gui::CItem* item, gui::Point offset) {
  const gui::Rect& frame = item->GetFrame();
  GUIRenderPtr render(
      GUIRenderCreateRender(1, std::max(1, frame.width), std::max(1, frame.height)));
  cairo_surface_t* bitmap = nullptr;
  if (render) {
    // Moves the item's frame to the bitmap's origin: an item at (40, 120) paints at (0, 0). The
    // shift is undone before the bitmap is taken.
    render->Translate(-frame.x, -frame.y);
    item->Paint(render.get());
    render->Translate(frame.x, frame.y);
    bitmap = render->CreateHBitmap();
  }
  // Token and handle are taken before the drag because the loop dispatches messages that may
  // destroy the list; afterwards `body` and `item` are not used again.
  const utils::LifeToken body_alive = body->GetLifeToken();
  const os::HWND hwnd = body->GetHWND();
  CDragSourceHelper helper;
  helper.InitializeFromBitmap(bitmap, os::POINT{offset.x, offset.y});
  helper.GetDataObject()->SetTag(ListItemDragTag());
  LastDragInfo& last = LastDrag();
  // Must come before DoDragDrop, whose image window writes image_shown and image_rect into the
  // same record.
  last = {};
  helper.GetDragImage(&last.image_size, &last.offset);
  // The drag does not touch the desktop's "show window contents while dragging" setting.
  DWORD effect = DROPEFFECT_NONE;
  last.result = DoDragDrop(helper.GetDataObject(), helper.GetDropSource(),
                           DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
  // The data object has had its own copy of the pixels since InitializeFromBitmap.
  if (bitmap != nullptr) cairo_surface_destroy(bitmap);
  // The loop took the real release: give the window one at the pointer, unless the list went
  // away while the loop ran other messages.
  if (hwnd != 0 && body_alive.IsAlive() && os::IsWindow(hwnd)) {
    os::POINT pt;
    os::GetCursorPos(&pt);
    // Button messages carry client coordinates, while GetCursorPos gives a screen point.
    os::ScreenToClient(hwnd, &pt);
    os::SendMessage(hwnd, os::WM_LBUTTONUP, 0, os::MAKELPARAM(pt.x, pt.y));
  }
}

LastDragInfo GetLastDragInfo() { return LastDrag(); }

}  // namespace dragdrop
