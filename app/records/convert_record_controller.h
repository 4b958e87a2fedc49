// The conversion records screen: the signed-in member's finished server conversions, newest
// first. A record's result can be downloaded into the data folder's "Download/", opened,
// shown in its folder, or the record deleted on the server. Which results were downloaded,
// and where, is kept in "data/records.dat" of the data folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/common/my_base_controllers.h"
#include "core/http_client.h"
#include "core/lifetime.h"
#include "core/safe_map.h"
#include "engine/convert_record.h"
#include "gui/list_body.h"
#include "skin_layouts/convertlist.h"

namespace gui {
class CMenuWnd;
}

class CConvertRecordController : public CMyBaseViewController, public gui::IListBodyDataSource {
 public:
  static constexpr const wchar_t* kLayout = L"convertlist.xml";
  static constexpr const wchar_t* kMenuLayout = L"menu_convertlist.xml";
  static constexpr int kMenuWidth = 130;
  static constexpr int kMenuHeight = 110;
  static constexpr int kPageSize = 2000;
  static constexpr int kFinishedStatus = 3;
  static constexpr const wchar_t* kNetworkError = L"网络链接错误，请重试!";
  static constexpr const wchar_t* kNotDownloaded = L"文件还未下载";

  // The signed-in member's id; empty while nobody is signed in.
  using UserIdSource = std::function<std::wstring()>;

  explicit CConvertRecordController(UserIdSource user_id);
  ~CConvertRecordController() override;

  // What a click does while nobody is signed in (the main window's sign-in).
  void SetLoginHandler(std::function<void()> handler) { login_handler_ = std::move(handler); }

  // Becomes the view's controller and fills it with the records layout; reads
  // "data/records.dat".
  void BindView(gui::CView* view);
  // How a query without a usable answer ends: the user who opened the screen is told; the
  // refresh that follows a sign-in, on whatever screen the user is, stays quiet.
  enum class Failure { kAlert, kQuiet };
  // Sends the records query for the signed-in member.
  void Refresh(Failure failure = Failure::kAlert);
  // Sign-out: forgets the records and the downloads, cancels the transfers.
  void Clear();

  int GetItemCount(gui::CListBody* body) override;
  gui::CItem* GetItemView(gui::CListBody* body, int index) override;

  void OnClick(gui::CView* view) override;
  void OnRightClick(gui::CView* view) override;
  void OnDoubleClick(gui::CView* view) override;

  virtual void OnMenuOpen();
  virtual void OnMenuExplorer();
  virtual void OnMenuSendMail();
  virtual void OnMenuDelete();

  // Creates the data folder's "data/" and "Download/" for this user alone (0700), tightening
  // them when they exist: the program does so at start.
  static bool MakeFolders();
  static std::wstring GetConvertTypeName(int convert_type);
  static std::wstring GetConvertTypeIcon(int convert_type);

  bool IsDownloaded(const CConvertRecord& record) const;
  // The stored path of a downloaded result; empty when none is stored.
  std::wstring GetDownloadedPath(const std::string& record_id) const;
  void OpenOrDownload(const ConvertRecordPtr& record);
  void DeleteRecord(const ConvertRecordPtr& record);

  // The records shown, in the server's order (UI thread).
  const std::vector<ConvertRecordPtr>& GetRecords() const { return records_; }
  // The record the open (or last) menu was opened for.
  const ConvertRecordPtr& GetMenuRecord() const { return menu_record_; }
  std::shared_ptr<gui::CMenuWnd> GetMenu() const { return menu_.lock(); }

  // "<data folder>/Download/" and "<data folder>/data/records.dat".
  static std::wstring GetDownloadFolder();
  static std::wstring GetRecordsFile();
  // The file a result named `server_name` goes to: a plain name inside the download folder,
  // never one that exists or is being downloaded to ("name(1).ext" and so on).
  std::wstring MakeDownloadPath(const std::wstring& server_name);

 private:
  void LoadDownloadedFiles();
  // Worker thread: the entries on disk, overlaid by the map and the new entry, written anew.
  void SaveDownloadedFiles(const std::string& new_id, const std::wstring& new_path);
  void ApplyRecordsAnswer(const std::wstring& member, uint64_t generation, Failure failure,
                          const HttpResult& result, const std::string& body);
  void OnDownloaded(const std::string& id, const std::wstring& target, const HttpResult& result,
                    const std::string& body, const std::wstring& path);
  void ReloadList();
  // The record shown by the row holding `view`; null when the view is not in a row.
  ConvertRecordPtr RecordOfView(gui::CView* view) const;

  UserIdSource user_id_;
  std::function<void()> login_handler_;
  std::vector<ConvertRecordPtr> records_;
  skin::ConvertlistLayout views_;
  SafeMap<std::string, std::wstring> downloaded_;
  SafeMap<std::string, bool> downloading_;
  std::mutex targets_lock_;
  std::set<std::wstring> pending_targets_;
  ConvertRecordPtr menu_record_;
  std::weak_ptr<gui::CMenuWnd> menu_;
  // Counts the sign-outs, so an answer to an earlier query is dropped.
  uint64_t generation_ = 0;
  bool reload_downloaded_ = false;
  // The list may outlive this controller inside a window's tree: it forgets it.
  utils::Subscription list_source_;
  // Last: destroyed first, so no callback of it runs once the members above are gone.
  HttpClient client_;
};
