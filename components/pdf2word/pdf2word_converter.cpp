#include "components/pdf2word/pdf2word_converter.h"

#include <glib-object.h>
#include <poppler.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <new>

#include "components/pdf2word/doc_writer.h"
#include "components/pdf2word/docx_writer.h"
#include "components/pdf2word/page_analyzer.h"
#include "components/pdf2word/page_content.h"
#include "components/pdf2word/pdf_document.h"
#include "components/pdf2word/rtf_writer.h"
#include "components/pdf2word/table_finder.h"
#include "components/pdf2word/text_probe.h"
#include "platform/own_temporaries.h"
#include "platform/write_failure.h"

namespace pdf2word {
namespace {

enum class Format { kNone, kDocx, kRtf, kDoc };

Format FormatOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return Format::kNone;
  }
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".docx") {
    return Format::kDocx;
  }
  if (ext == ".rtf") {
    return Format::kRtf;
  }
  if (ext == ".doc") {
    return Format::kDoc;
  }
  return Format::kNone;
}

// wchar_t is UTF-32 here; an invalid code point gives an empty text, which then fails to
// open as a path.
std::string ToUtf8(const std::wstring& wide) {
  static_assert(sizeof(wchar_t) == sizeof(gunichar));
  gchar* utf8 = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(wide.c_str()),
                               static_cast<glong>(wide.size()), nullptr, nullptr, nullptr);
  std::string text = utf8 != nullptr ? utf8 : "";
  g_free(utf8);
  return text;
}

std::string PasswordText(const std::wstring& password) {
  return password == kMissingPassword ? std::string() : ToUtf8(password);
}

// The target is written under a hidden name beside it and renamed only on success; until
// then the temporary file is removed whatever way the conversion ends.
class TemporaryTarget {
 public:
  // The name leaves out the target's own name, which may already be close to the longest
  // name the file system takes (long Chinese names are).
  // Those that killed conversions left in the folder go first.
  explicit TemporaryTarget(const std::string& target) : target_(target) {
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    os::RemoveStaleTemporaries(folder);
    path_ = folder + os::kWordTempPrefix + os::TemporaryOwnerTag() + "-" +
            std::to_string(counter.fetch_add(1)) + ".part";
  }
  ~TemporaryTarget() {
    if (!committed_) {
      std::remove(path_.c_str());
    }
  }
  TemporaryTarget(const TemporaryTarget&) = delete;
  TemporaryTarget& operator=(const TemporaryTarget&) = delete;

  const std::string& path() const { return path_; }
  bool Commit() {
    committed_ = std::rename(path_.c_str(), target_.c_str()) == 0;
    return committed_;
  }
  // The result of a write that just failed (call it at once: it reads errno), told apart by
  // its cause while what was written still fills the disk.
  HRESULT WriteFailed() const {
    const int error = errno;
    switch (os::ClassifyWriteFailure(error, os::FolderOf(target_))) {
      case os::WriteFailure::kDiskFull:
        return P2W_E_DISK_FULL;
      case os::WriteFailure::kNameRefused:
        return P2W_E_TARGET_NAME;
      case os::WriteFailure::kFolderUnwritable:
      case os::WriteFailure::kOther:
        break;
    }
    return P2W_E_WRITE;
  }

 private:
  std::string target_;
  std::string path_;
  bool committed_ = false;
};

std::unique_ptr<IDocumentWriter> CreateWriter(Format format, const std::string& path) {
  switch (format) {
    case Format::kDocx:
      return CreateDocxWriter(path);
    case Format::kRtf:
      return CreateRtfWriter(path);
    case Format::kDoc:
      return CreateDocWriter(path);
    case Format::kNone:
      break;
  }
  return nullptr;
}

struct PageRef {
  explicit PageRef(PopplerPage* page) : page_(page) {}
  ~PageRef() {
    if (page_ != nullptr) {
      g_object_unref(page_);
    }
  }
  PageRef(const PageRef&) = delete;
  PageRef& operator=(const PageRef&) = delete;
  PopplerPage* page_;
};

}  // namespace

HRESULT Pdf2WordConverter::Convert(const std::wstring& source, const std::wstring& target,
                                   const std::wstring& password, long first_page, long last_page) {
  HRESULT result = P2W_E_UNEXPECTED;
  try {
    result =
        ConvertPages(ToUtf8(source), ToUtf8(target), PasswordText(password), first_page, last_page);
  } catch (...) {  // nothing leaves the component as an exception
    result = P2W_E_UNEXPECTED;
  }
  if (events_ != nullptr) {
    events_->OnFinished(result);
  }
  return result;
}

HRESULT Pdf2WordConverter::ConvertPages(const std::string& source, const std::string& target,
                                        const std::string& password, long first_page,
                                        long last_page) {
  const Format format = FormatOf(target);
  if (format == Format::kNone) {
    return P2W_E_FORMAT;
  }
  std::unique_ptr<PdfDocument> doc;
  const HRESULT opened = PdfDocument::Open(source, password, &doc);
  if (opened != P2W_S_OK) {
    return opened;
  }
  if (!doc->CopyAllowed()) {
    return P2W_E_COPY_FORBIDDEN;
  }
  const long count = doc->PageCount();
  const long first = std::max(1L, first_page);
  const long last = last_page < 1 || last_page > count ? count : last_page;
  if (count < 1 || first > last) {
    return P2W_E_PAGE_RANGE;
  }
  TemporaryTarget temporary(target);
  std::unique_ptr<IDocumentWriter> writer = CreateWriter(format, temporary.path());
  if (!writer) {
    return temporary.WriteFailed();
  }
  const long total = last - first + 1;
  if (events_ != nullptr && events_->OnProgress(0, total, L"") == -1) {
    return P2W_E_CANCELLED;
  }
  TableFinder tables;
  // Reads what each page draws from its operators, so that only pages that paint paths are
  // rendered for rules and JPEG pictures are kept as they are; without it every page is
  // taken as drawing anything.
  const std::unique_ptr<PageContentReader> content = PageContentReader::Open(source, password);
  TextProbe probe(source, password);
  for (long number = first; number <= last; ++number) {
    PageModel model;
    PageDrawing drawing;
    AnalyzeOptions options;
    options.tables = &tables;
    if (content) {
      drawing = content->Read(static_cast<int>(number - 1));
      options.drawing = &drawing;
    }
    {
      const PageRef page(doc->LoadPage(static_cast<int>(number - 1)));
      bool mapped_text = false;
      if (page.page_ == nullptr || !AnalyzePage(page.page_, options, &model, &mapped_text)) {
        return P2W_E_DAMAGED;
      }
      // Only a page without a single mapped character is looked at again.
      // The content reader has the document open already; the probe opens it only when
      // the reader could not.
      const int index = static_cast<int>(number - 1);
      if (!mapped_text && (content ? content->PageShowsText(index) : probe.PageShowsText(index))) {
        return P2W_E_UNMAPPED_TEXT;
      }
    }
    if (!writer->AddPage(std::move(model))) {
      return temporary.WriteFailed();
    }
    if (events_ != nullptr &&
        events_->OnProgress(number - first + 1, total, L"page " + std::to_wstring(number)) == -1) {
      return P2W_E_CANCELLED;
    }
  }
  if (!writer->Finish()) {
    return temporary.WriteFailed();
  }
  writer.reset();
  return temporary.Commit() ? P2W_S_OK : temporary.WriteFailed();
}

long Pdf2WordConverter::GetPageCount(const std::wstring& path, const std::wstring& password,
                                     HRESULT* result) {
  HRESULT code = P2W_E_UNEXPECTED;
  long count = 0;
  try {
    std::unique_ptr<PdfDocument> doc;
    code = PdfDocument::Open(ToUtf8(path), PasswordText(password), &doc);
    if (code == P2W_S_OK) {
      count = doc->PageCount();
    }
  } catch (...) {
    code = P2W_E_UNEXPECTED;
    count = 0;
  }
  if (result != nullptr) {
    *result = code;
  }
  return count;
}

std::unique_ptr<IPdf2WordConverter> CreateComponent(const std::wstring& prog_id) {
  if (prog_id != kProgId) {
    return nullptr;
  }
  return std::unique_ptr<IPdf2WordConverter>(new (std::nothrow) Pdf2WordConverter());
}

}  // namespace pdf2word
