// XML documents over libxml2: the layout files of the skin folder, the stored lists and the
// cached user record. Callers pass and get wide text; failures read as false, empty or the
// caller's default. An element keeps its document alive for as long as it is held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct _xmlNode;

namespace xml_detail {
class DocumentHolder;
}

class XmlElement {
 public:
  XmlElement() = default;

  bool IsValid() const { return node_ != nullptr; }

  // The attribute's text; false when it is missing, the name is empty or nothing is held.
  bool GetAttribute(const std::wstring& name, std::wstring& out) const;
  bool GetAttributeString(const std::wstring& name, std::wstring& out) const;
  std::wstring GetAttributeStringOr(const std::wstring& name, const std::wstring& fallback) const;
  // The leading decimal number of the text (0 when none), else `fallback` when missing.
  int GetAttributeIntOr(const std::wstring& name, int fallback) const;
  // Present attributes: true for a non-zero leading number or "true" in any case, else
  // false. A missing attribute returns false and leaves `out` alone.
  bool GetAttributeBool(const std::wstring& name, bool& out) const;
  // One leading "#" dropped, then hexadecimal up to the first other character; six digits
  // give a colour with alpha 0. A missing attribute returns false and leaves `out` alone.
  bool GetAttributeColor(const std::wstring& name, uint32_t& out) const;

  std::wstring GetTagName() const;
  // Element-only iteration: text, comments and other nodes are skipped.
  XmlElement FirstChildElement() const;
  XmlElement NextSiblingElement() const;
  // The first node the XPath expression selects from this element, when it is an element.
  XmlElement SelectSingleElement(const std::wstring& xpath) const;

  // Moves `child` (an element of the same document, not an ancestor of this one) to the
  // end of this element's children; returns it, or an empty element on failure.
  XmlElement AppendChild(const XmlElement& child);
  bool SetAttribute(const std::wstring& name, const std::wstring& value);
  bool SetAttributeInt(const std::wstring& name, int value);

 private:
  friend class XmlDocument;
  XmlElement(std::shared_ptr<xml_detail::DocumentHolder> doc, _xmlNode* node);
  bool ReadAttribute(const std::wstring& name, std::wstring& out) const;

  std::shared_ptr<xml_detail::DocumentHolder> doc_;
  _xmlNode* node_ = nullptr;
};

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // False when the path is not an existing regular file or the file is not well-formed
  // XML (the document is then empty). The declared encoding is honoured (gb2312 too). A
  // document type declaration is refused (as MSXML 6 does by default), so no entity is
  // ever declared, expanded or fetched.
  bool Load(const std::wstring& path);
  // The same from text in memory.
  bool LoadXml(std::string_view text);
  // Replaces the content by an empty root element of that name; false for a name that is
  // not a valid XML name.
  bool Create(const std::wstring& root_name);
  // Writes the document as UTF-8 through a temporary file renamed into place.
  bool Save(const std::wstring& path) const;
  // The text Save writes; empty when there is no document.
  std::string ToText() const;

  bool GetRoot(XmlElement& out) const;
  // A new element of this document, not attached anywhere yet.
  XmlElement CreateElement(const std::wstring& tag_name);

 private:
  std::shared_ptr<xml_detail::DocumentHolder> doc_;
};
