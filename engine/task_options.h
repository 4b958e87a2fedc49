// What a conversion task's Start is given: nothing for the online tasks, one record for each
// local tool. A task given another tool's record (or none) runs as with no options.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct PDF2WordOptions {
  std::wstring password;
  int32_t pages = 0;  // the PDF's page count
  int32_t start_page = 0;
  int32_t end_page = 0;
};

// Merge: the page-list text of all inputs, in merge order.
struct PDFMergeOptions {
  std::wstring page_list;
};

// Decrypt: the file's password.
struct PDFDecryptOptions {
  std::wstring password;
};

struct PDFEncryptOptions {
  std::wstring password;  // opens the result
  bool forbid_print = false;
  bool forbid_edit = false;
};

struct PDFSplitTarget {
  std::wstring page_list;  // the pages of one piece, as a page-list text
  std::wstring output_path;
};

// Split: one target per piece, in order.
struct PDFSplitOptions {
  std::vector<PDFSplitTarget> targets;
};

using TaskOptions = std::variant<std::monostate, PDF2WordOptions, PDFMergeOptions,
                                 PDFDecryptOptions, PDFEncryptOptions, PDFSplitOptions>;
