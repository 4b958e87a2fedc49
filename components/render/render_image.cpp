/*
 * Loads pictures in two steps: Load() reads just the size from the file's header and remembers the
 * name, and Decode() turns the file into cairo surfaces when a call first needs pixels or a frame
 * count. LoadScaled() skips the delay and decodes at once to a bounded size. Animated files become
 * a list of frames walked by frame_, while a single frame is walked by its grid cells through row_
 * and column_. CurrentSurface() joins both for drawing. The image owns its surfaces, and Clear()
 * releases them before each load and at destruction.
 */
#include "components/render/render_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "components/render/render_font.h"

namespace kelm_render {
namespace {

// Frames kept from one animated file at most; longer animations are cut.
constexpr int kMaxFrames = 256;
// A frame shown "forever" ends the animation.
constexpr int kStillFrame = -1;

// The pixbuf's pixels as a premultiplied ARGB32 surface; null when cairo refuses the size.
cairo_surface_t* SurfaceFromPixbuf(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
  // Refuses layouts the loop below cannot read: it takes one byte per sample and, with alpha, a
  // fourth channel.
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4 : 3)) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Cairo requires a flush before its pixels are touched directly and a mark_dirty after, or it
  // may use stale content.
  cairo_surface_flush(surface);
  const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
  const int source_stride = gdk_pixbuf_get_rowstride(pixbuf);
  unsigned char* target = cairo_image_surface_get_data(surface);
  const int target_stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    // Rows are found by stride, since either side may pad them beyond width times channels.
    const guchar* in = source + static_cast<ptrdiff_t>(y) * source_stride;
    auto* out =
        reinterpret_cast<std::uint32_t*>(target + static_cast<ptrdiff_t>(y) * target_stride);
    for (int x = 0; x < width; ++x, in += channels) {
      const std::uint32_t a = alpha ? in[3] : 0xFF;
      // Cairo wants colours premultiplied by alpha; adding 127 rounds to nearest. Example: red 200
      // at alpha 128 gives (25600 + 127) / 255 = 100. An opaque pixel keeps its values.
      const std::uint32_t r = (in[0] * a + 127) / 255;
      const std::uint32_t g = (in[1] * a + 127) / 255;
      const std::uint32_t b = (in[2] * a + 127) / 255;
      out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// The loader that reads a file of this name's extension; null when the name tells nothing.
const char* LoaderTypeFor(std::string_view file) {
  static constexpr std::pair<std::string_view, const char*> kTypes[] = {
      {".png", "png"}, {".gif", "gif"}, {".jpg", "jpeg"}, {".jpeg", "jpeg"}, {".bmp", "bmp"}};
  // Only the last dot counts: "a.b.JPG" gives ".jpg" and so "jpeg". A dot in a folder name yields
  // something like ".d/pic", which matches no entry.
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  std::string extension(file.substr(dot));
  // The cast to unsigned char matters, because tolower is undefined for negative values and UTF-8
  // bytes can be negative as char.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return type;
  }
  return nullptr;
}

// The size a picture file gives in its header. Read by the loader its extension names, and only
// as far as the header: guessing the type from the content and decoding a small file whole, as
// gdk_pixbuf_get_file_info does, cost as much as decoding it. A file whose content is not what
// its name says is asked of gdk_pixbuf_get_file_info.
bool ReadPictureSize(const std::string& file, int* width, int* height) {
  struct Size {
    int width = 0;
    int height = 0;
  } size;
  if (const char* type = LoaderTypeFor(file)) {
    if (GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr)) {
      // The loader calls this from within gdk_pixbuf_loader_write once it knows the dimensions. It
      // writes into the local `size`, which outlives the loader.
      g_signal_connect(loader, "size-prepared",
                       G_CALLBACK(+[](GdkPixbufLoader*, gint w, gint h, gpointer data) {
                         static_cast<Size*>(data)->width = w;
                         static_cast<Size*>(data)->height = h;
                       }),
                       &size);
      if (FILE* in = std::fopen(file.c_str(), "rb")) {
        guchar chunk[256];
        // Feeds 256 bytes at a time until the callback has set the width, the file ends or the
        // loader rejects the data; in the last two cases the size stays 0 and the fallback below
        // is tried.
        while (size.width == 0) {
          const size_t n = std::fread(chunk, 1, sizeof chunk, in);
          if (n == 0 || !gdk_pixbuf_loader_write(loader, chunk, n, nullptr)) break;
        }
        std::fclose(in);
      }
      gdk_pixbuf_loader_close(loader, nullptr);  // cut short on purpose: its error says so
      g_object_unref(loader);
    }
  }
  if (size.width < 1 || size.height < 1) {
    if (gdk_pixbuf_get_file_info(file.c_str(), &size.width, &size.height) == nullptr) return false;
  }
  *width = size.width;
  *height = size.height;
  return *width > 0 && *height > 0;
}

// The file decoded by the loader its name gives (no guess at the type from the content), else
// by whichever loader the content calls for; null when it does not decode.
GdkPixbufAnimation* DecodeFile(const std::string& file) {
  const char* type = LoaderTypeFor(file);
  gchar* bytes = nullptr;
  gsize length = 0;
  if (type != nullptr && g_file_get_contents(file.c_str(), &bytes, &length, nullptr)) {
    GdkPixbufAnimation* animation = nullptr;
    if (GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr)) {
      const bool written =
          gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes), length, nullptr);
      // Closing comes first in the expression so that it happens even after a failed write. A
      // truncated or mislabelled file leaves `whole` false and goes on to the fallback.
      const bool whole = gdk_pixbuf_loader_close(loader, nullptr) && written;
      if (GdkPixbufAnimation* decoded = gdk_pixbuf_loader_get_animation(loader);
          whole && decoded != nullptr) {
        // The loader owns its animation, so a reference of our own must be taken before the loader
        // is released. The caller unrefs the result.
        animation = GDK_PIXBUF_ANIMATION(g_object_ref(decoded));
      }
      g_object_unref(loader);
    }
    g_free(bytes);
    if (animation != nullptr) return animation;
  }
  return gdk_pixbuf_animation_new_from_file(file.c_str(), nullptr);
}

// The size and stride checks come first and guard the memcmp, which reads the same number of bytes
// from both surfaces.
bool SamePixels(cairo_surface_t* a, cairo_surface_t* b) {
  const int height = cairo_image_surface_get_height(a);
  return cairo_image_surface_get_width(a) == cairo_image_surface_get_width(b) &&
         height == cairo_image_surface_get_height(b) &&
         cairo_image_surface_get_stride(a) == cairo_image_surface_get_stride(b) &&
         std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b),
                     static_cast<size_t>(cairo_image_surface_get_stride(a)) * height) == 0;
}

}  // namespace

Image::~Image() { Clear(); }

// Leaves the grid, the mode and the selected cell alone; the two load methods reset the cell
// themselves.
void Image::Clear() {
  for (cairo_surface_t* frame : frames_) cairo_surface_destroy(frame);
  frames_.clear();
  pending_.clear();
  width_ = 0;
  height_ = 0;
  frame_ = 0;
}

bool Image::Load(std::wstring_view path) {
  Clear();
  column_ = 0;
  row_ = 0;
  std::string file = WideToUtf8(path);
  int width = 0;
  int height = 0;
  // True from Load() means the header gave a size, not that the pixels decode; a later Decode()
  // can still leave the image empty.
  if (!ReadPictureSize(file, &width, &height)) return false;
  pending_ = std::move(file);
  width_ = width;
  height_ = height;
  return true;
}

void Image::Decode() const {
  if (pending_.empty()) return;
  // The name is taken out before decoding, so a file that fails is not tried again on every
  // repaint. With no frames and no pending name, IsLoaded() then turns false and the cell sizes
  // become 0.
  const std::string file = std::exchange(pending_, std::string());
  GdkPixbufAnimation* animation = DecodeFile(file);
  if (animation == nullptr) return;
  if (gdk_pixbuf_animation_is_static_image(animation) != FALSE) {
    GdkPixbuf* still = gdk_pixbuf_animation_get_static_image(animation);
    if (still != nullptr) {
      if (cairo_surface_t* surface = SurfaceFromPixbuf(still)) frames_.push_back(surface);
    }
  } else {
    // Step through one round of the animation by each frame's own delay. The iterator works
    // on wall-clock times, so a fixed start time makes it a plain frame walk.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal time{0, 0};
    GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(animation, &time);
    for (int i = 0; i < kMaxFrames; ++i) {
      cairo_surface_t* surface = SurfaceFromPixbuf(gdk_pixbuf_animation_iter_get_pixbuf(iter));
      if (surface == nullptr) break;
      // The iterator loops without saying so; a frame equal to the first one is taken as the start
      // of the next round and is not stored.
      if (!frames_.empty() && SamePixels(surface, frames_.front())) {
        cairo_surface_destroy(surface);
        break;
      }
      frames_.push_back(surface);
      const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter);
      if (delay == kStillFrame) break;
      // At least 10 ms, because a delay of 0 would leave the clock, and so the iterator, where it
      // is.
      const glong step_ms = std::max(delay, 10);
      // Seconds are computed first, since the next line overwrites the microseconds both need.
      // Example: at 0 s 980000 µs a 70 ms step makes 1050 ms, giving 1 s and 50000 µs.
      time.tv_sec += (time.tv_usec / 1000 + step_ms) / 1000;
      time.tv_usec = ((time.tv_usec / 1000 + step_ms) % 1000) * 1000;
      gdk_pixbuf_animation_iter_advance(iter, &time);
    }
    g_object_unref(iter);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  g_object_unref(animation);
  // The decoded size replaces the header's, so cells are cut from the surface that really exists.
  width_ = frames_.empty() ? 0 : cairo_image_surface_get_width(frames_.front());
  height_ = frames_.empty() ? 0 : cairo_image_surface_get_height(frames_.front());
}

bool Image::LoadScaled(std::wstring_view path, int max_width, int max_height) {
  Clear();
  column_ = 0;
  row_ = 0;
  const std::string file = WideToUtf8(path);
  int width = 0;
  int height = 0;
  // On failure the image stays empty, as Clear() has already run. pending_ stays empty in every
  // case, so Decode() does nothing for an image loaded this way.
  if (max_width < 1 || max_height < 1 ||
      gdk_pixbuf_get_file_info(file.c_str(), &width, &height) == nullptr || width < 1 ||
      height < 1) {
    return false;
  }
  // The loader scales while it decodes, so the full-size pixels never exist at once.
  GdkPixbuf* pixbuf =
      width <= max_width && height <= max_height
          ? gdk_pixbuf_new_from_file(file.c_str(), nullptr)
          : gdk_pixbuf_new_from_file_at_scale(file.c_str(), max_width, max_height, TRUE, nullptr);
  if (pixbuf == nullptr) return false;
  if (cairo_surface_t* surface = SurfaceFromPixbuf(pixbuf)) frames_.push_back(surface);
  g_object_unref(pixbuf);
  if (frames_.empty()) return false;
  width_ = cairo_image_surface_get_width(frames_.front());
  height_ = cairo_image_surface_get_height(frames_.front());
  return true;
}

// Rows and columns act as divisors and moduli below, so neither may drop under 1.
void Image::SetRows(int rows) { rows_ = std::max(1, rows); }

void Image::SetColumns(int columns) { columns_ = std::max(1, columns); }

void Image::NextFrame() {
  Decode();
  if (frames_.empty()) return;
  if (frames_.size() > 1) {
    frame_ = (frame_ + 1) % static_cast<int>(frames_.size());
    return;
  }
  // Numbers the cells in reading order, steps by one and wraps. With 2 rows and 3 columns, column
  // 2 of row 0 is cell 2; the next is 3, which is row 1, column 0. From cell 5 it returns to 0.
  const int cell = (std::min(row_, rows_ - 1) * columns_ + std::min(column_, columns_ - 1) + 1) %
                   (rows_ * columns_);
  row_ = cell / columns_;
  column_ = cell % columns_;
}

void Image::SelectCell(int column, int row) {
  // Only negatives are corrected here. The upper limit is applied on use, so a cell may be
  // selected before the grid is set.
  column_ = std::max(0, column);
  row_ = std::max(0, row);
}

int Image::GetFrameCount() const {
  Decode();
  if (frames_.empty()) return 0;
  // A still picture counts its cells, in line with how NextFrame() walks it: 2 rows by 3 columns
  // give 6.
  return frames_.size() > 1 ? static_cast<int>(frames_.size()) : rows_ * columns_;
}

int Image::GetCurrentFrame() const {
  Decode();
  if (frames_.size() > 1) return frame_;
  return std::min(row_, rows_ - 1) * columns_ + std::min(column_, columns_ - 1);
}

// Works from the header's size without decoding, so layouts can measure pictures that never show.
// Division drops the remainder: 100 pixels in 3 columns give cells of 33, and the last pixel
// column belongs to none.
int Image::CellWidth() const { return IsLoaded() ? width_ / columns_ : 0; }

int Image::CellHeight() const { return IsLoaded() ? height_ / rows_ : 0; }

void Image::GetSize(GUISize* size) const {
  if (size == nullptr) return;
  size->cx = CellWidth();
  size->cy = CellHeight();
}

cairo_surface_t* Image::CurrentSurface(GUIRect* cell) const {
  // Must precede the cell sizes, because decoding may change width_ and height_ or leave the image
  // empty.
  Decode();
  if (frames_.empty()) return nullptr;
  const int width = CellWidth();
  const int height = CellHeight();
  if (width <= 0 || height <= 0) return nullptr;
  cell->x = std::min(column_, columns_ - 1) * width;
  cell->y = std::min(row_, rows_ - 1) * height;
  cell->width = width;
  cell->height = height;
  // The surface stays owned by the image and lasts until the next load. For a still picture frame_
  // remains 0, so the cell alone decides what shows.
  return frames_[static_cast<size_t>(frame_)];
}

}  // namespace kelm_render
