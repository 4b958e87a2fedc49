// Output paths of conversions. Every page names its outputs here: the folder, the input's
// base name and the target's extension, made unique against the files on disk and against
// the outputs of conversions that started and have not ended yet, whose files are not
// written until their download ends.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

// Holds one output path taken until it is released or destroyed. Move-only.
class COutputNameLease {
 public:
  COutputNameLease() = default;
  ~COutputNameLease();
  COutputNameLease(COutputNameLease&& other) noexcept;
  COutputNameLease& operator=(COutputNameLease&& other) noexcept;
  COutputNameLease(const COutputNameLease&) = delete;
  COutputNameLease& operator=(const COutputNameLease&) = delete;

  // Empty when no path could be given.
  const std::wstring& GetPath() const { return path_; }
  bool IsEmpty() const { return path_.empty(); }
  // Gives the path back; a second call does nothing.
  void Release();

 private:
  friend COutputNameLease ReserveOutputPath(const std::wstring&, const std::wstring&,
                                            const std::wstring&);
  explicit COutputNameLease(std::wstring path) : path_(std::move(path)) {}

  std::wstring path_;
};

// folder + separator + base name + extension (".pdf", dot included), or the first of
// base name "(1)" to "(999)" whose path neither exists nor is held by a lease. The path is
// held until the lease goes, so the names given out by one start never meet. An empty lease
// when all are taken, when the folder is empty, or when the base name is empty, "." or ".."
// or holds a separator (a name must stay inside its folder). Any thread.
COutputNameLease ReserveOutputPath(const std::wstring& folder, const std::wstring& base_name,
                                   const std::wstring& extension);

// How many output paths are held, by every page together.
size_t GetReservedOutputCount();

// What a page shows when ReserveOutputPath gives nothing.
inline constexpr const wchar_t* kTextTooManySameNames = L"输出路径中同名文件过多，请更换输出路径";
