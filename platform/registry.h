// The registry (HKCU, HKLM) as files: one key file per key path, written atomically. The
// user's keys live under $XDG_CONFIG_HOME/kelmoria/registry/HKCU/ in folders of mode 0700,
// files 0600. HKLM is the machine's store, /etc/kelmoria/registry/HKLM/ (or the folder
// $KELMORIA_MACHINE_REGISTRY names), read-only to the programs; tests seed it with
// SeedMachineValue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace os {

enum class RegRoot { kCurrentUser, kLocalMachine };

// Windows error codes the calls return.
inline constexpr long kRegSuccess = 0;            // ERROR_SUCCESS
inline constexpr long kRegNotFound = 2;           // ERROR_FILE_NOT_FOUND
inline constexpr long kRegAccessDenied = 5;       // ERROR_ACCESS_DENIED
inline constexpr long kRegInvalidParameter = 87;  // ERROR_INVALID_PARAMETER
inline constexpr long kRegWriteFault = 29;        // ERROR_WRITE_FAULT

// `key` is a path such as L"Software\\Kelmoria" ("\\" or "/" separate; case-insensitive
// like Windows: stored lower-cased). `name` is the value name; L"" is the default value.
std::optional<std::wstring> RegReadString(RegRoot root, const std::wstring& key,
                                          const std::wstring& name);
std::optional<uint32_t> RegReadDword(RegRoot root, const std::wstring& key,
                                     const std::wstring& name);
long RegWriteString(RegRoot root, const std::wstring& key, const std::wstring& name,
                    const std::wstring& value);
long RegWriteDword(RegRoot root, const std::wstring& key, const std::wstring& name, uint32_t value);
long RegDeleteValue(RegRoot root, const std::wstring& key, const std::wstring& name);
bool RegKeyExists(RegRoot root, const std::wstring& key);

// Tests only: writes a machine-wide value, which the programs can only read.
long SeedMachineValue(const std::wstring& key, const std::wstring& name, const std::wstring& value);
long SeedMachineDword(const std::wstring& key, const std::wstring& name, uint32_t value);

}  // namespace os
