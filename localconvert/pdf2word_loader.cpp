#include "localconvert/pdf2word_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "components/pdf2word/component_export.h"

namespace travinex {
namespace {

// The loaded converter library; closed when the holder goes.
class LibraryHandle {
 public:
  LibraryHandle() = default;
  explicit LibraryHandle(void* handle) : handle_(handle) {}
  ~LibraryHandle() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;

  void* get() const { return handle_; }

 private:
  void* handle_ = nullptr;
};

class Pdf2WordLibrary {
 public:
  // Never destroyed: a conversion still running when the process exits keeps calling into
  // the library, which must stay mapped under it.
  static Pdf2WordLibrary& Instance() {
    static Pdf2WordLibrary* const library = std::make_unique<Pdf2WordLibrary>().release();
    return *library;
  }

  // The factory, loading the library on the first call; null when it cannot be loaded. A
  // failed load is not retried: the installation does not change while the process runs.
  Pdf2WordFactory Factory() {
    std::call_once(loaded_, [this] { Load(); });
    return factory_;
  }

 private:
  void Load() {
    // By name: the dynamic loader looks in the search path of the object that asks, which is
    // this library's own folder.
    void* handle = dlopen(kPdf2WordLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      std::fprintf(stderr, "PDF to Word is unavailable: %s\n",
                   reason != nullptr ? reason : kPdf2WordLibrary);
      return;
    }
    handle_ = std::make_unique<LibraryHandle>(handle);
    factory_ = reinterpret_cast<Pdf2WordFactory>(dlsym(handle, kPdf2WordFactoryName));
    if (factory_ == nullptr) {
      std::fprintf(stderr, "PDF to Word is unavailable: %s has no %s\n", kPdf2WordLibrary,
                   kPdf2WordFactoryName);
    }
  }

  std::once_flag loaded_;
  std::unique_ptr<LibraryHandle> handle_;
  Pdf2WordFactory factory_ = nullptr;
};

}  // namespace

std::unique_ptr<pdf2word::IPdf2WordConverter> CreatePdf2WordComponent(const std::wstring& prog_id) {
  const Pdf2WordFactory factory = Pdf2WordLibrary::Instance().Factory();
  if (factory == nullptr) return nullptr;
  return std::unique_ptr<pdf2word::IPdf2WordConverter>(factory(prog_id.c_str()));
}

}  // namespace travinex
