/*
 * Looks up the recorded system name and the adapters, then hashes the chosen MAC and the name into
 * an id kept in a function-local static.
 */
#include "engine/machine_id.h"

#include <cstdio>

#include "core/cipher.h"
#include "core/text_util.h"
#include "platform/registry.h"

namespace {

std::string MacText(const std::array<uint8_t, 6>& mac) {
  std::string text;
  // Two digits and the terminating zero; a byte of 10 gives "0A".
  char byte[3] = {};
  for (uint8_t b : mac) {
    std::snprintf(byte, sizeof(byte), "%02X", b);
    text += byte;
  }
  return text;
}

}  // namespace

std::string GetOsName() {
  auto value = os::RegReadString(os::RegRoot::kCurrentUser, L"SOFTWARE\\KelmPdfToWord", L"os");
  if (!value || value->empty()) return "Windows7";
  return WideToAnsi(*value);
}

std::string MakeMachineId(const std::vector<os::NetAdapter>& adapters, const std::string& os_name,
                          const std::string& sys_net_root) {
  std::string text;
  for (const auto& adapter : adapters) {
    if (os::IsPciAdapter(adapter.name, sys_net_root)) {
      text = MacText(adapter.mac);
      // The first match ends the search, so the order of the list decides the id.
      break;
    }
  }
  text += os_name;
  return Md5Hex(text);
}

std::string GetMachineId() {
  static const std::string id = MakeMachineId(os::ListNetAdapters(), GetOsName());
  return id;
}
