#include "components/pdfcore/pdfcore.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "components/pdfcore/document_cache.h"
#include "components/pdfcore/page_list.h"
#include "components/pdfcore/pdf_document.h"
#include "components/pdfcore/pdf_output.h"
#include "platform/text_codec.h"

using pdfcore::OpenedDocument;

namespace {

// libqpdf keeps every input file of a combine open until the output is written; beyond this
// many inputs they are reopened for each read instead, as qpdf's own tool does.
constexpr size_t kMaxOpenInputs = 200;

std::wstring Text(const wchar_t* text) {
  return text != nullptr ? std::wstring(text) : std::wstring();
}

// A document for one call: the one kept from an earlier call when its file is unchanged,
// else opened now. Given back with Keep, it serves the next call on the same file (a split
// asks for the page count, then for each of its pieces).
pdfcore_error_code_e Open(const wchar_t* path, const wchar_t* password,
                          std::unique_ptr<OpenedDocument>* doc) {
  if (path == nullptr || *path == L'\0') return PDFCORE_ERR_INVALID_ARGUMENT;
  pdfcore::FileIdentity identity;
  if (auto rc = pdfcore::StatFile(os::WideToUtf8(path), &identity); rc != PDFCORE_OK) return rc;
  *doc = pdfcore::DocumentCache::Instance().Take(path, Text(password), identity);
  if (*doc) return PDFCORE_OK;
  return pdfcore::OpenDocument(path, Text(password), true, doc);
}

void Keep(std::unique_ptr<OpenedDocument> doc) {
  pdfcore::DocumentCache::Instance().Put(std::move(doc));
}

// The number of pages, or -1 when the page tree cannot be read.
long PageCount(OpenedDocument& doc) {
  try {
    return static_cast<long>(doc.Pages().size());
  } catch (...) {
    return -1;
  }
}

// Streams already compressed are copied as they are; only uncompressed ones are compressed.
void CopyStreamsAsTheyAre(QPDFWriter& writer) {
  writer.setDecodeLevel(qpdf_dl_none);
  writer.setCompressStreams(true);
}

std::string NarrowPasswordToUtf8(const char* text) {
  return text != nullptr ? os::WideToUtf8(os::AnsiToWide(text)) : std::string();
}

// A random owner password keeps the restrictions in force for every reader when the caller
// gave none: with an empty one, anyone could lift them by opening with it.
std::string RandomOwnerPassword() {
  unsigned char random[24];
  QUtil::initializeWithRandomBytes(random, sizeof random);
  return QUtil::hex_encode(std::string(reinterpret_cast<char*>(random), sizeof random));
}

// The keys a page inherits from the page tree above it.
constexpr const char* kInheritedKeys[] = {"/MediaBox", "/CropBox", "/Resources", "/Rotate"};

// Where a page's inherited value of one key sits: the page tree node (of which document)
// that holds it.
using InheritedFrom = std::tuple<const OpenedDocument*, QPDFObjGen, std::string>;

// A page copied alone loses what it inherits from the page tree above it (resources, boxes,
// rotation): those go into the page itself first. Only the pages copied are touched;
// libqpdf's document-wide push would instead make each inherited value a new object of the
// source, and each time scan every object of it. Returns, for each value put on the page that
// is no object of its own, the node it came from.
std::vector<std::pair<const char*, QPDFObjGen>> PutInheritedAttributesOnPage(
    QPDFObjectHandle& page) {
  std::vector<std::pair<const char*, QPDFObjGen>> direct;
  for (const char* key : kInheritedKeys) {
    if (page.hasKey(key)) continue;
    std::set<QPDFObjGen> seen{page.getObjGen()};
    for (QPDFObjectHandle node = page.getKey("/Parent"); node.isDictionary();
         node = node.getKey("/Parent")) {
      if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;  // a loop
      if (node.hasKey(key)) {
        QPDFObjectHandle value = node.getKey(key);
        page.replaceKey(key, value);
        if (!value.isIndirect()) direct.emplace_back(key, node.getObjGen());
        break;
      }
    }
  }
  return direct;
}

// The documents of one combine, each opened once however many units name it.
class CombineInputs {
 public:
  explicit CombineInputs(bool keep_files_open) : keep_files_open_(keep_files_open) {}
  ~CombineInputs() {
    for (auto& doc : docs_) {
      if (doc) pdfcore::DocumentCache::Instance().Put(std::move(doc));
    }
  }
  CombineInputs(const CombineInputs&) = delete;
  CombineInputs& operator=(const CombineInputs&) = delete;

  // Frees `doc` now instead of keeping it for a later call.
  void Release(const OpenedDocument* doc) {
    for (auto& kept : docs_) {
      if (kept.get() == doc) kept.reset();
    }
  }

  size_t size() const { return docs_.size(); }

  pdfcore_error_code_e Get(const pdfcore::PageListUnit& unit, OpenedDocument** doc) {
    auto key = std::make_pair(unit.path, unit.password);
    if (auto it = index_.find(key); it != index_.end()) {
      *doc = docs_[it->second].get();
      return PDFCORE_OK;
    }
    pdfcore::FileIdentity identity;
    if (auto rc = pdfcore::StatFile(os::WideToUtf8(unit.path), &identity); rc != PDFCORE_OK) {
      return rc;
    }
    auto opened = pdfcore::DocumentCache::Instance().Take(unit.path, unit.password, identity);
    if (!opened) {
      auto rc = pdfcore::OpenDocument(unit.path, unit.password, keep_files_open_, &opened);
      if (rc != PDFCORE_OK) return rc;
    }
    index_.emplace(std::move(key), docs_.size());
    docs_.push_back(std::move(opened));
    *doc = docs_.back().get();
    return PDFCORE_OK;
  }

 private:
  bool keep_files_open_;
  std::map<std::pair<std::wstring, std::wstring>, size_t> index_;
  std::vector<std::unique_ptr<OpenedDocument>> docs_;
};

size_t CountDistinctFiles(const std::vector<pdfcore::PageListUnit>& units) {
  std::map<std::pair<std::wstring, std::wstring>, int> seen;
  for (const auto& unit : units) seen.emplace(std::make_pair(unit.path, unit.password), 0);
  return seen.size();
}

pdfcore_error_code_e Combine(const std::vector<pdfcore::PageListUnit>& units,
                             const wchar_t* target) {
  CombineInputs inputs(CountDistinctFiles(units) <= kMaxOpenInputs);
  std::vector<std::pair<OpenedDocument*, const pdfcore::PageListUnit*>> sources;
  size_t total_pages = 0;
  for (const auto& unit : units) {
    OpenedDocument* doc = nullptr;
    if (auto rc = inputs.Get(unit, &doc); rc != PDFCORE_OK) return rc;
    for (int page : unit.pages) {
      if (page < 1 || static_cast<size_t>(page) > doc->Pages().size()) {
        return PDFCORE_ERR_PAGE_OUT_OF_RANGE;
      }
    }
    total_pages += unit.pages.size();
    sources.emplace_back(doc, &unit);
  }
  if (total_pages == 0) return PDFCORE_ERR_NO_PAGES;

  // With more documents than are kept between calls, each source's stream data is copied
  // when its pages are, and the source is freed after its last pages: the parsed sources
  // then never all sit in memory together.
  const bool free_sources = inputs.size() > pdfcore::DocumentCache::kCapacity;
  std::map<const OpenedDocument*, size_t> last_use;
  for (size_t i = 0; i < sources.size(); ++i) last_use[sources[i].first] = i;

  QPDF out;
  try {
    out.emptyPDF();
    out.setSuppressWarnings(true);
    // The output's page tree is one node whose kids are the copied pages, built here in one
    // pass: libqpdf's page insertion would re-read the whole tree for every page added.
    QPDFObjectHandle tree = out.getRoot().getKey("/Pages");
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    std::set<QPDFObjGen> placed;
    std::map<InheritedFrom, QPDFObjectHandle> shared_values;
    for (size_t i = 0; i < sources.size(); ++i) {
      auto [doc, unit] = sources[i];
      // Set every time: a document kept from an earlier call may have been copied lazily.
      doc->pdf->setImmediateCopyFrom(free_sources);
      doc->HoldOpen(true);
      for (int page : unit->pages) {
        QPDFObjectHandle source_page = doc->Pages()[page - 1];
        const auto direct = PutInheritedAttributesOnPage(source_page);
        QPDFObjectHandle copy = out.copyForeignObject(source_page);
        // An inherited value that is no object of its own becomes one object of the output,
        // shared by the pages that inherited it, as it was in the source.
        for (const auto& [key, node] : direct) {
          auto [it, added] = shared_values.try_emplace(InheritedFrom{doc, node, key});
          if (added) it->second = out.makeIndirectObject(copy.getKey(key));
          copy.replaceKey(key, it->second);
        }
        // A page named twice becomes two pages: the second is a copy of the first's dictionary
        // (sharing its content and resources).
        if (!placed.insert(copy.getObjGen()).second) {
          copy = out.makeIndirectObject(copy.shallowCopy());
        }
        copy.replaceKey("/Parent", tree);
        kids.appendItem(copy);
      }
      doc->HoldOpen(false);
      if (free_sources && last_use[doc] == i) inputs.Release(doc);
    }
    tree.replaceKey("/Kids", kids);
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(kids.getArrayNItems()));
  } catch (...) {
    return pdfcore::MapException(std::current_exception(), false);
  }
  return pdfcore::WriteDocument(out, target, CopyStreamsAsTheyAre);
}

}  // namespace

pdfcore_error_code_e PDFCORE_OnOpen(const wchar_t* path, const wchar_t* password) {
  std::unique_ptr<OpenedDocument> doc;
  auto rc = Open(path, password, &doc);
  if (rc != PDFCORE_OK) return rc;
  if (PageCount(*doc) < 0) return PDFCORE_ERR_DAMAGED;
  Keep(std::move(doc));
  return PDFCORE_OK;
}

int PDFCORE_GetPagesNum(const wchar_t* path, const wchar_t* password) {
  std::unique_ptr<OpenedDocument> doc;
  if (Open(path, password, &doc) != PDFCORE_OK) return 0;
  const long count = PageCount(*doc);
  if (count < 0) return 0;
  Keep(std::move(doc));
  return static_cast<int>(count);
}

pdfcore_error_code_e PDFCORE_IS_PDF_CONVERTIBLE(const wchar_t* path, const wchar_t* password,
                                                bool* convertible) {
  if (convertible == nullptr) return PDFCORE_ERR_INVALID_ARGUMENT;
  *convertible = false;
  std::unique_ptr<OpenedDocument> doc;
  auto rc = Open(path, password, &doc);
  if (rc != PDFCORE_OK) return rc;
  const long count = PageCount(*doc);
  if (count < 0) return PDFCORE_ERR_DAMAGED;
  *convertible = count > 0;
  Keep(std::move(doc));
  return PDFCORE_OK;
}

bool PDFCORE_IsEnableModify(const wchar_t* path, const wchar_t* password) {
  std::unique_ptr<OpenedDocument> doc;
  if (Open(path, password, &doc) != PDFCORE_OK) return false;
  bool allowed = false;
  try {
    QPDF& pdf = *doc->pdf;
    allowed = !pdf.isEncrypted() || pdf.ownerPasswordMatched() || pdf.allowModifyOther();
  } catch (...) {
    return false;
  }
  Keep(std::move(doc));
  return allowed;
}

pdfcore_error_code_e PDFCORE_OnDecrypt(const wchar_t* source, const wchar_t* password,
                                       const wchar_t* target) {
  if (target == nullptr || *target == L'\0') return PDFCORE_ERR_INVALID_ARGUMENT;
  std::unique_ptr<OpenedDocument> doc;
  if (auto rc = Open(source, password, &doc); rc != PDFCORE_OK) return rc;
  return pdfcore::WriteDocument(*doc->pdf, target, [](QPDFWriter& writer) {
    CopyStreamsAsTheyAre(writer);
    writer.setPreserveEncryption(false);
  });
}

pdfcore_error_code_e PDFCORE_OnEncrypt_Permission(const wchar_t* source, const wchar_t* password,
                                                  const _ENCRYPTED_DATA_INFO__& options,
                                                  const wchar_t* target) {
  if (target == nullptr || *target == L'\0') return PDFCORE_ERR_INVALID_ARGUMENT;
  std::unique_ptr<OpenedDocument> doc;
  if (auto rc = Open(source, password, &doc); rc != PDFCORE_OK) return rc;
  const std::string user = NarrowPasswordToUtf8(options.user_password);
  std::string owner = NarrowPasswordToUtf8(options.owner_password);
  if (owner.empty()) owner = RandomOwnerPassword();
  const bool forbid_print = (options.print_permission & PDFCORE_FORBID_PRINT) != 0;
  const bool allow_modify = (options.modify_permission & PDFCORE_FORBID_MODIFY) == 0;
  return pdfcore::WriteDocument(*doc->pdf, target, [&](QPDFWriter& writer) {
    CopyStreamsAsTheyAre(writer);
    writer.setR6EncryptionParameters(user.c_str(), owner.c_str(), true, true, allow_modify,
                                     allow_modify, allow_modify, allow_modify,
                                     forbid_print ? qpdf_r3p_none : qpdf_r3p_full, true);
  });
}

pdfcore_error_code_e PDFCORE_OnCombin(const wchar_t* page_list, const wchar_t* target) {
  if (page_list == nullptr || target == nullptr || *target == L'\0') {
    return PDFCORE_ERR_INVALID_ARGUMENT;
  }
  std::vector<pdfcore::PageListUnit> units;
  if (!pdfcore::ParsePageList(page_list, &units)) return PDFCORE_ERR_PAGE_LIST;
  try {
    return Combine(units, target);
  } catch (...) {
    return pdfcore::MapException(std::current_exception(), false);
  }
}

void PDFCORE_ReleaseCache() { pdfcore::DocumentCache::Instance().Clear(); }
