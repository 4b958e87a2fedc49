// A thin layer over libxml2's xmlTextWriter for the writers' XML parts: elements,
// attributes and text, with one sticky failure flag instead of a check after every call.
#pragma once

#include <functional>
#include <string>

using xmlTextWriterPtr = struct _xmlTextWriter*;

namespace pdf2word {

class XmlOut {
 public:
  // Everything written goes to `sink` in chunks; the sink returns false on failure.
  explicit XmlOut(std::function<bool(const char*, size_t)> sink);
  ~XmlOut();
  XmlOut(const XmlOut&) = delete;
  XmlOut& operator=(const XmlOut&) = delete;

  void Start(const char* name);
  void Attr(const char* name, const std::string& value);
  void Attr(const char* name, long value);
  void Text(const std::string& utf8);
  void End();
  // An element with attributes (name, value pairs) and no content.
  void Empty(const char* name, std::initializer_list<std::pair<const char*, std::string>> attrs);
  // Ends the document and flushes; true when every write succeeded.
  bool Close();
  bool ok() const { return ok_; }

 private:
  void Check(int rc) { ok_ = ok_ && rc >= 0; }
  static int Write(void* context, const char* buffer, int length);
  static int CloseSink(void* context);

  std::function<bool(const char*, size_t)> sink_;
  xmlTextWriterPtr writer_ = nullptr;
  bool ok_ = true;
  bool sink_ok_ = true;
};

// Builds a small XML part in memory.
class XmlString {
 public:
  XmlString()
      : out_([this](const char* data, size_t size) {
          text_.append(data, size);
          return true;
        }) {}
  XmlOut& out() { return out_; }
  // The finished document; empty on failure.
  std::string Take() { return out_.Close() ? std::move(text_) : std::string(); }

 private:
  std::string text_;
  XmlOut out_;
};

}  // namespace pdf2word
