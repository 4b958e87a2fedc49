// The library search paths the build writes into its programs and libraries: those of bin/
// (what ships) name their own folder and nothing else, and no program of the build names an
// empty or relative folder, which the loader would take from wherever the program is started.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// The entries of DT_RUNPATH and DT_RPATH of a 64-bit ELF file; nullopt when the file is not
// one (scripts, images, settings).
std::optional<std::vector<std::string>> SearchPathEntries(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const auto read = [&](std::size_t offset, auto* out) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out), sizeof *out));
  };
  Elf64_Ehdr eh{};
  if (!read(0, &eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || (eh.e_type != ET_EXEC && eh.e_type != ET_DYN)) {
    return std::nullopt;
  }
  std::vector<Elf64_Phdr> loads;
  Elf64_Phdr dynamic{};
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph{};
    if (!read(eh.e_phoff + std::size_t{i} * eh.e_phentsize, &ph)) break;
    if (ph.p_type == PT_LOAD) loads.push_back(ph);
    if (ph.p_type == PT_DYNAMIC) dynamic = ph;
  }
  std::vector<std::string> entries;
  if (dynamic.p_filesz == 0) return entries;  // linked statically
  // The string table is named by its address: the loaded segment holding it gives its offset.
  const auto offset_of = [&](Elf64_Addr addr) -> std::optional<std::size_t> {
    for (const Elf64_Phdr& ph : loads) {
      if (addr >= ph.p_vaddr && addr < ph.p_vaddr + ph.p_filesz) {
        return ph.p_offset + (addr - ph.p_vaddr);
      }
    }
    return std::nullopt;
  };
  std::vector<Elf64_Dyn> dyns;
  for (std::size_t at = dynamic.p_offset; at < dynamic.p_offset + dynamic.p_filesz;
       at += sizeof(Elf64_Dyn)) {
    Elf64_Dyn d{};
    if (!read(at, &d) || d.d_tag == DT_NULL) break;
    dyns.push_back(d);
  }
  std::optional<std::size_t> strtab;
  for (const Elf64_Dyn& d : dyns) {
    if (d.d_tag == DT_STRTAB) strtab = offset_of(d.d_un.d_ptr);
  }
  for (const Elf64_Dyn& d : dyns) {
    if (d.d_tag != DT_RUNPATH && d.d_tag != DT_RPATH) continue;
    std::string text;
    in.clear();
    if (strtab) in.seekg(static_cast<std::streamoff>(*strtab + d.d_un.d_val));
    if (!strtab || !std::getline(in, text, '\0')) {
      ADD_FAILURE() << file << ": a search path outside the file";
      continue;
    }
    std::size_t start = 0;
    for (;;) {
      const std::size_t colon = text.find(':', start);
      entries.push_back(text.substr(start, colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  return entries;
}

// The programs and libraries in `dir` (and its subfolders when `deep`).
std::vector<fs::path> ElfFilesIn(const fs::path& dir, bool deep) {
  std::vector<fs::path> out;
  const auto consider = [&](const fs::directory_entry& e) {
    if (e.is_regular_file() && !e.is_symlink() && SearchPathEntries(e.path())) {
      out.push_back(e.path());
    }
  };
  if (deep) {
    for (const auto& e : fs::recursive_directory_iterator(dir)) consider(e);
  } else {
    for (const auto& e : fs::directory_iterator(dir)) consider(e);
  }
  return out;
}

TEST(SearchPathTest, ShippedProgramsAndLibrariesNameOnlyTheirOwnFolder) {
  const std::vector<fs::path> files = ElfFilesIn(testenv::BinDir(), true);
  for (const char* name : {"Kelmoria", "Kelmoriadata", "Kelmpdftools", "libAccount.so",
                           "libTravinex.so", "libKelmPdf2Word.so", "libkelm_core.so"}) {
    EXPECT_NE(std::find(files.begin(), files.end(), testenv::BinDir() / name), files.end())
        << name << " was not built";
  }
  for (const fs::path& file : files) {
    const std::vector<std::string> entries = *SearchPathEntries(file);
    EXPECT_TRUE(entries.empty() || entries == std::vector<std::string>{"$ORIGIN"})
        << file << ": " << testing::PrintToString(entries);
  }
}

TEST(SearchPathTest, NoProgramOfTheBuildNamesAnEmptyOrRelativeFolder) {
  const fs::path build = testenv::BinDir().parent_path();
  std::size_t checked = 0;
  for (const char* dir : {"bin", "tests", "fuzz", "bench"}) {
    if (!fs::is_directory(build / dir)) continue;
    for (const fs::path& file : ElfFilesIn(build / dir, dir == std::string("bin"))) {
      ++checked;
      const std::vector<std::string> entries = *SearchPathEntries(file);
      for (const std::string& entry : entries) {
        // "$ORIGIN" is the file's own folder; anything else must be a full path.
        const bool anchored = entry == "$ORIGIN" || entry.starts_with("$ORIGIN/") ||
                              (entry.starts_with("/") && entry.find("$") == std::string::npos);
        EXPECT_TRUE(anchored) << file << ": entry \"" << entry << "\"";
      }
    }
  }
  EXPECT_GT(checked, 10u);
}

}  // namespace
