/*
 * Splits a PDF font name into a family and bold and italic flags, using only the name's text and
 * the list of installed fonts. ParseFontName answers from a cache under a mutex and calls Parse
 * for a name not held there. Parse drops the subset prefix, reads the style from substrings, then
 * tries the standard table, fontconfig and the bare name in that order, so the family is never
 * empty.
 */
#include "components/pdf2word/font_names.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace pdf2word {
namespace {

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // non-ASCII bytes have where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool Contains(const std::string& haystack, const char* needle) {
  return haystack.find(needle) != std::string::npos;
}

// Subset fonts carry six capitals and a plus sign in front of their name.
std::string StripSubsetPrefix(const std::string& name) {
  // More than seven characters means that something is left after the prefix: "ABCDEF+X" becomes
  // "X", while "ABCDEF+" stays whole.
  if (name.size() > 7 && name[6] == '+' &&
      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return name.substr(7);
  }
  return name;
}

// The family of the installed font with this PostScript name, empty when none is installed.
std::string FamilyFromFontconfig(const std::string& postscript_name) {
  std::string family;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) {
    return family;
  }
  FcPatternAddString(pattern, FC_POSTSCRIPT_NAME,
                     reinterpret_cast<const FcChar8*>(postscript_name.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  if (fonts != nullptr && fonts->nfont > 0) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(fonts->fonts[0], FC_FAMILY, 0, &value) == FcResultMatch) {
      // Copies the string, since value points into the font set that is destroyed below.
      family = reinterpret_cast<const char*>(value);
    }
  }
  if (fonts != nullptr) {
    FcFontSetDestroy(fonts);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return family;
}

// The fourteen standard PDF fonts and their usual Word counterparts.
std::string StandardFamily(const std::string& base) {
  static const std::map<std::string, std::string> kStandard = {
      {"times", "Times New Roman"},
      {"timesnewroman", "Times New Roman"},
      {"timesnewromanps", "Times New Roman"},
      {"helvetica", "Arial"},
      {"arial", "Arial"},
      {"arialmt", "Arial"},
      {"courier", "Courier New"},
      {"couriernew", "Courier New"},
      {"couriernewps", "Courier New"},
      {"symbol", "Symbol"},
      {"zapfdingbats", "Wingdings"},
  };
  const auto found = kStandard.find(Lower(base));
  return found == kStandard.end() ? std::string() : found->second;
}

FontFace Parse(const std::string& pdf_font_name) {
  FontFace face;
  const std::string name = StripSubsetPrefix(pdf_font_name);
  const std::string lower = Lower(name);
  face.bold = Contains(lower, "bold") || Contains(lower, "black") || Contains(lower, "heavy") ||
              Contains(lower, "demi") || Contains(lower, "semibold");
  // "-it" counts only at the very end, so "Abc-It" is italic but the "it" inside "Whitney" is not.
  face.italic = Contains(lower, "italic") || Contains(lower, "oblique") ||
                (lower.size() > 3 && lower.compare(lower.size() - 3, 3, "-it") == 0) ||
                Contains(lower, "boldit");
  // "LiberationSerif-BoldItalic" and "LiberationSerif,Bold" both give "LiberationSerif"; a name
  // without either separator stays whole.
  const std::string base = name.substr(0, name.find_first_of("-,"));
  face.family = StandardFamily(base);
  if (face.family.empty()) {
    // Looks up the whole name, style included, because a PostScript name identifies a single face.
    face.family = FamilyFromFontconfig(name);
  }
  if (face.family.empty()) {
    face.family = base.empty() ? std::string("Times New Roman") : base;
  }
  return face;
}

}  // namespace

FontFace ParseFontName(const std::string& pdf_font_name) {
  static std::mutex lock;
  static std::map<std::string, FontFace> cache;
  // Held through Parse as well, so fontconfig lookups made here run one at a time.
  const std::lock_guard<std::mutex> guard(lock);
  const auto found = cache.find(pdf_font_name);
  if (found != cache.end()) {
    return found->second;
  }
  FontFace face = Parse(pdf_font_name);
  if (cache.size() < 4096) {  // a hostile file cannot make the cache grow without end
    cache.emplace(pdf_font_name, face);
  }
  return face;
}

}  // namespace pdf2word
