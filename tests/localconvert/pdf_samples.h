// Sample PDF documents made by the tests themselves, and a reader that tells what a PDF holds
// (pages, their widths, encryption and permissions) through libqpdf.
#pragma once

#include <string>
#include <vector>

namespace pdfsamples {

// The width in points of page `page` (1-based) of the sample document tagged `tag`: every
// page of every sample has its own width, so a test can tell which pages an output holds.
int PageWidth(int tag, int page);

// `pages` pages of Latin and Chinese text drawn through cairo's PDF surface (fonts embedded).
bool MakeTextPdf(const std::string& path, int pages, int tag = 0);

// An AES-256 protected copy of `source`. An empty `user` makes an owner-password-only
// document, which opens without a password but carries restrictions; `allow_extract` false
// forbids copying its content.
bool EncryptPdf(const std::string& source, const std::string& target, const std::string& user,
                const std::string& owner, bool allow_print, bool allow_modify,
                bool allow_extract = true);

// A copy of `source` whose objects are packed into object streams.
bool RewriteWithObjectStreams(const std::string& source, const std::string& target);

// A copy of `source` whose pages inherit their media box, resources and a quarter turn from
// the page tree's root (written there directly, not as objects of their own): every page has
// the first page's box and resources.
bool MoveAttributesToPageTree(const std::string& source, const std::string& target);

// Whether `path` passes the same structural and stream check as `qpdf --check` (no errors
// and no warnings).
bool PassesCheck(const std::string& path, const std::string& password = "");

// A file that starts like a PDF but has no readable structure.
bool MakeDamagedPdf(const std::string& path);

struct PdfFacts {
  bool opened = false;
  bool password_error = false;
  bool encrypted = false;
  int revision = 0;  // security handler revision; 6 is AES-256
  bool owner_password_matched = false;
  bool print_allowed = false;
  bool modify_allowed = false;
  std::vector<int> page_widths;
  std::vector<int> page_rotations;            // inherited ones included
  std::vector<bool> page_fonts;               // whether the page's resources name fonts
  std::vector<std::string> page_box_objects;  // "n g" of an own media box object, else ""
  bool object_streams = false;                // some objects are stored in object streams
  std::string first_page_contents;  // the first page's content stream as stored (filters kept)
};

// Opens `path` with `password` and reads what the tests check.
PdfFacts Inspect(const std::string& path, const std::string& password = "");

}  // namespace pdfsamples
