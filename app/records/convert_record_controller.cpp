/*
 * Lists a member's server conversions and downloads, opens or deletes their results. BindView
 * fills the view and loads the stored download paths; Refresh queries the server, and
 * ApplyRecordsAnswer swaps the answer into records_, from which the rows are built. A double click
 * or the open command leads to OpenOrDownload, whose transfer ends in OnDownloaded. That runs on a
 * worker thread, so the state it shares with the UI sits in SafeMaps or behind targets_lock_.
 * Clear raises generation_, so query and delete answers from before a sign-out are dropped.
 */
#include "app/records/convert_record_controller.h"

#include <array>
#include <map>
#include <utility>

#include "app/records/record_item_ui.h"
#include "core/file_util.h"
#include "core/format_util.h"
#include "core/path_util.h"
#include "core/process_runner.h"
#include "core/text_util.h"
#include "core/xml_document.h"
#include "engine/convert_response.h"
#include "gui/gui_app.h"
#include "gui/label.h"
#include "gui/menu.h"
#include "gui/view_subscriptions.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/dialogs.h"
#include "platform/folders.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "skin_layouts/menu_convertlist.h"

namespace {

constexpr const wchar_t* kRecordsRoot = L"root";
// Used for writing; the readers take each child of the root whatever its tag.
constexpr const wchar_t* kItemTag = L"Item";
constexpr const wchar_t* kIdAttribute = L"fileid";
constexpr const wchar_t* kPathAttribute = L"fielPath";  // the stored files' own spelling
constexpr const wchar_t* kFallbackName = L"download";

// The type is matched with a record's convertType. The icon is a file name without folder or
// extension: "word" becomes "transform/icon/word.png" in GetItemView.
struct RecordType {
  int type;
  const wchar_t* name;
  const wchar_t* icon;
};
// Lookups scan for an exact type, so gaps are allowed: 11 to 14 have no row and get the fallbacks,
// an empty name and the "pdf" icon. Type -1 has a row with an empty icon, which leaves the list
// row without a picture.
constexpr std::array<RecordType, 12> kRecordTypes{{
    {1, L"PDF转Word", L"word"},
    {2, L"PDF转Excel", L"excel"},
    {3, L"PDF转PPT", L"ppt"},
    {4, L"PDF转JPG", L"jpg"},
    {5, L"JPG转PDF", L"pdf"},
    {6, L"PDF转HTML", L"html"},
    {7, L"Word转PDF", L"pdf"},
    {8, L"Excel转PDF", L"pdf"},
    {9, L"PPT转PDF", L"pdf"},
    {10, L"Caj转Word", L"pdf"},
    {15, L"JPG转Word", L"word"},
    {-1, L"", L""},
}};

// Callers append names directly, so the result must end in a separator. The fallback covers both a
// missing GuiApp and one that reports no folder.
std::wstring DataFolder() {
  std::wstring folder = GuiApp::Get() != nullptr ? GuiApp::Get()->GetDataFolder() : L"";
  if (folder.empty()) return os::AppDataDir() + L"/Kelmoria/";
  AppendBackslash(folder);
  return folder;
}

// The server's name reduced to a plain file name: its last segment, without characters a
// path of ours may not hold.
std::wstring PlainFileName(const std::wstring& server_name) {
  // Both kinds of slash count as separators: "../a:b.docx" gives "a:b.docx" here and "a_b.docx"
  // after the loop.
  const size_t slash = server_name.find_last_of(L"/\\");
  std::wstring name = slash == std::wstring::npos ? server_name : server_name.substr(slash + 1);
  for (wchar_t& c : name) {
    if (c < 0x20 || std::wstring_view(L"?*:\"|<>").find(c) != std::wstring_view::npos) c = L'_';
  }
  // A name that ended in a slash is empty by now, and "." or ".." would name a folder, so none of
  // them can serve as a file name.
  if (name.empty() || name == L"." || name == L"..") return kFallbackName;
  return name;
}

}  // namespace

CConvertRecordController::CConvertRecordController(UserIdSource user_id)
    : user_id_(std::move(user_id)) {}

CConvertRecordController::~CConvertRecordController() = default;

std::wstring CConvertRecordController::GetDownloadFolder() { return DataFolder() + L"Download/"; }

bool CConvertRecordController::MakeFolders() {
  return os::CreatePrivateFolders(DataFolder(), {L"data", L"Download"});
}

std::wstring CConvertRecordController::GetRecordsFile() {
  return DataFolder() + L"data/records.dat";
}

std::wstring CConvertRecordController::GetConvertTypeName(int convert_type) {
  for (const RecordType& row : kRecordTypes) {
    if (row.type == convert_type) return row.name;
  }
  return L"";
}

std::wstring CConvertRecordController::GetConvertTypeIcon(int convert_type) {
  for (const RecordType& row : kRecordTypes) {
    if (row.type == convert_type) return row.icon;
  }
  return L"pdf";
}

// The layout is added before views_ is bound, since the list and the other children come from it.
// A missing list is tolerated here and in ReloadList. No query is sent; that is left to Refresh.
void CConvertRecordController::BindView(gui::CView* view) {
  if (view == nullptr) return;
  SetView(view);
  if (gui::ViewPtr loaded = gui::CXMLLoad().LoadView(gui::ResolveSkinXmlPath(kLayout))) {
    view->AddChild(loaded);
  }
  views_.Bind(view);
  if (views_.list != nullptr) list_source_ = gui::UseDataSource(*views_.list->GetListBody(), this);
  view->LayoutChildren();
  MakeFolders();
  LoadDownloadedFiles();
}

// Does nothing while signed out. It asks for page 1 alone, so at most kPageSize (2000) records are
// requested. The member and generation_ are taken now and travel with the request, for
// ApplyRecordsAnswer to compare with the state when the answer arrives.
void CConvertRecordController::Refresh(Failure failure) {
  const std::wstring member = user_id_ ? user_id_() : std::wstring();
  if (member.empty()) return;
  // A sign-out forgot the downloads; what this member downloaded before is on disk.
  if (reload_downloaded_) {
    reload_downloaded_ = false;
    LoadDownloadedFiles();
  }
  ConvertRecordsQuery query;
  query.pageNum = 1;
  query.pageSize = kPageSize;
  // Nothing here sorts the answer again, so this decides the order on screen.
  query.orderBy = "id desc";
  query.memberId = WideToStdString(member);
  query.filterName = "convertStatus";
  query.filterValue = kFinishedStatus;
  const uint64_t generation = generation_;
  PostConvertRecordsQuery(client_, query,
                          [this, alive = GetAliveToken(), member, generation, failure](
                              const HttpResult& result, const std::string& body) {
                            // The result and body are copied into the posted task, because it runs
                            // later, when the callback's references may be gone. The UI thread is
                            // where records_ may be changed.
                            PostToUiThreadWhileAlive(
                                alive, [this, member, generation, failure, result, body] {
                                  ApplyRecordsAnswer(member, generation, failure, result, body);
                                });
                          });
}

// The generation catches what the id alone would miss: signing out and back in as the same member
// leaves the id equal, but Clear has raised the counter, say from 0 to 1.
void CConvertRecordController::ApplyRecordsAnswer(const std::wstring& member, uint64_t generation,
                                                  Failure failure, const HttpResult& result,
                                                  const std::string& body) {
  // Only for the member who asked, while still signed in.
  if (generation != generation_ || !user_id_ || user_id_() != member) return;
  BaseResponse envelope;
  // The HTTP status and the envelope's own result must both be good. On failure the earlier
  // records stay in the list, with or without the alert.
  if (result.http_status != 200 || !envelope.Parse(body) || !envelope.IsSuccess()) {
    if (failure == Failure::kAlert) ShowOKAlert(kNetworkError);
    return;
  }
  std::vector<ConvertRecordPtr> records;
  ParseConvertRecords(body, records);
  // Rows hold raw pointers to the old records as user data, so the reload has to follow the swap
  // at once.
  records_ = std::move(records);
  ReloadList();
}

// Raising the counter also covers answers already posted to the UI thread, which a cancelled
// transfer no longer holds back. The downloaded files and the records file stay on disk; the flag
// set here makes the next signed-in Refresh read the paths back.
void CConvertRecordController::Clear() {
  ++generation_;
  client_.Cancel();
  records_.clear();
  downloaded_.Clear();
  downloading_.Clear();
  {
    // OnDownloaded erases from this set on the worker thread.
    std::lock_guard<std::mutex> lock(targets_lock_);
    pending_targets_.clear();
  }
  menu_record_.reset();
  reload_downloaded_ = true;
  ReloadList();
}

void CConvertRecordController::ReloadList() {
  if (views_.list == nullptr) return;
  views_.list->ReloadData();
  views_.list->Invalidate();
}

// Also switches the view shown for an empty list, so asking for the count keeps it in step with
// records_.
int CConvertRecordController::GetItemCount(gui::CListBody*) {
  gui::SetVisibleIfBound(views_.norecords, records_.empty());
  return static_cast<int>(records_.size());
}

gui::CItem* CConvertRecordController::GetItemView(gui::CListBody* body, int index) {
  if (index < 0 || static_cast<size_t>(index) >= records_.size()) return nullptr;
  auto* row = body->TakeRow<CRecordItemUI>();
  const ConvertRecordPtr& record = records_[static_cast<size_t>(index)];
  const std::wstring icon = GetConvertTypeIcon(record->convertType);
  row->SetIcon(icon.empty() ? std::wstring() : L"transform/icon/" + icon + L".png");
  row->SetConvertType(GetConvertTypeName(record->convertType));
  row->SetTitle(record->convertPath);
  row->SetSize(FormatFileSize(record->targetFileSize));
  row->SetTime(record->convertFinishTime);
  // Serves as the row's identity for RecordOfView; ownership stays with records_.
  row->SetUserData(record.get());
  return row;
}

// Climbs from the given view to the row around it, then looks for the row's pointer in records_.
// The pointer is compared and not followed, so it may belong to a record already freed.
ConvertRecordPtr CConvertRecordController::RecordOfView(gui::CView* view) const {
  for (gui::CView* v = view; v != nullptr; v = v->GetParent()) {
    if (!v->IsClass(CRecordItemUI::kClassName)) continue;
    const void* data = v->GetUserData();
    for (const ConvertRecordPtr& record : records_) {
      if (record.get() == data) return record;
    }
    return nullptr;
  }
  return nullptr;
}

void CConvertRecordController::OnRightClick(gui::CView* view) {
  ConvertRecordPtr record = RecordOfView(view);
  if (!record) return;
  gui::CWindow* owner = view->GetWindow();
  if (owner == nullptr) return;
  os::POINT at{0, 0};
  os::GetCursorPos(&at);
  // The menu keeps its own record: a reload meanwhile may give the row another one.
  menu_record_ = record;
  std::shared_ptr<gui::CMenuWnd> menu = gui::CMenuWnd::Popup(
      owner, gui::ResolveSkinXmlPath(kMenuLayout), this, at.x, at.y, kMenuWidth, kMenuHeight);
  menu_ = menu;
  if (!menu) return;
  skin::MenuConvertlistLayout items;
  items.Bind(menu->GetRootView());
  // The label is chosen once, as the menu opens. OpenOrDownload checks again on the click, so the
  // action follows the state at that moment.
  if (items.menu_open_label != nullptr)
    items.menu_open_label->SetText(IsDownloaded(*record) ? L"打开" : L"下载");
}

// While nobody is signed in, a click on whichever view goes to the sign-in handler. Menu items are
// told apart by view name, so these strings must match the menu layout.
void CConvertRecordController::OnClick(gui::CView* view) {
  if (!user_id_ || user_id_().empty()) {
    if (login_handler_) login_handler_();
    return;
  }
  const std::wstring& name = view->GetName();
  if (name == L"menu-open") {
    OnMenuOpen();
  } else if (name == L"menu-explorer") {
    OnMenuExplorer();
  } else if (name == L"menu-sendmail") {
    OnMenuSendMail();
  } else if (name == L"menu-delete") {
    OnMenuDelete();
  }
}

void CConvertRecordController::OnDoubleClick(gui::CView* view) {
  if (ConvertRecordPtr record = RecordOfView(view)) OpenOrDownload(record);
}

void CConvertRecordController::OnMenuOpen() {
  if (menu_record_) OpenOrDownload(menu_record_);
}

void CConvertRecordController::OnMenuExplorer() {
  if (!menu_record_) return;
  if (IsDownloaded(*menu_record_)) {
    os::OpenFolderAndSelect(GetDownloadedPath(menu_record_->id));
  } else {
    ShowOKAlert(kNotDownloaded);
  }
}

void CConvertRecordController::OnMenuSendMail() {}

void CConvertRecordController::OnMenuDelete() {
  if (menu_record_) DeleteRecord(menu_record_);
}

std::wstring CConvertRecordController::GetDownloadedPath(const std::string& record_id) const {
  return downloaded_.Get(record_id);
}

// A stored path is not enough: a file that was since moved or removed counts as not downloaded, so
// the record can be fetched again.
bool CConvertRecordController::IsDownloaded(const CConvertRecord& record) const {
  const std::wstring path = downloaded_.Get(record.id);
  return !path.empty() && FileExists(path);
}

// Checking and reserving under one lock keeps two downloads with equal names apart, even before
// either file exists. With "report.docx" on disk and "report(1).docx" pending, the result is
// "report(2).docx". The name stays reserved until OnDownloaded erases it or Clear empties the set.
std::wstring CConvertRecordController::MakeDownloadPath(const std::wstring& server_name) {
  const std::wstring name = PlainFileName(server_name);
  const size_t dot = name.rfind(L'.');
  // A leading dot starts no extension: ".profile" is all stem and would become ".profile(1)".
  // Otherwise the last dot counts, so "a.tar.gz" becomes "a.tar(1).gz".
  const bool has_extension = dot != std::wstring::npos && dot > 0;
  const std::wstring stem = GetDownloadFolder() + (has_extension ? name.substr(0, dot) : name);
  const std::wstring extension = has_extension ? name.substr(dot) : std::wstring();
  std::lock_guard<std::mutex> lock(targets_lock_);
  std::wstring path = stem + extension;
  for (int n = 1; n <= 9999 && (FileExists(path) || pending_targets_.count(path) != 0); ++n) {
    path = stem;
    path += L"(";
    path += std::to_wstring(n);
    path += L")";
    path += extension;
  }
  pending_targets_.insert(path);
  return path;
}

void CConvertRecordController::OpenOrDownload(const ConvertRecordPtr& record) {
  if (!record) return;
  if (IsDownloaded(*record)) {
    ShellOpen(GetDownloadedPath(record->id));
    return;
  }
  // Without this, a second double click during the transfer would fetch the result again under
  // another name.
  if (downloading_.Get(record->id)) return;
  downloading_.Set(record->id, true);
  const std::wstring target = MakeDownloadPath(record->convertPath);
  const std::string id = record->id;
  client_.Download(record->targetFileUrl, target, nullptr,
                   [this, id, target](const HttpResult& result, const std::string& body,
                                      const std::wstring& path) {
                     OnDownloaded(id, target, result, body, path);
                   });
}

void CConvertRecordController::OnDownloaded(const std::string& id, const std::wstring& target,
                                            const HttpResult& result, const std::string& body,
                                            const std::wstring& path) {
  // Both marks go whatever the outcome, so a failed download can be started again.
  downloading_.Set(id, false);
  {
    std::lock_guard<std::mutex> lock(targets_lock_);
    pending_targets_.erase(target);
  }
  if (result.http_status < 200 || result.http_status > 299) return;
  // An empty body with a path means the result went to the file. A body that did arrive is tried
  // as an envelope below, and its error message, if it has one, is shown.
  if (body.empty() && !path.empty()) {
    // Stored on disk first: once the screen offers "open", the entry survives a restart.
    SaveDownloadedFiles(id, path);
    downloaded_.Set(id, path);
    return;
  }
  BaseResponse envelope;
  if (!body.empty() && envelope.Parse(body) && !envelope.GetErrorMsg().empty()) {
    ShowOKAlert(os::Utf8ToWide(envelope.GetErrorMsg()));
  }
}

// Adds to downloaded_ without emptying it first; a file that does not load leaves the map as it
// was. Items lacking either attribute are skipped.
void CConvertRecordController::LoadDownloadedFiles() {
  XmlDocument document;
  XmlElement root;
  if (!document.Load(GetRecordsFile()) || !document.GetRoot(root)) return;
  for (XmlElement item = root.FirstChildElement(); item.IsValid();
       item = item.NextSiblingElement()) {
    std::wstring id;
    std::wstring path;
    if (item.GetAttribute(kIdAttribute, id) && item.GetAttribute(kPathAttribute, path)) {
      downloaded_.Set(WideToStdString(id), path);
    }
  }
}

// Three layers are merged, the later winning: the file, downloaded_, then the new entry. If the
// file holds id 7 with path A and the new entry is 7 with path B, B is written. The new entry is
// passed in because OnDownloaded adds it to downloaded_ after this call.
void CConvertRecordController::SaveDownloadedFiles(const std::string& new_id,
                                                   const std::wstring& new_path) {
  // What another sign-in of this run stored stays: the map only adds and replaces.
  std::map<std::wstring, std::wstring> entries;
  XmlDocument existing;
  XmlElement old_root;
  if (existing.Load(GetRecordsFile()) && existing.GetRoot(old_root)) {
    for (XmlElement item = old_root.FirstChildElement(); item.IsValid();
         item = item.NextSiblingElement()) {
      std::wstring id;
      std::wstring path;
      if (item.GetAttribute(kIdAttribute, id) && item.GetAttribute(kPathAttribute, path)) {
        entries[id] = path;
      }
    }
  }
  downloaded_.ForEach([&entries](const std::string& id, const std::wstring& path) {
    entries[AnsiToWide(id)] = path;
    return true;
  });
  entries[AnsiToWide(new_id)] = new_path;
  XmlDocument document;
  XmlElement root;
  // Returning here leaves the file on disk as it was.
  if (!document.Create(kRecordsRoot) || !document.GetRoot(root)) return;
  for (const auto& [id, path] : entries) {
    XmlElement item = document.CreateElement(kItemTag);
    item.SetAttribute(kIdAttribute, id);
    item.SetAttribute(kPathAttribute, path);
    root.AppendChild(item);
  }
  MakeFolders();
  document.Save(GetRecordsFile());
}

// The row goes after the server's answer and not before, so a failed request leaves the list
// unchanged. A result already downloaded keeps its file and its stored entry.
void CConvertRecordController::DeleteRecord(const ConvertRecordPtr& record) {
  if (!record) return;
  const std::string id = record->id;
  const uint64_t generation = generation_;
  DeleteConvertRecord(client_, id,
                      [this, alive = GetAliveToken(), id, generation](const HttpResult& result,
                                                                      const std::string&) {
                        if (result.http_status != 200) return;
                        PostToUiThreadWhileAlive(alive, [this, id, generation] {
                          if (generation != generation_) return;
                          for (auto it = records_.begin(); it != records_.end(); ++it) {
                            // Matched by id because a Refresh in between may have replaced the
                            // record objects. The loop must end after the erase, which invalidates
                            // the iterator.
                            if ((*it)->id == id) {
                              records_.erase(it);
                              break;
                            }
                          }
                          ReloadList();
                        });
                      });
}
