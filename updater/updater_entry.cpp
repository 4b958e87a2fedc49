/*
 * Collects the client record, then strips the "data=" marks from the command and takes the first
 * branch that matches: a report, or the update check that may call `show_update`.
 */
#include "updater/updater_entry.h"

namespace updater {
namespace {

constexpr wchar_t kDataPrefix[] = L"data=";

std::wstring RemoveAll(std::wstring text, const std::wstring& what) {
  // The search goes on from the cut, so a mark formed by joining stays: "dadata=ta=" becomes
  // "data=".
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at)) {
    text.erase(at, what.size());
  }
  return text;
}

}  // namespace

int RunKelmoriadata(const std::wstring& command, const ClientSources& sources,
                    const ShowUpdate& show_update) {
  CClientInfo info;
  info.CollectClientInfo(sources);
  if (command.rfind(kDataPrefix, 0) != 0) return 0;
  const std::wstring rest = RemoveAll(command, kDataPrefix);
  if (rest.rfind(L"install", 0) == 0) {
    info.ReportInstall(1);
  } else if (rest.rfind(L"uninstall", 0) == 0) {
    info.ReportInstall(0);
  } else if (rest.find(L"run") != std::wstring::npos) {
    if (info.CheckUpdate() == 1 && show_update) show_update(info);
  }
  return 0;
}

}  // namespace updater
