#include "app/images/image_archive.h"

#include <unistd.h>

#include <cstdlib>

#include "components/zip/zip_writer.h"
#include "core/file_util.h"
#include "core/path_util.h"
#include "platform/text_codec.h"

namespace {

// A new folder of a unique name in the private temporary folder; empty when none.
std::wstring MakeUniqueFolder() {
  const std::wstring temp = GetTempDirectory();
  if (temp.empty()) return {};
  std::string pattern = os::WideToUtf8(temp) + "~kmrzip.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  std::wstring folder = os::Utf8ToWide(pattern);
  AppendBackslash(folder);
  return folder;
}

}  // namespace

CImageArchive::CImageArchive(std::wstring folder, std::wstring path, std::wstring stem)
    : folder_(std::move(folder)), path_(std::move(path)), stem_(std::move(stem)) {}

CImageArchive::~CImageArchive() {
  DeleteFilePath(path_);
  std::wstring folder = folder_;
  if (!folder.empty() && folder.back() == L'/') folder.pop_back();
  rmdir(os::WideToUtf8(folder).c_str());
}

std::unique_ptr<CImageArchive> CImageArchive::Build(const std::vector<std::wstring>& pictures) {
  if (pictures.empty()) return nullptr;
  const std::wstring stem = GetFileName(pictures.front(), true);
  if (stem.empty()) return nullptr;
  const std::wstring folder = MakeUniqueFolder();
  if (folder.empty()) return nullptr;
  std::unique_ptr<CImageArchive> archive(new CImageArchive(folder, folder + stem + L".zip", stem));
  kelmzip::ZipWriter writer;
  bool ok = writer.Create(archive->path_);
  for (size_t i = 0; ok && i < pictures.size(); ++i) {
    const std::wstring entry =
        stem + L"_" + std::to_wstring(i + 1) + L"." + GetFileExtension(pictures[i]);
    ok = writer.AddFile(pictures[i], entry);
  }
  ok = writer.Close() && ok;
  if (!ok) return nullptr;  // the destructor removes what was written
  return archive;
}
