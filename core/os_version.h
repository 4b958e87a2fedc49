// The operating-system version the program asks about. This port answers a fixed record
// that is later than Vista, since every Linux desktop offers what the later branch needs.
#pragma once

#include <cstdint>

struct OsVersionInfo {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
};

OsVersionInfo GetOsVersion();
// (major x 256 + minor) above 0x600: Windows 7 (6.1) and later count, Vista (6.0) does not.
bool IsLaterThanVista(const OsVersionInfo& version);
bool IsLaterThanVista();
