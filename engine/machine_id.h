// The machine id the pay service knows a computer by: the MD5 of the first PCI network
// adapter's MAC address followed by the system name.
#pragma once

#include <string>
#include <vector>

#include "platform/net_adapters.h"

// The system name the local converter recorded, "Windows7" when none.
std::string GetOsName();
// 32 lowercase hex digits from the adapters as listed: the first PCI adapter's MAC in 12
// uppercase hex digits (none: empty) followed by the system name.
std::string MakeMachineId(const std::vector<os::NetAdapter>& adapters, const std::string& os_name,
                          const std::string& sys_net_root = "/sys/class/net");
// The machine id of this computer, worked out once per process.
std::string GetMachineId();
