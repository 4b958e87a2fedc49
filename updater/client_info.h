// The updater's client record: the values that identify the machine and the installation in
// every statistics report and update check, the registry values that keep them from run to
// run, and the reports and the daily update check themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/net_adapters.h"

// The updater's own version, sent with every request and compared with the offered one.
inline constexpr wchar_t kUpdaterVersion[] = L"1.0.0.3";
// The key under HKCU that holds the updater's values.
inline constexpr wchar_t kUpdaterRegKey[] = L"Software\\Kelmoria";

// What the system says of its version; the names follow the Windows versions they match.
struct OsVersionRecord {
  enum class Platform { kWin9x, kNt };
  uint32_t major = 0;
  uint32_t minor = 0;
  Platform platform = Platform::kNt;
  bool workstation = true;
};

struct LocalDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Where the record's machine values come from; tests give their own.
struct ClientSources {
  std::optional<OsVersionRecord> version;  // none: the version cannot be read
  std::vector<os::NetAdapter> adapters;
  std::string sys_net_root = "/sys/class/net";
  LocalDate today;
  std::string locale;  // the process locale's name, as setlocale reports it

  // This machine, today.
  static ClientSources System();
};

class CClientInfo {
 public:
  // Fills the record and writes the registry values "fday", "fver", "ch" and "os".
  void CollectClientInfo(const ClientSources& sources);

  // The install report (once per user) for 1, the removal report (every time) for 0.
  void ReportInstall(int install);
  // The day's run report and version request; 1 when a newer version is offered, with the
  // installer's address, size and path in the record.
  int CheckUpdate();

  // A GET of `url`: the body whatever the status, at most 64 KiB; "" when no transfer can be
  // set up, "error" when the request fails. No user agent and no cookie are sent.
  static std::wstring HttpGetText(const std::wstring& url);

  static std::wstring ReadRegString(const std::wstring& key, const std::wstring& name);
  static std::wstring GetOSName(const std::optional<OsVersionRecord>& version);
  static uint32_t GetUacFlag(const std::optional<OsVersionRecord>& version);
  // 12 uppercase hex digits of the first PCI adapter; empty when there is none.
  static std::wstring GetMacAddress(const std::vector<os::NetAdapter>& adapters,
                                    const std::string& sys_net_root);
  // Letters and digits stay, white space becomes "+", every other byte "%XX".
  static std::wstring UrlEncode(const std::string& bytes);
  // The user's data folder followed by "/Kelmoria/"; empty when there is none.
  static std::wstring GetAppDataFolder();
  // The value between `start` (none: the beginning) and the next `end`; empty when either is
  // missing.
  static std::wstring GetField(const std::wstring& text, const std::wstring& start,
                               const std::wstring& end);
  // The installer's file name: the address's last segment without its query, made safe to
  // join to a folder.
  static std::wstring InstallerFileName(const std::wstring& url);
  // Whether `offered` is a version (dot-separated numbers, missing parts 0) above `own`.
  static bool IsNewerVersion(const std::wstring& offered, const std::wstring& own);
  // The Windows locale number of a locale name ("zh_CN.UTF-8" gives 2052).
  static int LocaleIdFor(const std::string& locale_name);
  // Query value escaping: bytes other than letters, digits and "-._~" become "%XX".
  static std::string QueryEscape(const std::wstring& value);

  // The record.
  std::wstring os_name;
  std::wstring first_day;
  std::wstring first_version;
  std::wstring channel;
  std::wstring today;
  std::wstring machine_id;
  std::wstring setup_name;
  uint32_t uac = 0;
  int locale_id = 0;
  std::wstring data_folder;
  std::wstring t1;
  std::wstring t2;
  std::wstring t3;
  std::wstring installer_url;
  std::wstring installer_size;
  std::wstring installer_path;

 private:
  // The "flag" digest of a report ("install", "uninstall" or "run").
  std::string ReportFlag(const char* reg) const;
  // The common leading parameters "mid=..&os=..&c=..&fn=..".
  std::string IdentityQuery() const;
  std::string StatsUrl(const char* reg, bool with_rday) const;
  std::string VersionUrl() const;
};

// MD5 of the text's bytes as 32 lowercase hex digits.
std::wstring MD5String(const std::string& text);
