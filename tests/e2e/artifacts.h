// What a journey leaves for a look after a failure: <build>/e2e-artifacts/<journey>/ holds the
// screen (PNG) and the stacking of its windows (text) per failing step and the sanitizer logs of
// our programs. A journey that passed leaves no folder.
#pragma once

#include <X11/Xlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// The sanitizers whose reports our programs may write: a log name's prefix and the variable of
// its options.
struct Sanitizer {
  const char* tool;
  const char* options_variable;
};
inline constexpr Sanitizer kSanitizers[] = {
    {"asan", "ASAN_OPTIONS"}, {"ubsan", "UBSAN_OPTIONS"}, {"tsan", "TSAN_OPTIONS"}};

class Artifacts {
 public:
  // The folder of `journey` under the build tree, emptied of an earlier run's files.
  explicit Artifacts(const std::string& journey);

  const std::filesystem::path& folder() const { return folder_; }
  // The options of a sanitizer for our programs: `base` with their logs in the folder, as
  // <tool>.<pid>.
  std::string SanitizerOptions(const Sanitizer& sanitizer, const std::string& base) const;
  // Saves the whole screen as <name>.png (a name is used once; later saves add a number) and
  // the top-level windows, lowest first, as <name>.txt.
  std::filesystem::path SaveScreen(Display* dpy, const std::string& name);
  // The sanitizer reports our programs wrote, as "file: text".
  std::vector<std::string> SanitizerReports() const;
  // Removes the folder when nothing is in it.
  void RemoveIfEmpty() const;

 private:
  std::filesystem::path folder_;
};

}  // namespace e2e
