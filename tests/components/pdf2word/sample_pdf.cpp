#include "tests/components/pdf2word/sample_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <fontconfig/fontconfig.h>

#include "localconvert/pdf_samples.h"

#include <sys/wait.h>
#include <unistd.h>

namespace testpdf {

struct SamplePdf::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  double height = 842;
};

SamplePdf::SamplePdf(const std::string& path, double width, double height)
    : impl_(std::make_unique<Impl>()) {
  impl_->surface = cairo_pdf_surface_create(path.c_str(), width, height);
  impl_->cr = cairo_create(impl_->surface);
  impl_->height = height;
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
  pango_cairo_context_set_resolution(pango_layout_get_context(layout), 72);
  pango_layout_context_changed(layout);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.family.c_str());
  pango_font_description_set_size(desc, static_cast<int>(font.size * PANGO_SCALE));
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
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
  y_ += static_cast<double>(h) / PANGO_SCALE;
  g_object_unref(layout);
}

void SamplePdf::ListItem(const std::string& utf8, const Font& font) {
  const double hang = 14;
  PangoLayout* layout = MakeLayout(impl_->cr, "\u2022\t" + utf8, font, width_);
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

void SamplePdf::Picture(double width, double height) {
  const int pw = 64;
  const int ph = 48;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
  cairo_t* icr = cairo_create(image);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, pw, ph);
  cairo_pattern_add_color_stop_rgb(gradient, 0, 0.9, 0.2, 0.1);
  cairo_pattern_add_color_stop_rgb(gradient, 1, 0.1, 0.3, 0.9);
  cairo_set_source(icr, gradient);
  cairo_paint(icr);
  cairo_pattern_destroy(gradient);
  cairo_destroy(icr);
  cairo_save(impl_->cr);
  cairo_translate(impl_->cr, x_, y_);
  cairo_scale(impl_->cr, width / pw, height / ph);
  cairo_set_source_surface(impl_->cr, image, 0, 0);
  cairo_paint(impl_->cr);
  cairo_restore(impl_->cr);
  cairo_surface_destroy(image);
  y_ += height;
}

void SamplePdf::RuledTable(const std::vector<std::vector<std::string>>& cells, const Font& font) {
  if (cells.empty() || cells.front().empty()) {
    return;
  }
  const size_t columns = cells.front().size();
  const double cell_width = width_ / static_cast<double>(columns);
  const double pad = 4;
  std::vector<double> rows{y_};
  for (const auto& row : cells) {
    double row_height = 0;
    for (size_t c = 0; c < row.size() && c < columns; ++c) {
      PangoLayout* layout = MakeLayout(impl_->cr, row[c], font, cell_width - 2 * pad);
      int w = 0;
      int h = 0;
      pango_layout_get_size(layout, &w, &h);
      cairo_set_source_rgb(impl_->cr, 0, 0, 0);
      cairo_move_to(impl_->cr, x_ + static_cast<double>(c) * cell_width + pad, rows.back() + pad);
      pango_cairo_show_layout(impl_->cr, layout);
      row_height = std::max(row_height, static_cast<double>(h) / PANGO_SCALE);
      g_object_unref(layout);
    }
    rows.push_back(rows.back() + row_height + 2 * pad);
  }
  cairo_set_line_width(impl_->cr, 0.75);
  for (double y : rows) {
    cairo_move_to(impl_->cr, x_, y);
    cairo_line_to(impl_->cr, x_ + width_, y);
  }
  for (size_t c = 0; c <= columns; ++c) {
    cairo_move_to(impl_->cr, x_ + static_cast<double>(c) * cell_width, rows.front());
    cairo_line_to(impl_->cr, x_ + static_cast<double>(c) * cell_width, rows.back());
  }
  cairo_stroke(impl_->cr);
  y_ = rows.back();
}

void SamplePdf::NextPage() {
  cairo_show_page(impl_->cr);
  y_ = 72;
}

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

void MakeTextPdf(const std::string& path, int pages, int words_per_page, bool chinese) {
  SamplePdf pdf(path);
  for (int page = 1; page <= pages; ++page) {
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
  return pdfsamples::EncryptPdf(in, out, user_password, "owner-secret", true, true, !forbid_copy);
}

bool InChildProcess(const std::function<void()>& make) {
  const pid_t child = fork();
  if (child == 0) {
    make();
    _exit(0);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void ReleaseFontCaches() {
  pango_cairo_font_map_set_default(nullptr);
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace testpdf
