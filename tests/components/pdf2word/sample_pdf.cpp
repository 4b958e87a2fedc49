/*
 * Draws sample PDFs with cairo and Pango for conversion tests. A SamplePdf holds a drawing
 * position, x_ and y_, and a column width; its text, table, box and picture methods draw there and
 * move y_ down by the height used, so the order of calls is the order on the page. Nothing breaks
 * pages by itself: callers use NextPage between pages and Close at the end. The remaining
 * functions build whole documents, make or decode pictures for comparison, and keep font library
 * state out of the test process.
 */
#include "tests/components/pdf2word/sample_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <deque>

#include "localconvert/pdf_samples.h"

#include <sys/wait.h>
#include <unistd.h>

namespace testpdf {

struct SamplePdf::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  double height = 842;
  // A deque leaves earlier strings in place as more are added, so the pointers already handed to
  // cairo stay valid.
  std::deque<std::string> jpegs;  // attached to pictures of the file being written
};

SamplePdf::SamplePdf(const std::string& path, double width, double height)
    : impl_(std::make_unique<Impl>()) {
  impl_->surface = cairo_pdf_surface_create(path.c_str(), width, height);
  impl_->cr = cairo_create(impl_->surface);
  impl_->height = height;
  // The right margin equals the left one until SetColumn sets another column.
  width_ = width - 2 * x_;
}

SamplePdf::~SamplePdf() { Close(); }

void SamplePdf::SetColumn(double x, double width, double y) {
  x_ = x;
  width_ = width;
  y_ = y;
}

namespace {

PangoLayout* MakeLayout(cairo_t* cr, const std::string& text, const Font& font, double width) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // At 72 dpi one point equals one cairo unit of a PDF surface, so font sizes and positions share
  // a scale. The layout must then be told that its context changed, or it could keep measurements
  // made at the old resolution.
  pango_cairo_context_set_resolution(pango_layout_get_context(layout), 72);
  pango_layout_context_changed(layout);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.family.c_str());
  pango_font_description_set_size(desc, static_cast<int>(font.size * PANGO_SCALE));
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  // Pango measures in 1/1024 units, hence the factor PANGO_SCALE here and the division wherever a
  // height is read back. The caller owns the returned layout and must unref it.
  pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(layout, text.c_str(), -1);
  return layout;
}

}  // namespace

void SamplePdf::Text(const std::string& utf8, const Font& font, bool justify) {
  PangoLayout* layout = MakeLayout(impl_->cr, utf8, font, width_);
  pango_layout_set_justify(layout, justify ? TRUE : FALSE);
  int w = 0;
  int h = 0;
  pango_layout_get_size(layout, &w, &h);
  cairo_set_source_rgb(impl_->cr, 0, 0, 0);
  cairo_move_to(impl_->cr, x_, y_);
  pango_cairo_show_layout(impl_->cr, layout);
  // The measured height includes every wrapped line: h = 40960 moves the position down by 40
  // points.
  y_ += static_cast<double>(h) / PANGO_SCALE;
  g_object_unref(layout);
}

void SamplePdf::ListItem(const std::string& utf8, const Font& font) {
  const double hang = 14;
  PangoLayout* layout = MakeLayout(impl_->cr, "\u2022\t" + utf8, font, width_);
  // A negative indent shifts all lines but the first, which gives a hanging indent. The tab stop
  // at the same 14 units puts the text after the bullet in line with the wrapped lines below it.
  pango_layout_set_indent(layout, static_cast<int>(-hang * PANGO_SCALE));
  PangoTabArray* tabs =
      pango_tab_array_new_with_positions(1, TRUE, PANGO_TAB_LEFT, static_cast<int>(hang));
  pango_layout_set_tabs(layout, tabs);
  pango_tab_array_free(tabs);
  int w = 0;
  int h = 0;
  pango_layout_get_size(layout, &w, &h);
  cairo_set_source_rgb(impl_->cr, 0, 0, 0);
  cairo_move_to(impl_->cr, x_, y_);
  pango_cairo_show_layout(impl_->cr, layout);
  y_ += static_cast<double>(h) / PANGO_SCALE;
  g_object_unref(layout);
}

namespace {

// The generated picture's colour at pixel (x, y): a diagonal gradient with a grid, so that
// a JPEG of it is not trivially small.
void PixelAt(int x, int y, int width, int height, unsigned char rgb[3]) {
  // t runs from 0 at the top left to just under 1 at the bottom right, which keeps every channel
  // within 0 to 255. In a 100 by 100 picture, pixel (50, 50) has t = 0.5 and lies off the grid, so
  // its colour is 130, 65, 127.
  const double t = (static_cast<double>(x) / width + static_cast<double>(y) / height) / 2;
  const bool grid = x % 16 == 0 || y % 16 == 0;
  rgb[0] = grid ? 255 : static_cast<unsigned char>(230 - 200 * t);
  rgb[1] = grid ? 255 : static_cast<unsigned char>(50 + 30 * t);
  rgb[2] = grid ? 255 : static_cast<unsigned char>(25 + 205 * t);
}

}  // namespace

std::string PicturePixels(int width, int height) {
  std::string rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, '\0');
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are packed without padding, the same layout that DecodedRgb returns, so the two
      // strings can be compared directly. With width 10, pixel (3, 2) starts at byte (2 * 10 + 3)
      // * 3 = 69.
      PixelAt(x, y, width, height,
              reinterpret_cast<unsigned char*>(rgb.data()) +
                  (static_cast<ptrdiff_t>(y) * width + x) * 3);
    }
  }
  return rgb;
}

// On failure the result is empty and both sizes are 0. The loader owns the pixbuf, so the pixels
// must be copied before the loader is released, and the pixbuf gets no unref of its own.
std::string DecodedRgb(const std::string& file, int* width, int* height) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  std::string rgb;
  *width = 0;
  *height = 0;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(file.data()), file.size(),
                              nullptr) != FALSE &&
      gdk_pixbuf_loader_close(loader, nullptr) != FALSE) {
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) {
      *width = gdk_pixbuf_get_width(pixbuf);
      *height = gdk_pixbuf_get_height(pixbuf);
      const int channels = gdk_pixbuf_get_n_channels(pixbuf);
      const int stride = gdk_pixbuf_get_rowstride(pixbuf);
      const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
      for (int y = 0; y < *height; ++y) {
        for (int x = 0; x < *width; ++x) {
          // Rows may be padded, so they are found by stride, and pixels are stepped by channel
          // count. Taking three bytes drops an alpha channel.
          const guchar* p = pixels + static_cast<ptrdiff_t>(y) * stride + x * channels;
          rgb.append(reinterpret_cast<const char*>(p), 3);
        }
      }
    }
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return rgb;
}

std::string MakeJpeg(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (pixbuf == nullptr) {
    return {};
  }
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      PixelAt(x, y, width, height, pixels + static_cast<ptrdiff_t>(y) * stride + 3 * x);
    }
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  std::string jpeg;
  // If encoding fails, the string stays empty; g_free accepts the null buffer.
  if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "85",
                                nullptr) != FALSE) {
    jpeg.assign(buffer, size);
  }
  g_free(buffer);
  g_object_unref(pixbuf);
  return jpeg;
}

void SamplePdf::Picture(double width, double height, int pixels_wide, int pixels_high, bool jpeg) {
  const int pw = pixels_wide;
  const int ph = pixels_high;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
  // Cairo requires a flush before its pixel memory is touched directly and a mark_dirty
  // afterwards, or it may work from stale contents.
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < ph; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < pw; ++x) {
      unsigned char rgb[3];
      PixelAt(x, y, pw, ph, rgb);
      // RGB24 holds a pixel as one native-endian 32-bit number with red in the higher bits: 130,
      // 65, 127 becomes 0x82417F. Writing whole integers keeps this independent of byte order.
      row[x] = (uint32_t{rgb[0]} << 16U) | (uint32_t{rgb[1]} << 8U) | rgb[2];
    }
  }
  cairo_surface_mark_dirty(image);
  if (jpeg) {
    // cairo embeds the attached JPEG as it is instead of the raw pixels.
    // The bytes live as long as the file, which cairo writes at the latest when it closes.
    const std::string& bytes = impl_->jpegs.emplace_back(MakeJpeg(pw, ph));
    // With no destroy callback, cairo leaves the bytes to their owner, here impl_->jpegs.
    cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_JPEG,
                                reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                nullptr, nullptr);
  }
  cairo_save(impl_->cr);
  cairo_translate(impl_->cr, x_, y_);
  // Maps pixels to points: 400 pixels shown 200 points wide give a factor of 0.5. Save and restore
  // confine this scale to the picture.
  cairo_scale(impl_->cr, width / pw, height / ph);
  cairo_set_source_surface(impl_->cr, image, 0, 0);
  cairo_paint(impl_->cr);
  cairo_restore(impl_->cr);
  cairo_surface_destroy(image);
  y_ += height;
}

// A cell "<" continues the cell to its left and "^" the one above. The first row sets the number
// of columns; shorter rows are filled with empty cells and extra cells are ignored. Text is drawn
// first, because row heights, and so the positions of the rules, are known only after it is laid
// out.
void SamplePdf::RuledTable(const std::vector<std::vector<std::string>>& cells, const Font& font) {
  if (cells.empty() || cells.front().empty()) {
    return;
  }
  const size_t columns = cells.front().size();
  const double cell_width = width_ / static_cast<double>(columns);
  const double pad = 4;
  auto text_of = [&](size_t r, size_t c) {
    return c < cells[r].size() ? cells[r][c] : std::string();
  };
  // Holds the row boundaries, one more than there are rows, so row r lies between rows[r] and
  // rows[r + 1].
  std::vector<double> rows{y_};
  for (size_t r = 0; r < cells.size(); ++r) {
    double row_height = 0;
    for (size_t c = 0; c < columns; ++c) {
      const std::string text = text_of(r, c);
      if (text == "<" || text == "^") {
        continue;  // covered by a merged cell
      }
      size_t span = 1;
      // Each "<" that follows widens the text area by one column. With columns of 100 points, a
      // span of 2 leaves 200 - 8 = 192 points for text.
      while (c + span < columns && text_of(r, c + span) == "<") {
        ++span;
      }
      PangoLayout* layout =
          MakeLayout(impl_->cr, text, font, static_cast<double>(span) * cell_width - 2 * pad);
      int w = 0;
      int h = 0;
      pango_layout_get_size(layout, &w, &h);
      cairo_set_source_rgb(impl_->cr, 0, 0, 0);
      cairo_move_to(impl_->cr, x_ + static_cast<double>(c) * cell_width + pad, rows.back() + pad);
      pango_cairo_show_layout(impl_->cr, layout);
      // The tallest text sets the row's height. Covered cells add nothing, so a row made up only
      // of them is just the padding, 8 points high.
      row_height = std::max(row_height, static_cast<double>(h) / PANGO_SCALE);
      g_object_unref(layout);
    }
    rows.push_back(rows.back() + row_height + 2 * pad);
  }
  cairo_set_line_width(impl_->cr, 0.75);
  // The outline, then the inner rules, each piece left out where a merged cell covers it.
  cairo_rectangle(impl_->cr, x_, rows.front(), width_, rows.back() - rows.front());
  for (size_t r = 0; r < cells.size(); ++r) {
    for (size_t c = 0; c < columns; ++c) {
      const double x = x_ + static_cast<double>(c) * cell_width;
      // Each cell draws its own left and top rule, except at the table's edge, where the outline
      // already runs. For {"a", "<", "b"} only the rule left of "b" is drawn between columns.
      if (c > 0 && text_of(r, c) != "<") {
        cairo_move_to(impl_->cr, x, rows[r]);
        cairo_line_to(impl_->cr, x, rows[r + 1]);
      }
      if (r > 0 && text_of(r, c) != "^") {
        cairo_move_to(impl_->cr, x, rows[r]);
        cairo_line_to(impl_->cr, x + cell_width, rows[r]);
      }
    }
  }
  cairo_stroke(impl_->cr);
  y_ = rows.back();
}

void SamplePdf::Boxed(const std::string& utf8, const Font& font, bool shaded) {
  const double pad = 6;
  const double top = y_;
  PangoLayout* layout = MakeLayout(impl_->cr, utf8, font, width_ - 2 * pad);
  int w = 0;
  int h = 0;
  pango_layout_get_size(layout, &w, &h);
  const double height = static_cast<double>(h) / PANGO_SCALE + 2 * pad;
  // The box goes down before the text, since its fill would otherwise cover the words. Its height
  // therefore comes from the layout measured above plus padding on both sides.
  cairo_rectangle(impl_->cr, x_, top, width_, height);
  if (shaded) {
    cairo_set_source_rgb(impl_->cr, 0.85, 0.85, 0.85);
    // Preserving the path lets the stroke below outline the same rectangle.
    cairo_fill_preserve(impl_->cr);
  }
  cairo_set_source_rgb(impl_->cr, 0, 0, 0);
  cairo_set_line_width(impl_->cr, 0.75);
  cairo_stroke(impl_->cr);
  cairo_move_to(impl_->cr, x_ + pad, top + pad);
  pango_cairo_show_layout(impl_->cr, layout);
  g_object_unref(layout);
  y_ = top + height;
}

void SamplePdf::FilledShapes() {
  cairo_set_source_rgb(impl_->cr, 0.6, 0.6, 0.6);
  cairo_rectangle(impl_->cr, x_, y_, width_, 40);
  cairo_fill(impl_->cr);
  cairo_set_source_rgb(impl_->cr, 0.1, 0.1, 0.1);
  // 6.3 is slightly more than two pi, so the circle closes. It spans y_ + 60 to y_ + 140, clear of
  // the 40-point bar above and within the 150 points that y_ moves on.
  cairo_arc(impl_->cr, x_ + 60, y_ + 100, 40, 0, 6.3);
  cairo_fill(impl_->cr);
  cairo_set_source_rgb(impl_->cr, 0, 0, 0);
  y_ += 150;
}

void SamplePdf::NextPage() {
  cairo_show_page(impl_->cr);
  // Only the vertical position starts again; the column's x_ and width_ carry over to the new
  // page.
  y_ = 72;
}

// A null cr marks the file as closed, so the destructor may call this after an explicit Close; a
// repeated call just returns true. Finishing the surface writes out the last page and the rest of
// the file, so the status is read after that and before the surface is released.
bool SamplePdf::Close() {
  if (impl_->cr == nullptr) {
    return true;
  }
  cairo_destroy(impl_->cr);
  impl_->cr = nullptr;
  cairo_surface_finish(impl_->surface);
  const bool ok = cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(impl_->surface);
  impl_->surface = nullptr;
  return ok;
}

void MakeTablePdf(const std::string& path, int pages, int rows) {
  SamplePdf pdf(path);
  const Font small{"DejaVu Sans", 9};
  for (int page = 1; page <= pages; ++page) {
    if (page > 1) {
      pdf.NextPage();
    }
    pdf.Text("Tables " + std::to_string(page), Font{"DejaVu Sans", 16, true});
    pdf.Gap(6);
    pdf.Text("The figures of this page stand in the two tables below, one value per cell.");
    for (int table = 0; table < 2; ++table) {
      pdf.Gap(12);
      std::vector<std::vector<std::string>> cells;
      for (int r = 0; r < rows; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < 4; ++c) {
          // The number after "c" counts rows across both tables, which makes each cell text unique
          // in the document: with 10 rows, the second table on page 1 starts at "r1c10x0".
          row.push_back("r" + std::to_string(page) + "c" + std::to_string(table * rows + r) + "x" +
                        std::to_string(c));
        }
        cells.push_back(std::move(row));
      }
      pdf.RuledTable(cells, small);
    }
  }
  pdf.Close();
}

void MakeTextPdf(const std::string& path, int pages, int words_per_page, bool chinese) {
  SamplePdf pdf(path);
  for (int page = 1; page <= pages; ++page) {
    // A new surface already has its first page, so a break here would leave a blank one in front.
    if (page > 1) {
      pdf.NextPage();
    }
    Font heading{"DejaVu Sans", 18, true, false};
    pdf.Text("Heading " + std::to_string(page), heading);
    pdf.Gap(8);
    if (chinese) {
      pdf.Text("中文段落测试：转换器必须完整保留这些汉字。", Font{"Noto Sans CJK SC", 12});
      pdf.Gap(8);
    }
    std::string paragraph;
    for (int i = 0; i < words_per_page; ++i) {
      paragraph += "w" + std::to_string(page) + "x" + std::to_string(i);
      // Ends a paragraph after every 60th word and after the last one: 150 words give paragraphs
      // of 60, 60 and 30. The space is added only between words of one paragraph.
      if (i % 60 == 59 || i + 1 == words_per_page) {
        pdf.Text(paragraph, Font{"DejaVu Serif", 11});
        pdf.Gap(6);
        paragraph.clear();
      } else {
        paragraph += ' ';
      }
    }
  }
  pdf.Close();
}

bool EncryptPdf(const std::string& in, const std::string& out, const std::string& user_password,
                bool forbid_copy) {
  // The final argument has the opposite sense of forbid_copy, hence the negation.
  return pdfsamples::EncryptPdf(in, out, user_password, "owner-secret", true, true, !forbid_copy);
}

// Font caches and other memory that `make` fills vanish with the child, so only its files reach
// the caller. The result is true only for exit status 0: a failed fork, a crash or an _exit(1)
// inside `make` gives false.
bool InChildProcess(const std::function<void()>& make) {
  const pid_t child = fork();
  if (child == 0) {
    make();
    // _exit skips the exit handlers and stdio flushing inherited from the parent, which would
    // otherwise run in both processes.
    _exit(0);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Goes from user to used: Pango's font map holds cairo fonts, and those hold fontconfig data, so
// fontconfig is shut down last. No layout, surface or other cairo object may be alive when this
// runs.
void ReleaseFontCaches() {
  pango_cairo_font_map_set_default(nullptr);
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace testpdf
