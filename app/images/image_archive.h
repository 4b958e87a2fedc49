// The pictures of an image page packed for one upload: "<stem>.zip" in a folder of its own
// inside the program's private temporary folder, so two pages with the same first picture
// never share it. The archive and its folder go with the object.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CImageArchive {
 public:
  // The pictures the image pages take, as an open-dialog filter.
  static constexpr const wchar_t* kPictureFilter = L"*.jpg;*.jpeg;*.png;";

  // Packs `pictures` in list order under "<stem>_<i>.<ext>" (i from 1), the stem being the
  // first picture's name without its extension. Null when the list is empty or anything
  // fails; a failed archive leaves nothing behind.
  static std::unique_ptr<CImageArchive> Build(const std::vector<std::wstring>& pictures);

  ~CImageArchive();
  CImageArchive(const CImageArchive&) = delete;
  CImageArchive& operator=(const CImageArchive&) = delete;

  const std::wstring& GetPath() const { return path_; }
  const std::wstring& GetStem() const { return stem_; }

 private:
  CImageArchive(std::wstring folder, std::wstring path, std::wstring stem);

  std::wstring folder_;
  std::wstring path_;
  std::wstring stem_;
};
