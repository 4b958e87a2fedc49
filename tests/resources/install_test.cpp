// The installed tree: `cmake --install` of this build into a fresh prefix holds everything the
// programs load from their own folder, the icons a desktop asks for and a valid desktop entry,
// and no installed file reaches back into the build tree.
#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// The output of a shell command and its exit status.
struct Output {
  std::string text;
  int status = -1;
};

Output RunCommand(const std::string& command) {
  Output out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.text.append(buffer.data(), n);
  out.status = pclose(pipe);
  return out;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool IsElf(const fs::path& file) {
  FILE* f = fopen(file.c_str(), "rb");
  if (f == nullptr) return false;
  std::array<char, 4> magic{};
  const bool elf = fread(magic.data(), 1, 4, f) == 4 && magic[0] == 0x7F && magic[1] == 'E' &&
                   magic[2] == 'L' && magic[3] == 'F';
  fclose(f);
  return elf;
}

class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new fs::path(testenv::MakeDir("prefix"));
    install_ = new Output(
        RunCommand("cmake --install " + Quoted(KELM_BUILD_DIR) + " --prefix " + Quoted(*prefix_)));
  }
  static void TearDownTestSuite() {
    delete install_;
    delete prefix_;
  }
  void SetUp() override { ASSERT_EQ(install_->status, 0) << install_->text; }

  static fs::path Program() { return *prefix_ / "lib/kelmoria"; }

  static inline fs::path* prefix_ = nullptr;
  static inline Output* install_ = nullptr;
};

TEST_F(InstallTest, TheProgramFolderHoldsWhatTheProgramsLoadFromIt) {
  for (const char* file :
       {"Kelmoria", "Kelmoriadata", "Kelmpdftools", "libTravinex.so", "libKelmPdf2Word.so",
        "libAccount.so", "webext/libkelmwebext.so", "kelmoria.ini"}) {
    EXPECT_TRUE(fs::is_regular_file(Program() / file)) << file;
  }
  EXPECT_TRUE(fs::exists(*prefix_ / "bin/kelmoria"));
}

// Every program and library finds each library it needs, and none in the build tree: the
// installed copies look only beside themselves.
TEST_F(InstallTest, InstalledBinariesResolveTheirLibrariesBesideThemselves) {
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Program())) {
    if (!entry.is_regular_file() || !IsElf(entry.path())) continue;
    ++checked;
    const Output ldd = RunCommand("ldd " + Quoted(entry.path()));
    EXPECT_EQ(ldd.text.find("not found"), std::string::npos) << entry.path() << "\n" << ldd.text;
    EXPECT_EQ(ldd.text.find(KELM_BUILD_DIR), std::string::npos) << entry.path() << "\n" << ldd.text;
    const Output dynamic = RunCommand("readelf -d " + Quoted(entry.path()));
    for (const char* tag : {"(RUNPATH)", "(RPATH)"}) {
      const size_t at = dynamic.text.find(tag);
      if (at == std::string::npos) continue;
      const std::string line = dynamic.text.substr(at, dynamic.text.find('\n', at) - at);
      EXPECT_NE(line.find("[$ORIGIN]"), std::string::npos) << entry.path() << ": " << line;
    }
  }
  EXPECT_GE(checked, 6);
}

// The sizes the hicolor theme lists, each drawn at its own size.
TEST_F(InstallTest, TheIconComesInEverySizeTheThemeLists) {
  for (const int size : {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const fs::path png = *prefix_ / "share/icons/hicolor" / name / "apps/kelmoria.png";
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    EXPECT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << png;
    EXPECT_EQ(cairo_image_surface_get_width(image), size) << png;
    EXPECT_EQ(cairo_image_surface_get_height(image), size) << png;
    cairo_surface_destroy(image);
  }
  EXPECT_TRUE(fs::is_regular_file(*prefix_ / "share/icons/hicolor/scalable/apps/kelmoria.svg"));
}

TEST_F(InstallTest, TheInstalledDesktopEntryValidates) {
  const fs::path entry = *prefix_ / "share/applications/kelmoria.desktop";
  ASSERT_TRUE(fs::is_regular_file(entry));
  const Output check = RunCommand("desktop-file-validate " + Quoted(entry));
  EXPECT_EQ(check.status, 0) << check.text;
  EXPECT_EQ(check.text, "") << check.text;
}

}  // namespace
