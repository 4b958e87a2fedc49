#include "e2e/artifacts.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/test_env.h"
#include "support/x_windows.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include "support/x_property.h"  // NOLINT(llvm-include-order)

namespace e2e {

namespace fs = std::filesystem;

namespace {

std::string Sanitised(const std::string& name) {
  std::string out;
  for (const char c : name)
    out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
  return out.empty() ? std::string("screen") : out;
}

bool IsSanitizerLog(const fs::path& file) {
  const std::string name = file.filename().string();
  for (const Sanitizer& sanitizer : kSanitizers) {
    if (name.rfind(std::string(sanitizer.tool) + ".", 0) == 0) return true;
  }
  return false;
}

// The run under a window manager keeps its own folder: both runs of a journey may go at once.
std::string RunName(const std::string& journey) {
  const char* suffix = std::getenv("KELM_E2E_ARTIFACTS_SUFFIX");
  return journey + (suffix != nullptr ? suffix : "");
}

// The top-level windows as the screen stacks them, lowest first: which window covered which
// (a box under its owner looks on the screenshot as if it never came).
void SaveWindowStack(Display* dpy, const fs::path& path) {
  std::ofstream out(path);
  for (const Window w : xtest::TopLevelWindows(dpy)) {
    const xtest::IgnoreXErrors quiet(dpy);
    const xtest::XRect r = xtest::Geometry(dpy, w);
    out << "0x" << std::hex << w << std::dec << " pid " << xtest::WindowPid(dpy, w) << " at " << r.x
        << "," << r.y << " " << r.w << "x" << r.h
        << (xtest::Viewable(dpy, w) ? " viewable" : " hidden") << " \"" << xtest::Title(dpy, w)
        << "\"\n";
  }
}

}  // namespace

Artifacts::Artifacts(const std::string& journey)
    : folder_(testenv::BinDir().parent_path() / "e2e-artifacts" / Sanitised(RunName(journey))) {
  std::error_code ec;
  fs::remove_all(folder_, ec);
  fs::create_directories(folder_);
}

std::string Artifacts::SanitizerOptions(const Sanitizer& sanitizer, const std::string& base) const {
  return base + (base.empty() ? "" : ":") + "log_path=" + (folder_ / sanitizer.tool).string();
}

fs::path Artifacts::SaveScreen(Display* dpy, const std::string& name) {
  fs::create_directories(folder_);
  fs::path path = folder_ / (Sanitised(name) + ".png");
  for (int n = 2; fs::exists(path); ++n) {
    path = folder_ / (Sanitised(name) + "-" + std::to_string(n) + ".png");
  }
  const xtest::Screenshot shot(dpy);
  if (shot.Valid()) shot.SavePng(path.string());
  fs::path stack = path;
  SaveWindowStack(dpy, stack.replace_extension(".txt"));
  return path;
}

std::vector<std::string> Artifacts::SanitizerReports() const {
  std::vector<std::string> reports;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    if (!IsSanitizerLog(entry.path())) continue;
    std::string text = testenv::ReadFile(entry.path());
    if (text.size() > 4000) text.resize(4000);
    reports.push_back(entry.path().string() + ":\n" + text);
  }
  return reports;
}

void Artifacts::RemoveIfEmpty() const {
  std::error_code ec;
  if (fs::is_empty(folder_, ec)) fs::remove(folder_, ec);
}

}  // namespace e2e
