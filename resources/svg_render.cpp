// Build-time tool: renders one SVG drawing to a PNG through gdk-pixbuf's SVG loader.
//
//   kelm_svg_render <in.svg> <out.png> [size]
//
// Without a size one SVG unit is one pixel (the drawing's own width and height); with a size
// the drawing is scaled to size x size (the program icon at each of its sizes).
// A drawing must stand alone: no <text> (letters are drawn as paths, so the render never
// depends on the fonts of the building machine) and no reference outside the file.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsLocalReference(const xmlChar* value) {
  return value == nullptr || value[0] == '\0' || value[0] == '#';
}

// Returns an empty text when the element and its descendants are self-contained.
std::string FindForbidden(xmlNode* node) {
  for (xmlNode* n = node; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) {
      continue;
    }
    const char* name = reinterpret_cast<const char*>(n->name);
    if (std::strcmp(name, "text") == 0 || std::strcmp(name, "tspan") == 0) {
      return std::string("<") + name + "> element (draw letters as paths)";
    }
    for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
      if (std::strcmp(reinterpret_cast<const char*>(a->name), "href") != 0) {
        continue;
      }
      xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
      const bool local = IsLocalReference(value);
      std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
      xmlFree(value);
      if (!local) {
        return "external reference \"" + text + "\"";
      }
    }
    std::string inner = FindForbidden(n->children);
    if (!inner.empty()) {
      return inner;
    }
  }
  return {};
}

bool CheckSelfContained(const char* path) {
  xmlDoc* doc = xmlReadFile(path, nullptr, XML_PARSE_NONET);
  if (doc == nullptr) {
    std::fprintf(stderr, "%s: not a well-formed SVG\n", path);
    return false;
  }
  const std::string problem = FindForbidden(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", path, problem.c_str());
    return false;
  }
  return true;
}

GdkPixbuf* Load(const char* path, int size, GError** error) {
  if (size > 0) {
    return gdk_pixbuf_new_from_file_at_scale(path, size, size, FALSE, error);
  }
  return gdk_pixbuf_new_from_file(path, error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s <in.svg> <out.png> [size]\n", argv[0]);
    return 2;
  }
  const char* in = argv[1];
  const char* out = argv[2];
  const int size = argc == 4 ? std::atoi(argv[3]) : 0;
  if (argc == 4 && (size <= 0 || size > 4096)) {
    std::fprintf(stderr, "%s: bad size %s\n", in, argv[3]);
    return 2;
  }
  if (!CheckSelfContained(in)) {
    return 1;
  }
  GError* error = nullptr;
  GdkPixbuf* pixbuf = Load(in, size, &error);
  if (pixbuf == nullptr) {
    std::fprintf(stderr, "%s: %s\n", in, error != nullptr ? error->message : "cannot load");
    g_clear_error(&error);
    return 1;
  }
  // Write beside the target and rename, so an interrupted build never leaves half a PNG.
  const std::string temp = std::string(out) + ".tmp";
  const gboolean saved = gdk_pixbuf_save(pixbuf, temp.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::fprintf(stderr, "%s: %s\n", out, error != nullptr ? error->message : "cannot save");
    g_clear_error(&error);
    std::remove(temp.c_str());
    return 1;
  }
  if (std::rename(temp.c_str(), out) != 0) {
    std::perror(out);
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
