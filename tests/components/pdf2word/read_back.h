// Reading converted documents back in the tests: independent readers run as commands,
// entries of a .docx read with minizip.
#pragma once

#include <filesystem>
#include <string>

namespace testpdf {

// The standard output of a shell command (its errors dropped).
std::string RunCapture(const std::string& command);

// One entry of a ZIP archive; empty when missing.
std::string ReadZipEntry(const std::filesystem::path& zip, const std::string& name);

// Whether `xml` parses as a well-formed XML document (libxml2).
bool IsWellFormedXml(const std::string& xml);

size_t CountOf(const std::string& text, const std::string& needle);

// The text an independent reader finds in a converted document: docx2txt for .docx, unrtf
// (its HTML output, decoded, as its text output drops non-ASCII text) for .rtf, antiword for
// .doc.
std::string ReadBack(const std::filesystem::path& path);

}  // namespace testpdf
