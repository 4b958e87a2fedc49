// Turns a PDF font name ("ABCDEF+LiberationSerif-BoldItalic") into what Word needs: the
// family an installed font answers to, and whether the face is bold or italic.
#pragma once

#include <string>

namespace pdf2word {

struct FontFace {
  std::string family;
  bool bold = false;
  bool italic = false;
};

// Thread-safe; results are cached per name.
FontFace ParseFontName(const std::string& pdf_font_name);

}  // namespace pdf2word
