// Manifests are outside input: reading one must never fail, and the installer's file name
// drawn from it must stay a plain name inside the temporary folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text_util.h"
#include "updater/client_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring manifest = Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  const std::wstring version = CClientInfo::GetField(manifest, L"v=", L"**");
  CClientInfo::IsNewerVersion(version, kUpdaterVersion);
  const std::wstring url = CClientInfo::GetField(manifest, L"u=", L"**");
  const std::wstring name = CClientInfo::InstallerFileName(url);
  if (name.empty() || name.find(L'/') != std::wstring::npos || name == L"." || name == L"..") {
    std::abort();
  }
  return 0;
}
