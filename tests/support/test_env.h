// Test helpers shared by every test binary: the private folders a test binary runs in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testenv {

// The fresh folder this test binary owns; XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR,
// TMPDIR and KELMORIA_CONFIG all point inside it. Removed when the binary ends.
const std::filesystem::path& Root();

// A new empty folder inside Root(), named after `hint`.
std::filesystem::path MakeDir(const std::string& hint);

// The folder of the built programs and shared libraries (bin/ of the build tree).
std::filesystem::path BinDir();

// The repository's top folder.
std::filesystem::path SourceDir();

// Writes `bytes` to `path`, creating parent folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// A file of `size` bytes that holds `head` at its start and `tail` at its end, and a hole
// (zeros taking no disk space) between them.
void MakeSparseFile(const std::filesystem::path& path, const std::string& head, uint64_t size,
                    const std::string& tail);

// The bytes the calling thread has read through system calls so far (what the kernel counts
// as its "rchar"): shows whether a call read a whole file or only some of it.
uint64_t ThreadBytesRead();
// The same for the whole process, the child processes it has waited for included.
uint64_t ProcessBytesRead();

// Whether the tests that need an X display run: only in their entries under Xvfb, which set
// KELM_RUN_GTK. There a display that is missing or cannot be reached fails the test that opens
// it; a plain run of the binary by hand skips them.
bool DisplayTestsRun();

// What a shell command prints on its standard output (for reading outputs back with
// command-line tools); empty when it cannot run.
std::string CommandOutput(const std::string& command);

}  // namespace testenv
