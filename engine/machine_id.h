// The machine id the pay service knows a computer by: the MD5 of the first PCI network
// adapter's MAC address followed by the system name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct NetAdapter {
  std::string name;
  std::array<uint8_t, 6> mac{};
};

// The system's adapters with a hardware address, in the order the system lists them; empty
// when the list cannot be read or holds more adapters than the id looks at (16).
std::vector<NetAdapter> ListNetAdapters();
// Whether the adapter sits on the PCI bus (its device's subsystem is "pci").
bool IsPciAdapter(const std::string& name, const std::string& sys_net_root = "/sys/class/net");
// The system name the local converter recorded, "Windows7" when none.
std::string GetOsName();
// 32 lowercase hex digits from the adapters as listed: the first PCI adapter's MAC in 12
// uppercase hex digits (none: empty) followed by the system name.
std::string MakeMachineId(const std::vector<NetAdapter>& adapters, const std::string& os_name,
                          const std::string& sys_net_root = "/sys/class/net");
// The machine id of this computer, worked out once per process.
std::string GetMachineId();
