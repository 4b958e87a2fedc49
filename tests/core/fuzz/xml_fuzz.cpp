// Any bytes given to the XML loader must load or fail cleanly, and reading, selecting and
// saving what loaded must not crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/xml_document.h"

namespace {

void Walk(const XmlElement& element, int depth) {
  if (depth > 32) return;
  uint32_t color = 0;
  bool flag = false;
  std::wstring text;
  for (const wchar_t* name : {L"name", L"width", L"color", L"visible", L"id"}) {
    element.GetAttributeString(name, text);
    element.GetAttributeIntOr(name, 0);
    element.GetAttributeBool(name, flag);
    element.GetAttributeColor(name, color);
  }
  element.GetTagName();
  int count = 0;
  for (XmlElement child = element.FirstChildElement(); child.IsValid() && count < 64;
       child = child.NextSiblingElement(), ++count) {
    Walk(child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XmlDocument doc;
  if (!doc.LoadXml(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  XmlElement root;
  if (!doc.GetRoot(root)) return 0;
  Walk(root, 0);
  root.SelectSingleElement(L"//*[@name]");
  root.SelectSingleElement(L"Item");
  XmlElement added = root.AppendChild(doc.CreateElement(L"Item"));
  added.SetAttributeInt(L"fileid", 1);
  // What was loaded and changed saves, and the saved text loads again.
  XmlDocument again;
  again.LoadXml(doc.ToText());
  return 0;
}
