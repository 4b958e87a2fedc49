/*
 * Runs external readers through the shell and collects their output, so that a converted document
 * can be compared as plain UTF-8 text. ReadBack picks the reader by file extension, and RTF takes
 * one more step through HtmlToText. The ZIP and XML helpers look at a .docx's raw parts instead. A
 * failed command or a missing entry shows as an empty string.
 */
#include "tests/components/pdf2word/read_back.h"

#include <glib.h>
#include <libxml/parser.h>
#include <minizip/unzip.h>

#include <cstdio>

namespace testpdf {

// The exit status is discarded, so a command that cannot start looks like one that printed
// nothing.
std::string RunCapture(const std::string& command) {
  std::string output;
  std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, got);
  }
  pclose(pipe);
  return output;
}

std::string ReadZipEntry(const std::filesystem::path& zip, const std::string& name) {
  std::string bytes;
  unzFile file = unzOpen64(zip.c_str());
  if (file == nullptr) {
    return bytes;
  }
  if (unzLocateFile(file, name.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(file) == UNZ_OK) {
    char buffer[8192];
    int got = 0;
    // Zero marks the end and a negative value an error. Both stop the loop, and bytes already read
    // are kept.
    while ((got = unzReadCurrentFile(file, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<size_t>(got));
    }
    unzCloseCurrentFile(file);
  }
  unzClose(file);
  return bytes;
}

bool IsWellFormedXml(const std::string& xml) {
  // Without the recover option any syntax error gives null, as does empty input, so a part that
  // ReadZipEntry did not find counts as malformed.
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    return false;
  }
  xmlFreeDoc(doc);
  return true;
}

size_t CountOf(const std::string& text, const std::string& needle) {
  size_t count = 0;
  // Stepping by one counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// unrtf writes non-ASCII text only in its HTML output, as numeric character references.
namespace {

std::string HtmlToText(const std::string& html) {
  std::string text;
  for (size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      const size_t end = html.find('>', i);
      // An unclosed '<' gives an empty tag and ends the scan.
      const std::string tag = html.substr(i, end == std::string::npos ? 0 : end - i + 1);
      if (tag == "<br>" || tag.rfind("</p", 0) == 0) {
        text.push_back('\n');
      }
      i = end == std::string::npos ? html.size() : end + 1;
    } else if (html.compare(i, 2, "&#") == 0) {
      const size_t end = html.find(';', i);
      // The digits are read as decimal: "&#36716;" gives code 0x8F6C, which becomes three UTF-8
      // bytes.
      const unsigned long code = std::stoul(html.substr(i + 2, end - i - 2));
      char utf8[8] = {};
      const int length = g_unichar_to_utf8(static_cast<gunichar>(code), utf8);
      text.append(utf8, static_cast<size_t>(length));
      i = end + 1;
    } else if (html.compare(i, 5, "&amp;") == 0) {
      text.push_back('&');
      i += 5;
    } else {
      text.push_back(html[i++]);
    }
  }
  return text;
}

}  // namespace

std::string ReadBack(const std::filesystem::path& path) {
  const std::string quoted = "'" + path.string() + "'";
  const std::string ext = path.extension().string();
  if (ext == ".docx") {
    return RunCapture("docx2txt " + quoted + " -");
  }
  if (ext == ".rtf") {
    const std::string html = RunCapture("unrtf --html " + quoted);
    // Starting at the body keeps text of the HTML head, such as a title, out of the result.
    const size_t body = html.find("<body>");
    return HtmlToText(body == std::string::npos ? html : html.substr(body));
  }
  // Width 0 makes antiword keep each paragraph on one line, so no wrapping breaks up the text.
  return RunCapture("antiword -w 0 " + quoted);
}

}  // namespace testpdf
