#include "engine/machine_id.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/cipher.h"
#include "core/text_util.h"
#include "platform/registry.h"

namespace {

constexpr size_t kMaxAdapters = 16;

struct IfAddrsDeleter {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

std::string MacText(const std::array<uint8_t, 6>& mac) {
  std::string text;
  char byte[3] = {};
  for (uint8_t b : mac) {
    std::snprintf(byte, sizeof(byte), "%02X", b);
    text += byte;
  }
  return text;
}

}  // namespace

std::vector<NetAdapter> ListNetAdapters() {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return {};
  std::unique_ptr<ifaddrs, IfAddrsDeleter> list(raw);
  std::vector<NetAdapter> adapters;
  for (const ifaddrs* entry = raw; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_name) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6) continue;
    NetAdapter adapter;
    adapter.name = entry->ifa_name;
    for (size_t i = 0; i < adapter.mac.size(); ++i) adapter.mac[i] = link->sll_addr[i];
    adapters.push_back(std::move(adapter));
  }
  if (adapters.size() > kMaxAdapters) adapters.clear();
  return adapters;
}

bool IsPciAdapter(const std::string& name, const std::string& sys_net_root) {
  // Interface names never hold a separator; anything else is not an adapter of ours.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return false;
  }
  std::error_code ec;
  const auto subsystem = std::filesystem::read_symlink(
      std::filesystem::path(sys_net_root) / name / "device" / "subsystem", ec);
  return !ec && subsystem.filename() == "pci";
}

std::string GetOsName() {
  auto value = os::RegReadString(os::RegRoot::kCurrentUser, L"SOFTWARE\\KelmPdfToWord", L"os");
  if (!value || value->empty()) return "Windows7";
  return WideToAnsi(*value);
}

std::string MakeMachineId(const std::vector<NetAdapter>& adapters, const std::string& os_name,
                          const std::string& sys_net_root) {
  std::string text;
  for (const auto& adapter : adapters) {
    if (IsPciAdapter(adapter.name, sys_net_root)) {
      text = MacText(adapter.mac);
      break;
    }
  }
  text += os_name;
  return Md5Hex(text);
}

std::string GetMachineId() {
  static const std::string id = MakeMachineId(ListNetAdapters(), GetOsName());
  return id;
}
