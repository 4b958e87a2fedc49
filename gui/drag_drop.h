// Drag and drop of the framework (namespace dragdrop). Every framework window is a drop
// target: files dragged from other programs reach it through the window layer, drags that
// start inside the program carry the framework's own data object with a drag-format tag
// (list items dragged to reorder). The data object keeps the drag image and a small context
// block in the two formats "DragImageBits" and "DragContext"; DoDragDrop runs the drag loop on
// the UI thread until the button is released or Escape is pressed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/geometry.h"
#include "gui/view.h"
#include "platform/drop_target.h"
#include "platform/win_types.h"

typedef struct _cairo_surface cairo_surface_t;  // NOLINT: cairo's own declaration

namespace gui {
class CWindow;
class CListBody;
class CItem;
}  // namespace gui

namespace dragdrop {

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003u);
inline constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
inline constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;

inline constexpr DWORD DROPEFFECT_NONE = 0;
inline constexpr DWORD DROPEFFECT_COPY = 1;
inline constexpr DWORD DROPEFFECT_MOVE = 2;
inline constexpr DWORD DROPEFFECT_LINK = 4;

inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_ISTREAM = 4;
inline constexpr DWORD DATADIR_GET = 1;

// The list-item drag tag: one process-wide value; every list body accepts it.
gui::DragFormat ListItemDragTag();

// A block of global memory; the holder of a handle frees it with GlobalFree.
using HGLOBAL = std::vector<std::uint8_t>*;
HGLOBAL GlobalAlloc(size_t size);
void GlobalFree(HGLOBAL block);

// A byte stream in memory with a read/write cursor.
class CMemoryStream {
 public:
  explicit CMemoryStream(std::vector<std::uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
  // Up to `count` bytes from the cursor; how many were read.
  size_t Read(std::uint8_t* out, size_t count);
  void Write(const std::uint8_t* data, size_t count);
  void Seek(size_t position) { cursor_ = position; }
  std::shared_ptr<CMemoryStream> Clone() const;
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  size_t cursor_ = 0;
};

struct FORMATETC {
  UINT cfFormat = 0;
  const void* ptd = nullptr;  // target device: none of ours has one
  DWORD dwAspect = DVASPECT_CONTENT;
  std::int32_t lindex = -1;
  DWORD tymed = 0;
};

struct STGMEDIUM {
  DWORD tymed = 0;
  HGLOBAL hGlobal = nullptr;
  std::shared_ptr<CMemoryStream> pstm;
};
// Frees what the medium holds.
void ReleaseStgMedium(STGMEDIUM* medium);

class CEnumFormatEtc {
 public:
  // E_INVALIDARG for no formats or a null result.
  static HRESULT Create(const std::vector<FORMATETC>& formats,
                        std::unique_ptr<CEnumFormatEtc>* result);
  // Copies up to `count` formats from the cursor; S_OK when `count` were given, else S_FALSE.
  HRESULT Next(size_t count, std::vector<FORMATETC>* out, size_t* fetched);
  HRESULT Skip(size_t count);
  HRESULT Reset();
  HRESULT Clone(std::unique_ptr<CEnumFormatEtc>* result) const;

 private:
  std::vector<FORMATETC> formats_;
  size_t cursor_ = 0;
};

class IDataObject {
 public:
  virtual ~IDataObject() = default;
  virtual HRESULT GetData(const FORMATETC& format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(const FORMATETC& format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(const FORMATETC& format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(const FORMATETC& in, FORMATETC* out) = 0;
  virtual HRESULT SetData(const FORMATETC& format, STGMEDIUM* medium, bool release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, std::unique_ptr<CEnumFormatEtc>* result) = 0;
  virtual HRESULT DAdvise() { return OLE_E_ADVISENOTSUPPORTED; }
  virtual HRESULT DUnadvise() { return OLE_E_ADVISENOTSUPPORTED; }
  virtual HRESULT EnumDAdvise() { return OLE_E_ADVISENOTSUPPORTED; }
};

// The program's own data object: the drag image bits, the drag context and the tag.
class CDataObject : public IDataObject {
 public:
  CDataObject();
  ~CDataObject() override;
  CDataObject(const CDataObject&) = delete;
  CDataObject& operator=(const CDataObject&) = delete;

  HRESULT GetData(const FORMATETC& format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(const FORMATETC& format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(const FORMATETC& format) override;
  HRESULT GetCanonicalFormatEtc(const FORMATETC& in, FORMATETC* out) override;
  // With `release` the object takes the medium; without it the caller keeps it and the
  // object stores a copy.
  HRESULT SetData(const FORMATETC& format, STGMEDIUM* medium, bool release) override;
  HRESULT EnumFormatEtc(DWORD direction, std::unique_ptr<CEnumFormatEtc>* result) override;

  void SetTag(gui::DragFormat tag) { tag_ = tag; }
  gui::DragFormat GetTag() const { return tag_; }
  const std::vector<FORMATETC>& Formats() const { return formats_; }

 private:
  int Find(const FORMATETC& format) const;

  std::vector<FORMATETC> formats_;
  std::vector<STGMEDIUM> media_;
  gui::DragFormat tag_ = 0;
};

class CDropSource {
 public:
  virtual ~CDropSource() = default;
  // MK_LBUTTON / MK_RBUTTON in `key_state`.
  virtual HRESULT QueryContinueDrag(bool escape_pressed, DWORD key_state);
  virtual HRESULT GiveFeedback(DWORD effect) { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// Sets a drag image on a new data object and holds the drop source for the drag.
class CDragSourceHelper {
 public:
  // Without the image helper (`with_image_helper` false) no drag image can be set.
  explicit CDragSourceHelper(bool with_image_helper = true);
  // E_FAIL without the helper or when already initialised; S_OK without a bitmap.
  HRESULT InitializeFromBitmap(cairo_surface_t* bitmap, os::POINT cursor_offset);
  const std::shared_ptr<CDataObject>& GetDataObject() const { return data_; }
  CDropSource* GetDropSource() const { return source_.get(); }
  // The drag image's size and cursor offset from "DragImageBits"; false when none is set.
  bool GetDragImage(gui::Size* size, os::POINT* offset) const;

 private:
  bool has_helper_;
  bool initialised_ = false;
  std::shared_ptr<CDataObject> data_;
  std::unique_ptr<CDropSource> source_;
};

class CDropTarget : public os::IFileDropTarget {
 public:
  class CDelegate {
   public:
    virtual ~CDelegate() = default;
    virtual DWORD OnDragEnter(CDropTarget* target) = 0;
    virtual void OnDragLeave(CDropTarget* target) = 0;
    virtual DWORD OnDragOver(CDropTarget* target, IDataObject* data, int x, int y) = 0;
    virtual void OnDrop(CDropTarget* target, IDataObject* data, int x, int y) = 0;
  };

  // Registers itself with the window; revoked when destroyed.
  CDropTarget(os::HWND hwnd, CDelegate* delegate);
  ~CDropTarget() override;
  CDropTarget(const CDropTarget&) = delete;
  CDropTarget& operator=(const CDropTarget&) = delete;

  // Files from other programs (the window layer).
  DWORD DragEnter(const std::vector<std::wstring>& files, os::POINT pt) override;
  DWORD DragOver(os::POINT pt) override;
  void DragLeave() override;
  void Drop(const std::vector<std::wstring>& files, os::POINT pt) override;
  // Drags of this program (DoDragDrop); points in the window's client coordinates.
  DWORD DragEnterData(const std::shared_ptr<IDataObject>& data, os::POINT pt);
  DWORD DropData(const std::shared_ptr<IDataObject>& data, os::POINT pt);

  const std::vector<std::wstring>& GetFiles() const { return files_; }
  // The program's own data object of the current drag, or null.
  CDataObject* GetProgramData() const { return own_.get(); }
  os::HWND GetHWND() const { return hwnd_; }
  bool IsAccepting() const { return accepting_; }

 private:
  DWORD Enter(os::POINT pt);
  void Finish(os::POINT pt);

  DWORD last_effect_ = DROPEFFECT_COPY;
  bool accepting_ = false;
  std::shared_ptr<IDataObject> data_;
  std::shared_ptr<CDataObject> own_;
  std::vector<std::wstring> files_;
  os::HWND hwnd_;
  bool registered_ = false;
  os::POINT last_point_{-1, -1};
  CDelegate* delegate_;
};

// The delegate of a framework window: drags go to its root view.
class CWindowDropDelegate : public CDropTarget::CDelegate {
 public:
  explicit CWindowDropDelegate(gui::CWindow* window) : window_(window) {}
  DWORD OnDragEnter(CDropTarget* target) override;
  void OnDragLeave(CDropTarget* target) override;
  DWORD OnDragOver(CDropTarget* target, IDataObject* data, int x, int y) override;
  void OnDrop(CDropTarget* target, IDataObject* data, int x, int y) override;

 private:
  gui::CWindow* window_;
};

// A framework window's drop target with its delegate.
class CWindowDropTarget {
 public:
  explicit CWindowDropTarget(gui::CWindow* window);
  CDropTarget* GetTarget() const { return target_.get(); }

 private:
  CWindowDropDelegate delegate_;
  std::unique_ptr<CDropTarget> target_;
};

// Runs the drag loop: the drop targets of the program's windows under the pointer are told
// about the drag; DRAGDROP_S_DROP or DRAGDROP_S_CANCEL. `effect` receives the effect of the
// target under the pointer at the drop.
HRESULT DoDragDrop(const std::shared_ptr<CDataObject>& data, CDropSource* source, DWORD ok_effects,
                   DWORD* effect);

// Drags a list item with its picture; `offset` is the pointer's position in the item.
void DragListItem(gui::CListBody* body, gui::CItem* item, gui::Point offset);

// What the last DragListItem set as its drag image and where the loop last showed it (tests).
struct LastDragInfo {
  gui::Size image_size;
  os::POINT offset;
  HRESULT result = 0;
  bool image_shown = false;
  os::RECT image_rect;
};
// The class of the window that shows the drag image under the pointer.
inline constexpr const wchar_t* kDragImageClassName = L"KelmDragImage";
LastDragInfo GetLastDragInfo();

}  // namespace dragdrop
