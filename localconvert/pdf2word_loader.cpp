#include "localconvert/pdf2word_loader.h"

#include <memory>
#include <mutex>

#include "components/pdf2word/component_export.h"
#include "platform/own_library.h"

namespace travinex {
namespace {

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
    factory_ = reinterpret_cast<Pdf2WordFactory>(
        os::OpenOwnLibrarySymbol(kPdf2WordLibrary, kPdf2WordFactoryName, "PDF to Word"));
  }

  std::once_flag loaded_;
  Pdf2WordFactory factory_ = nullptr;
};

}  // namespace

std::unique_ptr<pdf2word::IPdf2WordConverter> CreatePdf2WordComponent(const std::wstring& prog_id) {
  const Pdf2WordFactory factory = Pdf2WordLibrary::Instance().Factory();
  if (factory == nullptr) return nullptr;
  return std::unique_ptr<pdf2word::IPdf2WordConverter>(factory(prog_id.c_str()));
}

}  // namespace travinex
