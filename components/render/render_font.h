// The font object of the render library and the pango layouts it keeps for its texts.
#pragma once

#include <pango/pangocairo.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "components/render/kelm_render.h"

namespace kelm_render {

// Wide text as UTF-8, one code point per wide character: a value that is no Unicode scalar
// (a lone surrogate, beyond U+10FFFF) and U+0000 become U+FFFD, so character counts survive.
std::string WideToUtf8(std::wstring_view text);

// The fontconfig family list for a face name of the skins.
std::string FamilyForFace(std::wstring_view face);

class Font final : public IGUIFont {
 public:
  Font();
  ~Font() override;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  void SetName(std::wstring_view name) override;
  void SetSize(int size) override;
  void SetItalic(bool italic) override;
  void SetBold(bool bold) override;
  void SetUnderline(bool underline) override;
  std::wstring GetName() const override { return name_; }
  bool IsItalic() const override { return italic_; }
  bool IsBold() const override { return bold_; }
  bool IsUnderline() const override { return underline_; }
  double GetSize() const override { return size_; }

  // A layout of `text` in this font, laid out on one line. Owned by the font and valid until
  // the next call or the next change of the font.
  PangoLayout* LayoutFor(std::wstring_view text);
  // The pixel extents of LayoutFor(text), measured once per layout (either may be null).
  void PixelExtents(std::wstring_view text, PangoRectangle* ink, PangoRectangle* logical);

 private:
  struct TextLayout {
    PangoLayout* layout = nullptr;  // owned
    bool measured = false;
    PangoRectangle ink{};
    PangoRectangle logical{};
  };
  // Looks texts up without copying them into a key.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::wstring_view text) const { return std::hash<std::wstring_view>{}(text); }
  };

  TextLayout& Entry(std::wstring_view text);
  void Changed();

  std::wstring name_;
  int size_ = 12;
  bool italic_ = false;
  bool bold_ = false;
  bool underline_ = false;
  PangoFontDescription* description_ = nullptr;
  PangoAttrList* attributes_ = nullptr;
  // Layouts of recent texts: labels are measured and drawn on every repaint, and shaping is
  // the costly part of text. Emptied as a whole when full.
  std::unordered_map<std::wstring, TextLayout, TextHash, std::equal_to<>> layouts_;
};

}  // namespace kelm_render
