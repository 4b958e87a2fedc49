// Output paths of conversions. Every page names its outputs here: the folder, the input's
// base name and the target's extension, made unique against the files on disk and against
// the outputs of conversions that started and have not ended yet, whose files are not
// written until their download ends.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

struct OutputName;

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
  friend COutputNameLease ReserveOutputPath(const std::wstring&, const OutputName&,
                                            const std::wstring&);
  explicit COutputNameLease(std::wstring path) : path_(std::move(path)) {}

  std::wstring path_;
};

// An output's name in its parts. Only the stem, the input's own name, gives way when the
// whole name would be longer than a file name may be.
struct OutputName {
  std::wstring prefix;  // "P1-P10_" of a split piece
  std::wstring stem;
  std::wstring suffix;  // "_加密"
};

// folder + separator + name + extension (".pdf", dot included), or the first of name "(1)"
// to "(999)" whose path neither exists nor is held by a lease; the stem is shortened between
// two characters as far as each candidate needs to fit kMaxFileNameBytes. The path is held
// until the lease goes, so the names given out by one start never meet. An empty lease when
// all are taken, when the folder is empty, or when the name is empty, "." or ".." or holds a
// separator (a name must stay inside its folder). Any thread.
COutputNameLease ReserveOutputPath(const std::wstring& folder, const OutputName& name,
                                   const std::wstring& extension);
// The same for a name that is all stem.
COutputNameLease ReserveOutputPath(const std::wstring& folder, const std::wstring& base_name,
                                   const std::wstring& extension);

// How many output paths are held, by every page together.
size_t GetReservedOutputCount();

// What a page shows when ReserveOutputPath gives nothing.
inline constexpr const wchar_t* kTextTooManySameNames = L"输出路径中同名文件过多，请更换输出路径";
