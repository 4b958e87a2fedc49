// One PDF-to-Word conversion in a process of its own, for bench_pdf2word to time and weigh:
// the converter is loaded from bin/libKelmPdf2Word.so as the local conversion library loads it
// when its first job starts, so the start-up it pays is the library's and not the benchmark's
// (whose sample makers bring their own libraries).
//
//   bench_pdf2word_op SOURCE TARGET     convert every page of SOURCE into TARGET
//
// With KELM_BENCH_CPU_FILE set, the CPU time of the conversion alone (after loading the
// library) and the process's peak resident memory (KiB) go to that file. Without arguments it only
// says how to call it, so running every benchmark in turn skips it.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/conversion_figures.h"
#include "components/pdf2word/component_export.h"

namespace {

namespace fs = std::filesystem;

// The converter's factory from bin/libKelmPdf2Word.so, which stays loaded until the process
// ends, as in the program; null when it cannot be loaded.
Pdf2WordFactory LoadFactory() {
  const fs::path library =
      fs::canonical("/proc/self/exe").parent_path() / "../bin/libKelmPdf2Word.so";
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "bench_pdf2word_op: %s\n", dlerror());
    return nullptr;
  }
  return reinterpret_cast<Pdf2WordFactory>(dlsym(handle, kPdf2WordFactoryName));
}

bool Convert(Pdf2WordFactory factory, const fs::path& source, const fs::path& target) {
  std::unique_ptr<pdf2word::IPdf2WordConverter> converter(factory(pdf2word::kProgId));
  return converter != nullptr &&
         converter->Convert(source.wstring(), target.wstring(), pdf2word::kMissingPassword, 1, 0) ==
             pdf2word::P2W_S_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("bench_pdf2word_op: one conversion for bench_pdf2word (see its source)\n");
    return 0;
  }
  const Pdf2WordFactory factory = LoadFactory();
  if (factory == nullptr) return 1;
  // The conversion alone: the library's loading is paid once by a program that runs on.
  const double before = bench::CpuSeconds();
  const bool ok = Convert(factory, argv[1], argv[2]);
  bench::WriteConversionFigures(bench::CpuSeconds() - before);
  return ok ? 0 : 1;
}
