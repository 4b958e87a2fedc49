#include "components/pdf2word/page_analyzer.h"

#include <cairo.h>
#include <glib.h>
#include <png.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "components/pdf2word/font_names.h"
#include "components/pdf2word/page_content.h"
#include "components/pdf2word/table_finder.h"

namespace pdf2word {
namespace {

struct Glyph {
  gunichar ch = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int attr = -1;
};

struct Line {
  std::vector<Glyph> glyphs;
  double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
  double size = 0;
  bool all_bold = true;
};

struct Attr {
  FontFace face;
  double size = 11;
  bool underline = false;
  unsigned color = 0;
};

// A paragraph under construction: the lines it joins, in order.
struct LineGroup {
  std::vector<const Line*> lines;
  double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
  void Add(const Line* line) {
    lines.push_back(line);
    x1 = std::min(x1, line->x1);
    y1 = std::min(y1, line->y1);
    x2 = std::max(x2, line->x2);
    y2 = std::max(y2, line->y2);
  }
};

bool IsSpace(gunichar ch) { return ch == ' ' || ch == '\t' || ch == 0xA0 || ch == 0x3000; }

bool IsCjk(gunichar ch) {
  return (ch >= 0x2E80 && ch <= 0x9FFF) || (ch >= 0xF900 && ch <= 0xFAFF) ||
         (ch >= 0xFF00 && ch <= 0xFFEF) || (ch >= 0x20000 && ch <= 0x2FFFF);
}

unsigned ToRgb(const PopplerColor& color) {
  return ((color.red >> 8U) << 16U) | ((color.green >> 8U) << 8U) | (color.blue >> 8U);
}

std::vector<Attr> ReadAttributes(PopplerPage* page, std::vector<int>* attr_of_char) {
  std::vector<Attr> attrs;
  GList* list = poppler_page_get_text_attributes(page);
  for (GList* item = list; item != nullptr; item = item->next) {
    const auto* a = static_cast<const PopplerTextAttributes*>(item->data);
    Attr attr;
    attr.face = ParseFontName(a->font_name != nullptr ? a->font_name : "");
    attr.size = a->font_size > 0 && a->font_size < 1000 ? a->font_size : 11;
    attr.color = ToRgb(a->color);
    attr.underline = a->is_underlined != FALSE;
    const int index = static_cast<int>(attrs.size());
    attrs.push_back(attr);
    const int last = std::min<int>(a->end_index, static_cast<int>(attr_of_char->size()) - 1);
    for (int i = std::max(a->start_index, 0); i <= last; ++i) {
      (*attr_of_char)[static_cast<size_t>(i)] = index;
    }
  }
  poppler_page_free_text_attributes(list);
  return attrs;
}

// A character poppler could not map, or one that draws nothing.
bool IsUnmapped(gunichar ch) {
  return ch < 0x20 || (ch >= 0xFFFD && ch <= 0xFFFF) || !g_unichar_validate(ch);
}

// The page's text lines in poppler's reading order.
std::vector<Line> ReadLines(PopplerPage* page, std::vector<Attr>* attrs) {
  std::vector<Line> lines;
  char* text = poppler_page_get_text(page);
  PopplerRectangle* rects = nullptr;
  guint count = 0;
  if (text == nullptr || !poppler_page_get_text_layout(page, &rects, &count)) {
    g_free(text);
    return lines;
  }
  std::vector<int> attr_of_char(count, -1);
  *attrs = ReadAttributes(page, &attr_of_char);
  Line current;
  auto flush = [&] {
    if (!current.glyphs.empty() && current.x2 >= current.x1) {
      lines.push_back(std::move(current));
    }
    current = Line();
  };
  guint index = 0;
  for (const char* p = text; *p != '\0' && index < count; p = g_utf8_next_char(p), ++index) {
    const gunichar ch = g_utf8_get_char(p);
    if (ch == '\n' || ch == '\r') {
      flush();
      continue;
    }
    if (IsUnmapped(ch)) {
      continue;
    }
    const PopplerRectangle& r = rects[index];
    Glyph glyph{ch,
                std::min(r.x1, r.x2),
                std::min(r.y1, r.y2),
                std::max(r.x1, r.x2),
                std::max(r.y1, r.y2),
                attr_of_char[index]};
    if (!IsSpace(ch)) {
      // Words far apart on one line (the cells of a table without rules, tab stops) are
      // given without a blank between them: one is put in.
      if (!current.glyphs.empty() && !IsSpace(current.glyphs.back().ch) &&
          !(IsCjk(ch) && IsCjk(current.glyphs.back().ch))) {
        const Glyph& last = current.glyphs.back();
        const double em = std::max(glyph.y2 - glyph.y1, last.y2 - last.y1);
        if (glyph.x1 - last.x2 > 0.5 * em) {
          current.glyphs.push_back(Glyph{' ', last.x2, std::min(last.y1, glyph.y1), glyph.x1,
                                         std::max(last.y2, glyph.y2), last.attr});
        }
      }
      current.x1 = std::min(current.x1, glyph.x1);
      current.y1 = std::min(current.y1, glyph.y1);
      current.x2 = std::max(current.x2, glyph.x2);
      current.y2 = std::max(current.y2, glyph.y2);
      if (glyph.attr >= 0) {
        const Attr& attr = (*attrs)[static_cast<size_t>(glyph.attr)];
        current.size = std::max(current.size, attr.size);
        current.all_bold = current.all_bold && attr.face.bold;
      } else {
        current.all_bold = false;
      }
    } else if (current.glyphs.empty()) {
      continue;  // no leading blanks
    }
    current.glyphs.push_back(glyph);
  }
  flush();
  g_free(rects);
  g_free(text);
  for (Line& line : lines) {
    while (!line.glyphs.empty() && IsSpace(line.glyphs.back().ch)) {
      line.glyphs.pop_back();
    }
    if (line.size <= 0) {
      line.size = std::max(1.0, line.y2 - line.y1);
    }
  }
  return lines;
}

// Whether `next` continues the paragraph whose last line is `group.lines.back()`.
// A list item's first line: a bullet, or a number followed by "." or ")", then a space.
bool StartsListItem(const Line& line) {
  const std::vector<Glyph>& g = line.glyphs;
  if (g.empty()) {
    return false;
  }
  static const gunichar kBullets[] = {0x2022, 0x25AA, 0x25E6, 0x25CF, 0x25A0, 0x2013,
                                      '-',    '*',    0x00B7, 0x2219, 0x25C6, 0x2605};
  if (std::find(std::begin(kBullets), std::end(kBullets), g[0].ch) != std::end(kBullets)) {
    return g.size() > 1 && IsSpace(g[1].ch);
  }
  size_t i = 0;
  while (i < g.size() && i < 3 && g_unichar_isdigit(g[i].ch)) {
    ++i;
  }
  return i > 0 && i + 1 < g.size() && (g[i].ch == '.' || g[i].ch == ')') && IsSpace(g[i + 1].ch);
}

bool ContinuesParagraph(const LineGroup& group, const Line& next) {
  const Line& prev = *group.lines.back();
  const double size = std::max(prev.size, next.size);
  if (std::fabs(prev.size - next.size) > 0.15 * size) {
    return false;
  }
  if (prev.all_bold != next.all_bold) {
    return false;
  }
  const double gap = next.y1 - prev.y2;
  if (gap < -0.5 * size || gap > 0.5 * size) {
    return false;
  }
  if (next.x1 >= prev.x2 || prev.x1 >= next.x2) {
    return false;  // no horizontal overlap: another column
  }
  if (StartsListItem(next)) {
    return false;
  }
  // A new paragraph whose first line is indented; but the lines of a list item hang under its
  // text, after the bullet.
  const bool hanging = StartsListItem(*group.lines.front()) && next.x1 < group.x1 + 4 * size;
  if (next.x1 > group.x1 + 0.8 * size && !hanging) {
    return false;
  }
  // The previous line ends well before the column's edge: it closed its paragraph.
  const double right = std::max(group.x2, next.x2);
  if (prev.x2 < right - 3 * size) {
    return false;
  }
  return true;
}

void AppendGlyph(const Glyph& glyph, const std::vector<Attr>& attrs, Paragraph* para) {
  const Attr fallback;
  const Attr& attr = glyph.attr >= 0 ? attrs[static_cast<size_t>(glyph.attr)] : fallback;
  char utf8[8];
  const int len = g_unichar_to_utf8(IsSpace(glyph.ch) ? ' ' : glyph.ch, utf8);
  if (!para->runs.empty()) {
    TextRun& last = para->runs.back();
    if (last.font == attr.face.family && last.size_pt == attr.size && last.bold == attr.face.bold &&
        last.italic == attr.face.italic && last.underline == attr.underline &&
        last.color == attr.color) {
      last.text.append(utf8, static_cast<size_t>(len));
      return;
    }
    if (IsSpace(glyph.ch)) {  // a space between two styles belongs to the run before
      last.text.push_back(' ');
      return;
    }
  }
  TextRun run;
  run.text.assign(utf8, static_cast<size_t>(len));
  run.font = attr.face.family;
  run.size_pt = attr.size;
  run.bold = attr.face.bold;
  run.italic = attr.face.italic;
  run.underline = attr.underline;
  run.color = attr.color;
  para->runs.push_back(std::move(run));
}

Paragraph BuildParagraph(const LineGroup& group, const std::vector<Attr>& attrs) {
  Paragraph para;
  for (size_t i = 0; i < group.lines.size(); ++i) {
    const Line& line = *group.lines[i];
    if (i > 0 && !para.runs.empty()) {
      const Line& prev = *group.lines[i - 1];
      const gunichar end = prev.glyphs.back().ch;
      const gunichar start = line.glyphs.front().ch;
      if (!IsCjk(end) && !IsCjk(start) && end != '-') {
        para.runs.back().text.push_back(' ');
      }
    }
    for (const Glyph& glyph : line.glyphs) {
      AppendGlyph(glyph, attrs, &para);
    }
  }
  if (group.lines.size() > 1) {
    const double span = group.lines.back()->y2 - group.lines.front()->y2;
    para.line_pitch_pt = span / static_cast<double>(group.lines.size() - 1);
  }
  return para;
}

void SetAlignment(const LineGroup& group, double left, double right, Paragraph* para) {
  const double width = right - left;
  if (width <= 0) {
    return;
  }
  const double size = group.lines.front()->size;
  const double middle = (left + right) / 2;
  bool centered = group.x1 > left + 2 * size && group.x2 < right - 2 * size;
  for (const Line* line : group.lines) {
    centered = centered && std::fabs((line->x1 + line->x2) / 2 - middle) < 0.03 * width;
  }
  // Justified text: every line but the last ends exactly at the column's edge.
  bool justified = group.lines.size() >= 3;
  for (size_t i = 0; justified && i + 1 < group.lines.size(); ++i) {
    justified = std::fabs(group.lines[i]->x2 - group.x2) < 1.0;
  }
  if (centered) {
    para->align = Align::kCenter;
  } else if (justified) {
    para->align = Align::kJustify;
  } else if (group.x1 > left + 0.4 * width && std::fabs(group.x2 - right) < size) {
    para->align = Align::kRight;
  }
}

double Clamp(double value, double low, double high) { return std::max(low, std::min(high, value)); }

// A picture or table with the box it takes on the page.
struct Placed {
  double top = 0;
  Block block;
  Box box;
};

// The picture of `jpegs` drawn in the box (x, y, width, height), taken out of the list; null
// when none is. Of several near the box (small pictures side by side), the one whose corner
// lies nearest: poppler gives the corner as it is but rounds the size up to whole points.
std::optional<JpegPicture> TakeJpeg(std::vector<JpegPicture>* jpegs, double x, double y,
                                    double width, double height) {
  constexpr double kSlack = 2;  // points
  auto best = jpegs->end();
  double best_distance = 0;
  for (auto it = jpegs->begin(); it != jpegs->end(); ++it) {
    if (std::fabs(it->x1 - x) < kSlack && std::fabs(it->y1 - y) < kSlack &&
        std::fabs(it->x2 - (x + width)) < kSlack && std::fabs(it->y2 - (y + height)) < kSlack) {
      const double distance =
          std::fabs(it->x1 - x) + std::fabs(it->y1 - y) +
          (std::fabs(it->x2 - (x + width)) + std::fabs(it->y2 - (y + height))) / 8;
      if (best == jpegs->end() || distance < best_distance) {
        best = it;
        best_distance = distance;
      }
    }
  }
  if (best == jpegs->end()) {
    return std::nullopt;
  }
  JpegPicture found = std::move(*best);
  jpegs->erase(best);
  return found;
}

// Whether every pixel of an ARGB32 `surface` is opaque: poppler gives pictures without
// transparency that form too.
bool Opaque(cairo_surface_t* surface) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      if ((row[x] >> 24U) != 0xFFU) {
        return false;
      }
    }
  }
  return true;
}

// `surface` (cairo's native-endian words, premultiplied when with alpha) as 8-bit RGB or
// RGBA rows.
std::vector<unsigned char> PlainPixels(cairo_surface_t* surface, bool alpha) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const size_t channels = alpha ? 4 : 3;
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) *
                                    channels);
  unsigned char* out = pixels.data();
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = row[x];
      const unsigned a = alpha ? pixel >> 24U : 255U;
      auto channel = [&](unsigned shift) {
        const unsigned value = (pixel >> shift) & 0xFFU;
        return static_cast<unsigned char>(a == 0     ? 0
                                          : a == 255 ? value
                                                     : (value * 255 + a / 2) / a);
      };
      *out++ = channel(16);
      *out++ = channel(8);
      *out++ = channel(0);
      if (alpha) {
        *out++ = static_cast<unsigned char>(a);
      }
    }
  }
  return pixels;
}

// 8-bit pixel rows as a PNG file. libpng's quick setting: a somewhat larger file for a
// fraction of the time its best compression takes on large screenshots.
bool WritePng(const unsigned char* pixels, int width, int height, png_uint_32 format,
              Image* image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = format;
  png.flags = PNG_IMAGE_FLAG_FAST;
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  image->data.resize(size);
  const bool written =
      png_image_write_to_memory(&png, image->data.data(), &size, 0, pixels, 0, nullptr) != 0;
  png_image_free(&png);
  if (!written) {
    image->data.clear();
    return false;
  }
  image->data.resize(size);
  image->format = PictureFormat::kPng;
  image->pixel_width = width;
  image->pixel_height = height;
  return true;
}

// The picture poppler decodes, stored as PNG.
bool EncodePng(PopplerPage* page, int image_id, Image* image) {
  cairo_surface_t* surface = poppler_page_get_image(page, image_id);
  if (surface == nullptr) {
    return false;
  }
  cairo_surface_flush(surface);
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  const bool alpha = format == CAIRO_FORMAT_ARGB32 && !Opaque(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  if ((format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) || width < 1 || height < 1) {
    cairo_surface_destroy(surface);
    return false;
  }
  const std::vector<unsigned char> pixels = PlainPixels(surface, alpha);
  cairo_surface_destroy(surface);
  return WritePng(pixels.data(), width, height, alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB, image);
}

// A picture the file stores as plain pixels, decoded from the file without rendering the
// page, stored as PNG.
bool EncodeDecoded(const JpegPicture& picture, Image* image) {
  Pixels pixels;
  if (!picture.decode(&pixels) || pixels.width < 1 || pixels.height < 1) {
    return false;
  }
  static const png_uint_32 kFormats[] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB,
                                         PNG_FORMAT_RGBA};
  if (pixels.channels < 1 || pixels.channels > 4) {
    return false;
  }
  // An alpha channel that hides nothing is left out.
  if (pixels.channels == 2 || pixels.channels == 4) {
    const size_t step = static_cast<size_t>(pixels.channels);
    bool opaque = true;
    for (size_t i = step - 1; opaque && i < pixels.data.size(); i += step) {
      opaque = pixels.data[i] == 0xFF;
    }
    if (opaque) {
      size_t out = 0;
      for (size_t i = 0; i < pixels.data.size(); ++i) {
        if (i % step != step - 1) {
          pixels.data[out++] = pixels.data[i];
        }
      }
      pixels.data.resize(out);
      --pixels.channels;
    }
  }
  return WritePng(pixels.data.data(), pixels.width, pixels.height, kFormats[pixels.channels - 1],
                  image);
}

// The pictures of the page as its content lists them, when it lists every one: JPEG as the
// file stores them, the others as PNG. False, and nothing placed, when one cannot be decoded.
bool PlaceKnownPictures(const std::vector<JpegPicture>& pictures, std::vector<Placed>* images) {
  std::vector<Placed> placed;
  for (const JpegPicture& picture : pictures) {
    const double width = picture.x2 - picture.x1;
    const double height = picture.y2 - picture.y1;
    if (width < 2 || height < 2) {
      continue;  // specks, as in ReadImages
    }
    Image image;
    image.width_pt = width;
    image.height_pt = height;
    if (!picture.jpeg.empty()) {
      image.format = PictureFormat::kJpeg;
      image.data = picture.jpeg;
      image.pixel_width = picture.pixel_width;
      image.pixel_height = picture.pixel_height;
    } else if (!picture.decode || !EncodeDecoded(picture, &image)) {
      return false;
    }
    const Box box{picture.x1, picture.y1, picture.x2, picture.y2};
    placed.push_back(Placed{box.y1, std::move(image), box});
  }
  *images = std::move(placed);
  return true;
}

// Images of the page with their boxes: JPEG pictures as the file stores them, the others
// as PNG.
std::vector<Placed> ReadImages(PopplerPage* page, double page_width, double page_height,
                               std::vector<JpegPicture>* jpegs) {
  std::vector<Placed> images;
  GList* mapping = poppler_page_get_image_mapping(page);
  for (GList* item = mapping; item != nullptr; item = item->next) {
    const auto* m = static_cast<const PopplerImageMapping*>(item->data);
    const double x = std::min(m->area.x1, m->area.x2);
    const double y = std::min(m->area.y1, m->area.y2);
    double width = std::fabs(m->area.x2 - m->area.x1);
    double height = std::fabs(m->area.y2 - m->area.y1);
    std::optional<JpegPicture> jpeg = TakeJpeg(jpegs, x, y, width, height);
    // poppler may give a picture stretched unevenly with its sides swapped; a box that only
    // fits the page the other way round is taken that way.
    const bool fits = x + width <= page_width + 1 && y + height <= page_height + 1;
    if (!fits && x + height <= page_width + 1 && y + width <= page_height + 1) {
      std::swap(width, height);
    }
    if (width < 2 || height < 2) {
      continue;
    }
    Image image;
    image.width_pt = width;
    image.height_pt = height;
    if (jpeg && !jpeg->jpeg.empty()) {
      image.format = PictureFormat::kJpeg;
      image.data = std::move(jpeg->jpeg);
      image.pixel_width = jpeg->pixel_width;
      image.pixel_height = jpeg->pixel_height;
    } else if (!(jpeg && jpeg->decode && EncodeDecoded(*jpeg, &image)) &&
               !EncodePng(page, m->image_id, &image)) {
      continue;
    }
    const Box box{x, y, x + width, y + height};
    images.push_back(Placed{box.y1, std::move(image), box});
  }
  poppler_page_free_image_mapping(mapping);
  return images;
}

std::vector<Box> GlyphBoxes(const std::vector<Line>& lines) {
  std::vector<Box> glyphs;
  for (const Line& line : lines) {
    for (const Glyph& glyph : line.glyphs) {
      if (!IsSpace(glyph.ch)) {
        glyphs.push_back(Box{glyph.x1, glyph.y1, glyph.x2, glyph.y2});
      }
    }
  }
  return glyphs;
}

// The first cell of the merged cell that the cell at `row`, `column` belongs to.
std::pair<size_t, size_t> MergeStart(const FoundTable& found, int row, int column) {
  auto r = static_cast<size_t>(row);
  auto c = static_cast<size_t>(column);
  if (found.merged_left.empty()) {
    return {r, c};
  }
  for (;;) {
    if (c > 0 && found.merged_left[r][c]) {
      --c;
    } else if (r > 0 && found.merged_up[r][c]) {
      --r;
    } else {
      return {r, c};
    }
  }
}

// Places the page's ruled tables; the text inside them leaves `lines` and fills their cells,
// glyph by glyph, since one text line of poppler may run across several cells.
void PlaceTables(const std::vector<FoundTable>& tables, std::vector<Line>* lines,
                 const std::vector<Attr>& attrs, std::vector<Placed>* placed) {
  for (const FoundTable& found : tables) {
    const size_t rows = found.row_edges.size() - 1;
    const size_t columns = found.column_edges.size() - 1;
    // cells[row][column]: the pieces of lines that fall into the cell, in reading order.
    std::vector<std::vector<std::vector<Line>>> cells(rows,
                                                      std::vector<std::vector<Line>>(columns));
    std::vector<Line> rest;
    for (Line& line : *lines) {
      if (!found.Contains((line.x1 + line.x2) / 2, (line.y1 + line.y2) / 2)) {
        rest.push_back(std::move(line));
        continue;
      }
      // Each glyph goes to the cell it lies in: one line of poppler may run across cells,
      // and down across rows too.
      Line* piece = nullptr;
      std::pair<size_t, size_t> piece_cell{rows, columns};
      for (const Glyph& glyph : line.glyphs) {
        if (IsSpace(glyph.ch)) {
          if (piece != nullptr && !piece->glyphs.empty()) {
            piece->glyphs.push_back(glyph);
          }
          continue;
        }
        const int row = found.RowAt((glyph.y1 + glyph.y2) / 2);
        const int column = found.ColumnAt((glyph.x1 + glyph.x2) / 2);
        if (row < 0 || column < 0) {
          continue;
        }
        const std::pair<size_t, size_t> at = MergeStart(found, row, column);
        if (piece == nullptr || at != piece_cell) {
          auto& cell = cells[at.first][at.second];
          cell.emplace_back();
          piece = &cell.back();
          piece->size = line.size;
          piece->all_bold = line.all_bold;
          piece_cell = at;
        }
        piece->glyphs.push_back(glyph);
        piece->x1 = std::min(piece->x1, glyph.x1);
        piece->y1 = std::min(piece->y1, glyph.y1);
        piece->x2 = std::max(piece->x2, glyph.x2);
        piece->y2 = std::max(piece->y2, glyph.y2);
      }
    }
    *lines = std::move(rest);
    Table table;
    for (size_t c = 0; c < columns; ++c) {
      table.column_widths_pt.push_back(found.column_edges[c + 1] - found.column_edges[c]);
    }
    table.rows.assign(rows, std::vector<TableCell>(columns));
    if (!found.merged_left.empty()) {
      for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < columns; ++c) {
          table.rows[r][c].merged_left = found.merged_left[r][c];
          table.rows[r][c].merged_up = found.merged_up[r][c];
        }
      }
    }
    for (size_t r = 0; r < rows; ++r) {
      for (size_t c = 0; c < columns; ++c) {
        std::vector<LineGroup> groups;
        for (Line& piece : cells[r][c]) {
          while (!piece.glyphs.empty() && IsSpace(piece.glyphs.back().ch)) {
            piece.glyphs.pop_back();
          }
          if (piece.glyphs.empty()) {
            continue;
          }
          if (!groups.empty() && ContinuesParagraph(groups.back(), piece)) {
            groups.back().Add(&piece);
          } else {
            groups.emplace_back();
            groups.back().Add(&piece);
          }
        }
        for (const LineGroup& group : groups) {
          table.rows[r][c].paragraphs.push_back(BuildParagraph(group, attrs));
        }
      }
    }
    const Box box{found.column_edges.front(), found.row_edges.front(), found.column_edges.back(),
                  found.row_edges.back()};
    placed->push_back(Placed{box.y1, std::move(table), box});
  }
}

// Pictures as large as the page (scans) are scaled down into the text area, keeping their
// proportions, so that each stays on its own page.
void FitImages(const PageModel& model, std::vector<Placed>* placed) {
  const double room_width = model.width_pt - model.margin_left_pt - model.margin_right_pt;
  const double room_height =
      model.height_pt - model.margin_top_pt - model.margin_bottom_pt - 4;  // its paragraph
  for (Placed& item : *placed) {
    auto* image = std::get_if<Image>(&item.block);
    if (image == nullptr || room_width <= 0 || room_height <= 0) {
      continue;
    }
    const double scale =
        std::min({1.0, room_width / image->width_pt, room_height / image->height_pt});
    image->width_pt *= scale;
    image->height_pt *= scale;
  }
}

struct ColumnSplit {
  bool found = false;
  size_t head = 0;      // leading paragraphs across the full width, above the columns
  double top = 0;       // where the columns begin
  double left_x2 = 0;   // right edge of the left column
  double right_x1 = 0;  // left edge of the right column
};

// Two columns among groups[head..]: the reading order runs down the left column, then the
// right one, and nothing of them crosses the gutter between.
ColumnSplit SplitAt(const std::vector<LineGroup>& groups, const std::vector<Placed>& placed,
                    size_t head) {
  ColumnSplit split;
  size_t turn = head;  // the first paragraph of the right column
  double left_x2 = -1e9;
  while (turn < groups.size() && (turn == head || groups[turn].x1 <= left_x2)) {
    left_x2 = std::max(left_x2, groups[turn].x2);
    ++turn;
  }
  if (turn == head || turn >= groups.size()) {
    return split;
  }
  double right_x1 = 1e9;
  double top = 1e9;
  size_t right_lines = 0;
  size_t left_lines = 0;
  for (size_t i = head; i < groups.size(); ++i) {
    top = std::min(top, groups[i].y1);
    if (i < turn) {
      left_lines += groups[i].lines.size();
    } else {
      right_x1 = std::min(right_x1, groups[i].x1);
      right_lines += groups[i].lines.size();
    }
  }
  if (right_x1 <= left_x2 + 6 || left_lines < 3 || right_lines < 3) {
    return split;
  }
  for (size_t i = 0; i < head; ++i) {
    if (groups[i].y2 > top + 1) {
      return split;  // the head must lie above the columns
    }
  }
  for (const Placed& item : placed) {
    const bool in_head = head > 0 && item.box.y2 <= top + 1;
    if (!in_head && item.box.x1 < left_x2 + 0.5 && item.box.x2 > right_x1 - 0.5) {
      return split;  // a picture or table across the gutter
    }
  }
  split.found = true;
  split.head = head;
  split.top = top;
  split.left_x2 = left_x2;
  split.right_x1 = right_x1;
  return split;
}

ColumnSplit FindColumns(const std::vector<LineGroup>& groups, const std::vector<Placed>& placed) {
  for (size_t head = 0; head <= 3 && head < groups.size(); ++head) {
    const ColumnSplit split = SplitAt(groups, placed, head);
    if (split.found) {
      return split;
    }
  }
  return ColumnSplit();
}

// The box around everything the page shows; a page of nothing gets an inch each side.
struct ContentBox {
  double left, right, top, bottom;
};

ContentBox FindContentBox(const std::vector<Line>& lines, const std::vector<Placed>& placed,
                          double width, double height) {
  if (lines.empty() && placed.empty()) return {72, width - 72, 72, height - 72};
  ContentBox box{width, 0, height, 0};
  auto widen = [&box](double x1, double y1, double x2, double y2) {
    box.left = std::min(box.left, x1);
    box.right = std::max(box.right, x2);
    box.top = std::min(box.top, y1);
    box.bottom = std::max(box.bottom, y2);
  };
  for (const Line& line : lines) widen(line.x1, line.y1, line.x2, line.y2);
  for (const Placed& item : placed) widen(item.box.x1, item.box.y1, item.box.x2, item.box.y2);
  return box;
}

void SetMargins(const ContentBox& box, double width, double height, PageModel* model) {
  model->margin_left_pt = Clamp(box.left, 18, 144);
  // Ragged lines end short of the right margin; pages are usually set symmetric.
  model->margin_right_pt = Clamp(std::min(width - box.right, model->margin_left_pt), 18, 144);
  model->margin_top_pt = Clamp(box.top - 2, 18, 144);
  // A small bottom margin, so that a page whose text runs taller in Word does not spill
  // onto a page of its own.
  model->margin_bottom_pt = Clamp(height - box.bottom - 2, 18, 36);
}

// Consecutive lines that continue one paragraph, in page order. The groups point into `lines`.
std::vector<LineGroup> GroupLines(const std::vector<Line>& lines) {
  std::vector<LineGroup> groups;
  for (const Line& line : lines) {
    if (groups.empty() || !ContinuesParagraph(groups.back(), line)) groups.emplace_back();
    groups.back().Add(&line);
  }
  return groups;
}

// Regions in reading order: 0 the full width (the whole page without columns, else the head
// above them), 1 the left column, 2 the right one.
int RegionOf(const ColumnSplit& split, double x1, double y2, bool head_group) {
  if (!split.found || head_group) return 0;
  if (split.head > 0 && y2 <= split.top + 1) return 0;
  return x1 < split.left_x2 + 0.5 ? 1 : 2;
}

// A left-aligned or justified paragraph's indent: the body lines give it; the first line may
// stand out or hang.
void SetIndent(const LineGroup& group, double column_x, Paragraph* para) {
  const double body_x = group.lines.size() > 1 ? group.lines[1]->x1 : group.x1;
  para->indent_pt = std::max(0.0, body_x - column_x);
  if (para->indent_pt < 2) para->indent_pt = 0;
  const double first_x = group.lines.front()->x1 - column_x;
  para->first_line_pt = std::max(-para->indent_pt, first_x - para->indent_pt);
  if (std::fabs(para->first_line_pt) < 2) para->first_line_pt = 0;
}

// Everything of one page ready to become the model's blocks, region by region.
struct PageLayout {
  const ContentBox& box;
  double height;
  const ColumnSplit& split;
  const std::vector<LineGroup>& groups;
  const std::vector<Attr>& attrs;
  std::vector<Placed>& placed;  // sorted by top; blocks are moved out as they are emitted
};

// The paragraphs of one region, with the pictures and tables of the region between them by
// their tops.
void EmitRegion(const PageLayout& page, int region, PageModel* model) {
  const ColumnSplit& split = page.split;
  const double column_left = region == 2 ? split.right_x1 : page.box.left;
  const double column_right = region == 1 ? split.left_x2 : page.box.right;
  const size_t first_block = model->blocks.size();
  double previous_bottom = region == 0 ? model->margin_top_pt : split.top;
  size_t next_placed = 0;
  auto place_up_to = [&](double y) {
    for (; next_placed < page.placed.size() && page.placed[next_placed].top <= y; ++next_placed) {
      Placed& item = page.placed[next_placed];
      if (RegionOf(split, item.box.x1, item.box.y2, false) == region) {
        model->blocks.push_back(std::move(item.block));
      }
    }
  };
  for (size_t g = 0; g < page.groups.size(); ++g) {
    const LineGroup& group = page.groups[g];
    if (RegionOf(split, group.x1, group.y2, split.found && g < split.head) != region) continue;
    place_up_to(group.y1 + 1);
    Paragraph para = BuildParagraph(group, page.attrs);
    SetAlignment(group, column_left, column_right, &para);
    if (para.align == Align::kLeft || para.align == Align::kJustify) {
      SetIndent(group, std::max(column_left, model->margin_left_pt), &para);
    }
    const double gap = group.y1 - previous_bottom;
    para.space_before_pt = gap > 0.3 * group.lines.front()->size ? std::min(gap, 400.0) : 0;
    previous_bottom = group.y2;
    model->blocks.push_back(std::move(para));
  }
  place_up_to(page.height + 1e6);
  if (region == 1 && split.found) {
    model->column_start = first_block;  // the head, when there is one, ends here
  }
  if (region == 2 && split.found) {
    if (first_block == model->blocks.size() ||
        !std::holds_alternative<Paragraph>(model->blocks[first_block])) {
      model->blocks.insert(model->blocks.begin() + static_cast<ptrdiff_t>(first_block),
                           Paragraph());
    }
    std::get<Paragraph>(model->blocks[first_block]).column_break_before = true;
  }
}

}  // namespace

bool AnalyzePage(PopplerPage* page, const AnalyzeOptions& options, PageModel* model,
                 bool* mapped_text) {
  double width = 0;
  double height = 0;
  poppler_page_get_size(page, &width, &height);
  model->width_pt = Clamp(width, 72, 1584);  // Word takes 1 to 22 inches
  model->height_pt = Clamp(height, 72, 1584);
  model->blocks.clear();

  std::vector<Attr> attrs;
  std::vector<Line> lines = ReadLines(page, &attrs);
  // A line holds at least one mapped character that is not a blank.
  if (mapped_text != nullptr) {
    *mapped_text = !lines.empty();
  }
  std::vector<Placed> placed;
  std::vector<JpegPicture> no_jpegs;
  std::vector<JpegPicture>* jpegs =
      options.drawing != nullptr ? &options.drawing->jpegs : &no_jpegs;
  // A page whose content shows no picture is not asked for them: poppler would run through
  // all of its drawing to find none.
  if (options.images && (options.drawing == nullptr || options.drawing->shows_pictures)) {
    // Pictures the content lists in full need no pass of the renderer to find them.
    const bool known = options.drawing != nullptr && options.drawing->pictures_known &&
                       PlaceKnownPictures(*jpegs, &placed);
    if (!known) {
      placed = ReadImages(page, width, height, jpegs);
    }
  }
  // Rules are painted paths: a page that draws no line has no ruled table to look for, and
  // the lines a page's content draws are enough to find its tables without rendering it.
  if (options.tables != nullptr) {
    const PageDrawing* drawing = options.drawing;
    if (drawing != nullptr && drawing->rules_known) {
      if (!drawing->rules.empty()) {
        PlaceTables(options.tables->FindInRules(drawing->rules, width, height), &lines, attrs,
                    &placed);
      }
    } else if (drawing == nullptr || drawing->paints_paths) {
      PlaceTables(options.tables->Find(page, width, height, GlyphBoxes(lines)), &lines, attrs,
                  &placed);
    }
  }

  const ContentBox box = FindContentBox(lines, placed, width, height);
  SetMargins(box, width, height, model);
  FitImages(*model, &placed);
  const std::vector<LineGroup> groups = GroupLines(lines);

  // Two text columns: every paragraph and every picture or table lies on one side of a
  // gutter, and the reading order runs down the left column, then down the right one.
  const ColumnSplit split = FindColumns(groups, placed);
  if (split.found) {
    model->columns = 2;
    model->column_gap_pt = split.right_x1 - split.left_x2;
  }
  std::sort(placed.begin(), placed.end(),
            [](const Placed& a, const Placed& b) { return a.top < b.top; });
  const PageLayout layout{box, height, split, groups, attrs, placed};
  for (int region = 0; region < 3; ++region) EmitRegion(layout, region, model);
  return true;
}

}  // namespace pdf2word
