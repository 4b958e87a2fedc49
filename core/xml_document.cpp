/*
 * Parses, builds, queries and writes XML trees through libxml2, converting wide text to UTF-8 on
 * the way in and back on the way out. A document and the element handles taken from it share one
 * holder, which frees the tree when the last of them goes. Parsing runs from Load through LoadXml
 * to ParseMemory and HoldParsed; LoadXml installs a new holder, while older elements keep the
 * previous tree. A new element starts in CreateElement, outside the tree, and enters it through
 * AppendChild.
 */
#include "core/xml_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <climits>
#include <cwchar>
#include <mutex>
#include <vector>

#include "core/file_stream.h"
#include "core/text_util.h"

namespace xml_detail {

// Owns one libxml2 document and the elements made for it that were never attached, which
// the document's own free would not reach.
class DocumentHolder {
 public:
  explicit DocumentHolder(xmlDocPtr doc) : doc_(doc) {}
  ~DocumentHolder() {
    // Pick the unattached tops first: freeing one also frees what was appended into it.
    std::vector<xmlNodePtr> tops;
    for (xmlNodePtr node : detached_) {
      // The list also keeps elements that were attached since. One with a parent is freed along
      // with that parent's tree, so freeing it here as well would free it twice.
      if (!node->parent) tops.push_back(node);
    }
    for (xmlNodePtr node : tops) xmlFreeNode(node);
    // Last, because freeing a node looks into its document for the shared name dictionary.
    xmlFreeDoc(doc_);
  }
  DocumentHolder(const DocumentHolder&) = delete;
  DocumentHolder& operator=(const DocumentHolder&) = delete;

  xmlDocPtr doc() const { return doc_; }
  void TrackDetached(xmlNodePtr node) { detached_.push_back(node); }

 private:
  xmlDocPtr doc_;
  std::vector<xmlNodePtr> detached_;
};

}  // namespace xml_detail

namespace {

using xml_detail::DocumentHolder;

// No network, no external entities or DTDs, no messages on stderr.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void IgnoreError(void* /*context*/, xmlErrorPtr /*error*/) {}

// The program prints nothing: libxml2's fallback error handlers (per thread) are muted.
void QuietThread() {
  // The parser is set up once per process, the error handler once per thread, since libxml2 keeps
  // that handler in per-thread state.
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
  thread_local bool quiet = false;
  if (quiet) return;
  xmlSetStructuredErrorFunc(nullptr, IgnoreError);
  quiet = true;
}

std::shared_ptr<DocumentHolder> Hold(xmlDocPtr doc) {
  if (!doc) return nullptr;
  return std::make_shared<DocumentHolder>(doc);
}

// Parsed text is refused when it carries a document type declaration, as MSXML 6 does by
// default: none of the program's files has one, and entity declarations are the way to
// make a small file expand into a huge one.
std::shared_ptr<DocumentHolder> HoldParsed(xmlDocPtr doc) {
  if (doc && (doc->intSubset || doc->extSubset)) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  return Hold(doc);
}

// The pointer is borrowed and valid only while the string lives. A temporary passed in lasts until
// the end of the full call expression, long enough for libxml2 to read it.
const xmlChar* Chars(const std::string& utf8) {
  return reinterpret_cast<const xmlChar*>(utf8.c_str());
}

std::wstring Wide(const xmlChar* text) {
  return text ? Utf8ToWide(reinterpret_cast<const char*>(text)) : std::wstring();
}

// May return `node` itself, so a caller looking for a sibling passes the node's `next`.
xmlNodePtr NextElement(xmlNodePtr node) {
  while (node && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

// _wtoi: blanks, an optional sign, decimal digits; out-of-range values clamp.
int LeadingInt(const std::wstring& text) {
  long long value = std::wcstoll(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool EqualsNoCase(const std::wstring& text, const wchar_t* word) {
  return wcscasecmp(text.c_str(), word) == 0;
}

bool IsAncestorOrSelf(xmlNodePtr candidate, xmlNodePtr node) {
  for (xmlNodePtr n = node; n; n = n->parent) {
    if (n == candidate) return true;
  }
  return false;
}

std::shared_ptr<DocumentHolder> ParseMemory(std::string_view text) {
  if (text.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  QuietThread();
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return nullptr;
  // The null encoding leaves the choice to the text's own declaration.
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr,
                                    nullptr, kParseOptions);
  xmlFreeParserCtxt(ctxt);
  return HoldParsed(doc);
}

}  // namespace

// ---- XmlElement ----

XmlElement::XmlElement(std::shared_ptr<DocumentHolder> doc, xmlNodePtr node)
    : doc_(node ? std::move(doc) : nullptr), node_(node) {}

bool XmlElement::ReadAttribute(const std::wstring& name, std::wstring& out) const {
  if (!node_ || name.empty()) return false;
  // xmlGetProp returns a copy that the caller frees. `out` is written only once the attribute is
  // found.
  xmlChar* value = xmlGetProp(node_, Chars(WideToUtf8(name)));
  if (!value) return false;
  out = Wide(value);
  xmlFree(value);
  return true;
}

bool XmlElement::GetAttribute(const std::wstring& name, std::wstring& out) const {
  return ReadAttribute(name, out);
}

bool XmlElement::GetAttributeString(const std::wstring& name, std::wstring& out) const {
  return ReadAttribute(name, out);
}

std::wstring XmlElement::GetAttributeStringOr(const std::wstring& name,
                                              const std::wstring& fallback) const {
  std::wstring value;
  return ReadAttribute(name, value) ? value : fallback;
}

int XmlElement::GetAttributeIntOr(const std::wstring& name, int fallback) const {
  std::wstring value;
  return ReadAttribute(name, value) ? LeadingInt(value) : fallback;
}

bool XmlElement::GetAttributeBool(const std::wstring& name, bool& out) const {
  std::wstring value;
  if (!ReadAttribute(name, value)) return false;
  // "2" and "TRUE" give true; "yes" and "0" give false. The return value says only that the
  // attribute exists.
  out = LeadingInt(value) != 0 || EqualsNoCase(value, L"true");
  return true;
}

bool XmlElement::GetAttributeColor(const std::wstring& name, uint32_t& out) const {
  std::wstring value;
  if (!ReadAttribute(name, value)) return false;
  if (!value.empty() && value[0] == L'#') value.erase(0, 1);
  // wcstoul of a 32-bit unsigned long: too many digits give the largest value.
  unsigned long long color = std::wcstoull(value.c_str(), nullptr, 16);
  // "#FF8000" gives 0x00FF8000; the nine digits "1FFFFFFFF" exceed 32 bits and give 0xFFFFFFFF.
  out = color > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(color);
  return true;
}

std::wstring XmlElement::GetTagName() const {
  if (!node_) return {};
  std::wstring name = Wide(node_->name);
  // libxml2 stores the prefix and the local name apart; they are joined again here, as in
  // "a:item".
  if (node_->ns && node_->ns->prefix) name = Wide(node_->ns->prefix) + L":" + name;
  return name;
}

XmlElement XmlElement::FirstChildElement() const {
  if (!node_) return {};
  // With no element left the constructor gets a null node and drops the holder too, so an empty
  // result keeps no document alive.
  return {doc_, NextElement(node_->children)};
}

XmlElement XmlElement::NextSiblingElement() const {
  if (!node_) return {};
  return {doc_, NextElement(node_->next)};
}

XmlElement XmlElement::SelectSingleElement(const std::wstring& xpath) const {
  if (!node_ || xpath.empty()) return {};
  QuietThread();
  xmlXPathContextPtr ctx = xmlXPathNewContext(node_->doc);
  if (!ctx) return {};
  // Relative expressions start here: "item" looks among this element's children, "/item" at the
  // top of the document.
  ctx->node = node_;
  ctx->error = IgnoreError;
  xmlNodePtr found = nullptr;
  const std::string expr = WideToUtf8(xpath);
  if (xmlXPathObjectPtr result = xmlXPathEvalExpression(Chars(expr), ctx)) {
    if (result->type == XPATH_NODESET && result->nodesetval && result->nodesetval->nodeNr > 0) {
      xmlNodePtr first = result->nodesetval->nodeTab[0];
      if (first && first->type == XML_ELEMENT_NODE) found = first;
    }
    // Frees the result set, not the elements in it; they belong to the tree, so `found` stays
    // valid.
    xmlXPathFreeObject(result);
  }
  xmlXPathFreeContext(ctx);
  return {doc_, found};
}

XmlElement XmlElement::AppendChild(const XmlElement& child) {
  // Both must share one holder: a node moved between documents would sit in a tree whose holder
  // does not own it.
  if (!node_ || !child.node_ || child.doc_ != doc_) return {};
  // Appending an ancestor or the element itself would close a loop in the tree.
  if (IsAncestorOrSelf(child.node_, node_)) return {};
  // Taking the child out of its old place first makes this a move; a node linked in two places
  // would corrupt both lists.
  xmlUnlinkNode(child.node_);
  xmlNodePtr added = xmlAddChild(node_, child.node_);
  return {doc_, added};
}

bool XmlElement::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (!node_ || name.empty()) return false;
  const std::string utf8_name = WideToUtf8(name);
  // Zero means valid. xmlSetProp does not check names, and one like "a b" would make the saved
  // text unreadable as XML.
  if (xmlValidateName(Chars(utf8_name), 0) != 0) return false;
  return xmlSetProp(node_, Chars(utf8_name), Chars(WideToUtf8(value))) != nullptr;
}

bool XmlElement::SetAttributeInt(const std::wstring& name, int value) {
  return SetAttribute(name, std::to_wstring(value));
}

// ---- XmlDocument ----

XmlDocument::XmlDocument() {
  QuietThread();
  doc_ = Hold(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
}

XmlDocument::~XmlDocument() = default;

bool XmlDocument::Load(const std::wstring& path) {
  // Read here rather than by libxml2, which would also unpack compressed files.
  utils::FileStream file(path, utils::FileStream::Mode::kRead);
  std::string text;
  if (file.ReadAll(text) < 0) return false;
  return LoadXml(text);
}

bool XmlDocument::LoadXml(std::string_view text) {
  auto parsed = ParseMemory(text);
  doc_ = parsed ? parsed : Hold(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
  return parsed != nullptr;
}

bool XmlDocument::Create(const std::wstring& root_name) {
  const std::string name = WideToUtf8(root_name);
  // Checked first, so a name can never add markup of its own to the text below.
  if (name.empty() || xmlValidateName(Chars(name), 0) != 0) return false;
  return LoadXml("<?xml version='1.0' encoding='utf-8'?><" + name + "></" + name + ">");
}

std::string XmlDocument::ToText() const {
  if (!doc_) return {};
  xmlChar* text = nullptr;
  int size = 0;
  // libxml2 allocates the buffer, and the pointer stays null when writing fails; `size` counts the
  // bytes without the closing zero.
  xmlDocDumpMemoryEnc(doc_->doc(), &text, &size, "UTF-8");
  if (!text) return {};
  std::string out(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  xmlFree(text);
  return out;
}

bool XmlDocument::Save(const std::wstring& path) const {
  if (!doc_) return false;
  const std::string text = ToText();
  // Empty text means there was nothing to write, so an existing file is not replaced by an empty
  // one.
  return !text.empty() && utils::WriteFileAtomically(path, text);
}

bool XmlDocument::GetRoot(XmlElement& out) const {
  if (!doc_) return false;
  xmlNodePtr root = xmlDocGetRootElement(doc_->doc());
  if (!root) return false;
  out = XmlElement(doc_, root);
  return true;
}

XmlElement XmlDocument::CreateElement(const std::wstring& tag_name) {
  if (!doc_ || tag_name.empty()) return {};
  const std::string name = WideToUtf8(tag_name);
  if (xmlValidateName(Chars(name), 0) != 0) return {};
  xmlNodePtr node = xmlNewDocNode(doc_->doc(), nullptr, Chars(name), nullptr);
  if (!node) return {};
  // The node points at its document but hangs nowhere in the tree, so without this entry nothing
  // would free it if it is never appended.
  doc_->TrackDetached(node);
  return {doc_, node};
}
