// The machine's network adapters (getifaddrs) and whether one sits on the PCI bus
// (/sys/class/net/<name>/device), as the machine ids of the programs need them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

struct NetAdapter {
  std::string name;
  std::array<uint8_t, 6> mac{};
};

// The system's adapters with a hardware address, in the order the system lists them; empty
// when the list cannot be read or holds more adapters than the ids look at (16).
std::vector<NetAdapter> ListNetAdapters();
// Whether the adapter sits on the PCI bus (its device's subsystem is "pci"). `sys_net_root`
// stands for /sys/class/net (tests give a folder of their own).
bool IsPciAdapter(const std::string& name, const std::string& sys_net_root = "/sys/class/net");

}  // namespace os
