/*
 * Turns the bytes of a ZIP of pictures into the bytes of a PDF. The archive goes through a
 * temporary file to the ZIP reader, then each entry is decoded to a pixbuf, converted to a cairo
 * image and painted on a page of its own. Cairo streams the PDF into a string as it goes, and a
 * failure at any stage discards that string and yields an empty result.
 */
#include "fakes/fake_upload_results.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/components/zip/zip_read_back.h"

namespace fakes {

namespace {

namespace fs = std::filesystem;

// Cairo's write callback: `closure` is the std::string that collects the PDF, so it must outlive
// the surface's finish.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The entries of a ZIP held in memory, read back through a file of its own.
bool ReadEntries(const std::string& archive, std::vector<testzip::Entry>& entries) {
  static std::atomic<int> counter{0};
  // The process id and the counter together keep parallel test processes, and calls within one
  // process, from sharing a file.
  const fs::path path =
      fs::temp_directory_path() /
      ("kelm-fake-upload-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".zip");
  {
    // The inner scope closes the stream, which flushes the bytes to disk before ReadArchive opens
    // the file.
    std::ofstream out(path, std::ios::binary);
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
  }
  const bool ok = testzip::ReadArchive(path.string(), entries);
  std::error_code ec;
  fs::remove(path, ec);
  return ok && !entries.empty();
}

GdkPixbuf* Decode(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                          bytes.size(), nullptr) &&
                  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the pixbuf, so a reference of our own is taken before the loader is released;
  // the caller must drop it.
  if (pixbuf != nullptr) g_object_ref(pixbuf);
  if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  return pixbuf;
}

// The picture's pixels copied into a cairo image (premultiplied native-endian ARGB).
cairo_surface_t* ToSurface(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int src_stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  const int dst_stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(dst + y * dst_stride);
    for (int x = 0; x < width; ++x) {
      const guchar* p = src + y * src_stride + x * channels;
      const std::uint32_t a = channels == 4 ? p[3] : 255;
      // Cairo expects colours already multiplied by alpha. For red 200, green 100, blue 50 at
      // alpha 128 the integer divisions give 100, 50 and 25, so the pixel is 0x80643219.
      row[x] = (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace

std::string BuildPagesFromArchive(const std::string& archive) {
  std::vector<testzip::Entry> entries;
  if (!ReadEntries(archive, entries)) return {};
  std::string pdf;
  // The 1 by 1 size is a placeholder: each page sets its own size below, which has to happen
  // before anything is drawn on that page.
  cairo_surface_t* document = cairo_pdf_surface_create_for_stream(Append, &pdf, 1, 1);
  bool ok = cairo_surface_status(document) == CAIRO_STATUS_SUCCESS;
  for (const testzip::Entry& entry : entries) {
    GdkPixbuf* pixbuf = ok ? Decode(entry.bytes) : nullptr;
    if (pixbuf == nullptr) {
      // Leaving the loop instead of returning lets the surface still be finished and destroyed
      // below.
      ok = false;
      break;
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    cairo_pdf_surface_set_size(document, width, height);
    cairo_pdf_surface_set_page_label(document, entry.name.c_str());
    cairo_surface_t* picture = ToSurface(pixbuf);
    g_object_unref(pixbuf);
    cairo_t* cr = cairo_create(document);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(picture);
  }
  // Finishing writes the rest of the PDF through Append, so the final status and the string are
  // read after it.
  cairo_surface_finish(document);
  ok = ok && cairo_surface_status(document) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(document);
  return ok ? pdf : std::string();
}

}  // namespace fakes
