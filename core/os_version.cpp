/*
 * Answers every version question from one fixed record, 10.0: 10 x 256 is 0xA00, above 0x600, so
 * the check without arguments always holds.
 */
#include "core/os_version.h"

OsVersionInfo GetOsVersion() { return OsVersionInfo{10, 0, 19045}; }

bool IsLaterThanVista(const OsVersionInfo& version) {
  return version.major * 256 + version.minor > 0x600;
}

bool IsLaterThanVista() { return IsLaterThanVista(GetOsVersion()); }
