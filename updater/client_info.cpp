/*
 * Builds the record that describes this machine and installation, sends it in statistics reports,
 * and asks at most once a day whether a newer version is offered. CollectClientInfo has to run
 * first: the request builders read the record's fields as they stand, and CheckUpdate compares the
 * registry with the collected day. The registry carries the first day, first version, channel and
 * the marks of work already done from one run to the next. CheckUpdate cuts the server's reply
 * into fields, compares versions number by number and leaves the offer in the same record.
 */
#include "updater/client_info.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <memory>

#include "core/app_config.h"
#include "core/cipher.h"
#include "core/curl_settings.h"
#include "core/download_name.h"
#include "core/file_util.h"
#include "core/os_version.h"
#include "core/text_util.h"
#include "platform/folders.h"
#include "platform/registry.h"

namespace {

constexpr size_t kMaxRegChars = 260;
constexpr size_t kMaxReplyBytes = 64 * 1024;
constexpr wchar_t kDefaultChannel[] = L"1001";
constexpr wchar_t kSetupChannelMark[] = L"kelmoria_setup_ch";  // compared in lower case
// Closes every manifest field, the last one too: GetField gives an empty string for a field
// without it.
constexpr wchar_t kManifestEnd[] = L"**";

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return text;
}

void WriteReg(const wchar_t* name, const std::wstring& value) {
  os::RegWriteString(os::RegRoot::kCurrentUser, kUpdaterRegKey, name, value);
}

std::wstring DateText(const LocalDate& date) {
  wchar_t text[48] = {};
  std::swprintf(text, std::size(text), L"%d-%d-%d", date.year, date.month, date.day);
  return text;
}

// The channel written into the installer's name: "Kelmoria_setup_ch<channel>.exe".
std::wstring ChannelFromSetup(const std::wstring& setup) {
  // The lowered copy serves only the search. It has the same length as the original, so its
  // positions also fit `setup`: "Kelmoria_setup_ch1005.exe" has the 17-character mark at 0 and
  // ".exe" at 21, which leaves the four characters "1005".
  const std::wstring lower = Lower(setup);
  const std::wstring mark = kSetupChannelMark;
  const size_t start = lower.find(mark);
  if (start == std::wstring::npos) return L"";
  const size_t end = lower.find(L".exe", start + mark.size());
  if (end == std::wstring::npos) return L"";
  return setup.substr(start + mark.size(), end - start - mark.size());
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

size_t AppendCapped(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const size_t length = size * count;
  // The inner minimum keeps the unsigned subtraction from wrapping. With 65000 bytes held and 1000
  // arriving, room is 536: that many are appended and 0 is returned, which curl reports as
  // CURLE_WRITE_ERROR.
  const size_t room = kMaxReplyBytes - std::min(kMaxReplyBytes, body->size());
  body->append(data, std::min(room, length));
  // Stop the transfer once the cap is reached: the rest is never read.
  return length <= room ? length : 0;
}

bool ParseVersion(const std::wstring& text, std::vector<uint64_t>* parts) {
  if (text.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find(L'.', start);
    const std::string part = WideToUtf8(
        text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start));
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) return false;
    parts->push_back(value);
    if (dot == std::wstring::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::wstring MD5String(const std::string& text) { return Utf8ToWide(Md5Hex(text)); }

ClientSources ClientSources::System() {
  ClientSources sources;
  const OsVersionInfo info = GetOsVersion();
  // Only the two numbers come from the system; platform and workstation are fixed, so 6.1 from
  // here is named "Windows7" and not "Windows2008".
  sources.version = OsVersionRecord{info.major, info.minor, OsVersionRecord::Platform::kNt, true};
  sources.adapters = os::ListNetAdapters();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  sources.today = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  // A null argument only asks for the current setting. Until the process has set a locale the
  // answer is "C", which LocaleIdFor turns into 1033.
  const char* locale = std::setlocale(LC_MESSAGES, nullptr);
  sources.locale = locale ? locale : "";
  return sources;
}

void CClientInfo::CollectClientInfo(const ClientSources& sources) {
  today = DateText(sources.today);
  first_day = ReadRegString(kUpdaterRegKey, L"fday");
  // Written only while empty, so the day of the first run survives later runs; "fver" below works
  // the same way.
  if (first_day.empty()) {
    first_day = today;
    WriteReg(L"fday", first_day);
  }
  data_folder = GetAppDataFolder();
  first_version = ReadRegString(kUpdaterRegKey, L"fver");
  if (first_version.empty()) {
    first_version = kUpdaterVersion;
    WriteReg(L"fver", first_version);
  }
  const std::wstring setup = ReadRegString(kUpdaterRegKey, L"setup");
  channel = ReadRegString(kUpdaterRegKey, L"ch");
  // A stored channel wins over the installer's name, and that over the default. Whichever is
  // chosen is stored, so a later change of "setup" no longer alters the channel.
  if (channel.empty()) {
    channel = ChannelFromSetup(setup);
    if (channel.empty()) channel = kDefaultChannel;
    WriteReg(L"ch", channel);
  }
  setup_name = setup.empty() ? L"" : UrlEncode(WideToUtf8(setup));
  os_name = GetOSName(sources.version);
  WriteReg(L"os", os_name);
  uac = GetUacFlag(sources.version);
  locale_id = LocaleIdFor(sources.locale);
  // Needs os_name from above. The digest covers the 12 address digits followed directly by the OS
  // name, or the name alone without a PCI adapter, so a change of either gives the machine a new
  // id.
  machine_id =
      MD5String(WideToAnsi(GetMacAddress(sources.adapters, sources.sys_net_root) + os_name));
}

// A missing value and an empty one look the same to callers. Longer values are cut to 259
// characters.
std::wstring CClientInfo::ReadRegString(const std::wstring& key, const std::wstring& name) {
  auto value = os::RegReadString(os::RegRoot::kCurrentUser, key, name);
  if (!value) return L"";
  if (value->size() >= kMaxRegChars) value->resize(kMaxRegChars - 1);
  return *value;
}

// These strings are sent to the server and also go into machine_id and the report digest, so
// rewording one changes the ids of the machines it names. Versions not listed give an empty name.
std::wstring CClientInfo::GetOSName(const std::optional<OsVersionRecord>& version) {
  if (!version) return L"";
  const bool ws = version->workstation;
  switch (version->major) {
    case 4:
      return version->platform == OsVersionRecord::Platform::kWin9x ? L"Windows98" : L"WindowsNT";
    case 5:
      if (version->minor == 0) return L"Windows2000";
      if (version->minor == 1) return L"WindowsXP";
      if (version->minor == 2) return L"Windows2003";
      return L"";
    case 6:
      if (version->minor == 0) return L"Vista";
      if (version->minor == 1) return ws ? L"Windows7" : L"Windows2008";
      if (version->minor == 2) return ws ? L"Windows8" : L"Windows Server 2012";
      if (version->minor == 3) return ws ? L"Windows8" : L"Windows Server 2012 R2";
      return L"";
    case 10:
      return version->minor == 0 && ws ? L"Windows10" : L"";
    default:
      return L"";
  }
}

uint32_t CClientInfo::GetUacFlag(const std::optional<OsVersionRecord>& version) {
  // Versions up to 5 answer 0 without a registry read; from 6 on, a missing value counts as 0 too.
  if (!version || version->major <= 5) return 0;
  auto value = os::RegReadDword(os::RegRoot::kLocalMachine,
                                L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\",
                                L"EnableLUA");
  return value && *value == 1 ? 1 : 0;
}

std::wstring CClientInfo::GetMacAddress(const std::vector<os::NetAdapter>& adapters,
                                        const std::string& sys_net_root) {
  for (const auto& adapter : adapters) {
    if (!os::IsPciAdapter(adapter.name, sys_net_root)) continue;
    wchar_t text[16] = {};
    std::swprintf(text, std::size(text), L"%02X%02X%02X%02X%02X%02X", adapter.mac[0],
                  adapter.mac[1], adapter.mac[2], adapter.mac[3], adapter.mac[4], adapter.mac[5]);
    return text;
  }
  return L"";
}

// Stricter than QueryEscape: "-", "." and "_" are escaped as well, so "a_b.exe" becomes
// "a%5Fb%2Eexe". The 0x80 test keeps UTF-8 bytes escaped even where the locale would call them
// letters.
std::wstring CClientInfo::UrlEncode(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::wstring out;
  for (unsigned char c : bytes) {
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<wchar_t>(c);
    } else if (c == ' ' || (c >= '\t' && c <= '\r')) {
      out += L'+';
    } else {
      out += L'%';
      out += static_cast<wchar_t>(kHex[c >> 4]);
      out += static_cast<wchar_t>(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string CClientInfo::QueryEscape(const std::wstring& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : WideToUtf8(value)) {
    if ((std::isalnum(c) && c < 0x80) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::wstring CClientInfo::GetAppDataFolder() {
  const std::wstring base = os::AppDataDir();
  if (base.empty()) return L"";
  return base + L"/Kelmoria/";
}

std::wstring CClientInfo::GetField(const std::wstring& text, const std::wstring& start,
                                   const std::wstring& end) {
  size_t from = 0;
  if (!start.empty()) {
    const size_t at = text.find(start);
    if (at == std::wstring::npos) return L"";
    from = at + start.size();
  }
  const size_t to = text.find(end, from);
  if (to == std::wstring::npos) return L"";
  return text.substr(from, to - from);
}

std::wstring CClientInfo::InstallerFileName(const std::wstring& url) {
  // The query goes first, because a slash inside it would otherwise be taken for the last one of
  // the path.
  const std::wstring address = url.substr(0, url.find(L'?'));
  const size_t slash = address.rfind(L'/');
  return utils::SafeDownloadFileName(slash == std::wstring::npos ? L"" : address.substr(slash + 1));
}

bool CClientInfo::IsNewerVersion(const std::wstring& offered, const std::wstring& own) {
  std::vector<uint64_t> a;
  std::vector<uint64_t> b;
  if (!ParseVersion(offered, &a) || !ParseVersion(own, &b)) return false;
  const size_t n = std::max(a.size(), b.size());
  a.resize(n, 0);
  b.resize(n, 0);
  return a > b;
}

int CClientInfo::LocaleIdFor(const std::string& locale_name) {
  // The language and territory of the name ("zh_CN" of "zh_CN.UTF-8@x"), as Windows numbers
  // them; anything else counts as US English, the system default of an unset locale.
  struct Entry {
    const char* name;
    int id;
  };
  static constexpr Entry kTable[] = {
      {"zh_CN", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh_SG", 4100}, {"en_US", 1033},
      {"en_GB", 2057}, {"ja_JP", 1041}, {"ko_KR", 1042}, {"de_DE", 1031}, {"fr_FR", 1036},
  };
  // The match is exact on what remains, so "zh" without a territory falls through to 1033.
  const std::string head = locale_name.substr(0, locale_name.find_first_of(".@"));
  for (const auto& entry : kTable) {
    if (head == entry.name) return entry.id;
  }
  return 1033;
}

std::wstring CClientInfo::HttpGetText(const std::wstring& url) {
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return L"";
  std::string body;
  const std::string address = WideToUtf8(url);
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendCapped);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  utils::ApplyCurlTransferSettings(h, address, utils::CurlAnswer::kText);
  // In seconds, and set after the shared settings so that the configured value is the one that
  // holds.
  curl_easy_setopt(h, CURLOPT_TIMEOUT,
                   static_cast<long>(utils::GetConfigInt("update", "request_timeout", 30)));
  const CURLcode result = curl_easy_perform(h);
  // A reply cut at the cap is still the reply; anything else that failed is "error".
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && body.size() == kMaxReplyBytes)) {
    return L"error";
  }
  return AnsiToWide(body);
}

// Digests the raw values, not the escaped ones IdentityQuery sends, in this fixed order with the
// secret last. The secret itself is not a parameter of the request; any change to the names or
// order here changes every flag.
std::string CClientInfo::ReportFlag(const char* reg) const {
  std::string text = "mid=" + WideToAnsi(machine_id) + "&os=" + WideToAnsi(os_name) +
                     "&c=" + WideToAnsi(channel) + "&reg=" + reg + "&secret=";
  text += utils::GetConfigString("update", "stats_secret", "");
  return WideToUtf8(MD5String(text));
}

// setup_name goes in as it is: UrlEncode has already escaped it, and a second pass would turn each
// "%" into "%25".
std::string CClientInfo::IdentityQuery() const {
  return "mid=" + QueryEscape(machine_id) + "&os=" + QueryEscape(os_name) +
         "&c=" + QueryEscape(channel) + "&fn=" + WideToUtf8(setup_name);
}

std::string CClientInfo::StatsUrl(const char* reg, bool with_rday) const {
  std::string url = utils::GetConfigString("update", "stats_url", "") + "/stat.php?" +
                    IdentityQuery() + "&reg=" + reg + "&t=" + std::to_string(locale_id) +
                    "&version=" + QueryEscape(kUpdaterVersion) +
                    "&fver=" + QueryEscape(first_version) + "&fday=" + QueryEscape(first_day);
  if (with_rday) url += "&rday=" + QueryEscape(today);
  url += "&uac=" + std::to_string(uac) + "&flag=" + ReportFlag(reg);
  return url;
}

std::string CClientInfo::VersionUrl() const {
  return utils::GetConfigString("update", "version_url", "") + "/version.php?" + IdentityQuery() +
         "&t=" + std::to_string(locale_id) + "&version=" + QueryEscape(kUpdaterVersion) +
         "&fver=" + QueryEscape(first_version) + "&fday=" + QueryEscape(first_day) +
         "&rday=" + QueryEscape(today) + "&uac=" + std::to_string(uac);
}

void CClientInfo::ReportInstall(int install) {
  if (install == 1) {
    if (!ReadRegString(kUpdaterRegKey, L"install").empty()) return;  // once per user
    const std::string url = StatsUrl("install", false);
    // The mark is set before the request and the reply is ignored, so a report that fails is not
    // sent again.
    WriteReg(L"install", L"1");
    HttpGetText(Utf8ToWide(url));
    return;
  }
  HttpGetText(Utf8ToWide(StatsUrl("uninstall", false)));
}

int CClientInfo::CheckUpdate() {
  const std::string run_url = StatsUrl("run", true);
  // `today` is the day CollectClientInfo saw, not the clock now, so a process that runs past
  // midnight must collect again before a new check can start.
  if (ReadRegString(kUpdaterRegKey, L"rday") == today) return 0;  // the day's check is done
  // Stored before the requests: a check that fails is not repeated until the collected day
  // differs.
  WriteReg(L"rday", today);
  HttpGetText(Utf8ToWide(run_url));
  const std::wstring manifest = HttpGetText(Utf8ToWide(VersionUrl()));
  // A failed request needs no test of its own: "error" holds no "v=", so the version is empty and
  // IsNewerVersion refuses it.
  const std::wstring version = GetField(manifest, L"v=", kManifestEnd);
  if (!IsNewerVersion(version, kUpdaterVersion)) return 0;
  // The offer's fields are filled only from here on. After a return of 0 they can still hold an
  // earlier offer, so callers should read them only after 1.
  t1 = GetField(manifest, L"t1=", kManifestEnd);
  t2 = GetField(manifest, L"t2=", kManifestEnd);
  t3 = GetField(manifest, L"t3=", kManifestEnd);
  installer_url = GetField(manifest, L"u=", kManifestEnd);
  installer_size = GetField(manifest, L"sz=", kManifestEnd);
  const std::wstring temp = os::TempDir();
  if (temp.empty()) return 0;
  installer_path = temp + L"/" + InstallerFileName(installer_url);
  // A leftover file of the same name would make a kCreateNew download fail, and an old ".sig"
  // would belong to a different download.
  if (FileExists(installer_path)) DeleteFilePath(installer_path);
  DeleteFilePath(installer_path + L".sig");
  return 1;
}
