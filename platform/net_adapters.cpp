/*
 * Collects Ethernet adapters from the packet-level entries of getifaddrs and tests an adapter's
 * bus by the sysfs link of its device.
 */
#include "platform/net_adapters.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <filesystem>
#include <memory>

namespace os {
namespace {

constexpr size_t kMaxAdapters = 16;

struct IfAddrsDeleter {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

}  // namespace

std::vector<NetAdapter> ListNetAdapters() {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return {};
  std::unique_ptr<ifaddrs, IfAddrsDeleter> list(raw);
  std::vector<NetAdapter> adapters;
  for (const ifaddrs* entry = raw; entry; entry = entry->ifa_next) {
    // An interface appears once per address, and the AF_PACKET entry is the one with the hardware
    // address. An entry may have no address at all, hence the null test.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_name) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    // This leaves out the loopback interface, which has a hardware type of its own.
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
  // The link is read, not followed: a target ending in "bus/pci" gives the file name "pci". A
  // virtual interface without a device makes the read fail, which counts as not PCI.
  const auto subsystem = std::filesystem::read_symlink(
      std::filesystem::path(sys_net_root) / name / "device" / "subsystem", ec);
  return !ec && subsystem.filename() == "pci";
}

}  // namespace os
