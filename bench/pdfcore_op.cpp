// One PDF tools operation in a process of its own, for bench_pdfcore to time and weigh:
//   bench_pdfcore_op merge LIST PAGES OUT    every file of LIST (one path a line), pages 1..PAGES
//                                            (PAGES 0: a line is "path<TAB>page count", as
//                                            a host that counted them when listing the files)
//   bench_pdfcore_op split SOURCE FOLDER     one request per page, as the split task sends them
//   bench_pdfcore_op encrypt SOURCE OUT      user "u", owner "o", printing and editing forbidden
//   bench_pdfcore_op decrypt SOURCE OUT      with the password "u"
//   bench_pdfcore_op idle                    nothing (start-up memory)
// Without arguments it only says how to call it, so running every benchmark in turn skips it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "components/pdfcore/pdfcore.h"
#include "platform/text_codec.h"

namespace {

namespace fs = std::filesystem;

std::wstring W(const std::string& path) { return os::Utf8ToWide(path); }

pdfcore_error_code_e Merge(const std::string& list_file, int pages, const std::string& out) {
  std::ifstream in(list_file);
  std::wstring list;
  for (std::string line; std::getline(in, line);) {
    int count = pages;
    if (pages == 0) {
      const size_t tab = line.rfind('\t');
      if (tab == std::string::npos) return PDFCORE_ERR_INVALID_ARGUMENT;
      count = std::stoi(line.substr(tab + 1));
      line.resize(tab);
    }
    list += W(line) + L"####";
    for (int p = 1; p <= count; ++p) list += std::to_wstring(p) + L",";
    list += L"##;";
  }
  return PDFCORE_OnCombin(list.c_str(), W(out).c_str());
}

pdfcore_error_code_e Split(const std::string& source_path, const std::string& folder) {
  const std::wstring source = W(source_path);
  const int pages = PDFCORE_GetPagesNum(source.c_str(), L"");
  pdfcore_error_code_e rc = pages > 0 ? PDFCORE_OK : PDFCORE_ERR_DAMAGED;
  for (int p = 1; p <= pages && rc == PDFCORE_OK; ++p) {
    const std::wstring list = source + L"####" + std::to_wstring(p) + L",##;";
    const fs::path target = fs::path(folder) / ("page-" + std::to_string(p) + ".pdf");
    rc = PDFCORE_OnCombin(list.c_str(), W(target.string()).c_str());
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  // The process keeps the C locale, as the qpdf and mutool command lines do: the passwords
  // here are ASCII, and a host that sets its locale has its pages loaded already.
  const std::string op = argc > 1 ? argv[1] : "";
  pdfcore_error_code_e rc = PDFCORE_ERR_INVALID_ARGUMENT;
  if (op == "idle") {
    rc = PDFCORE_OK;
  } else if (op == "merge" && argc == 5) {
    rc = Merge(argv[2], std::stoi(argv[3]), argv[4]);
  } else if (op == "split" && argc == 4) {
    rc = Split(argv[2], argv[3]);
  } else if (op == "encrypt" && argc == 4) {
    _ENCRYPTED_DATA_INFO__ options{"u", "o", 0, 0, PDFCORE_FORBID_PRINT, PDFCORE_FORBID_MODIFY, 0};
    rc = PDFCORE_OnEncrypt_Permission(W(argv[2]).c_str(), L"", options, W(argv[3]).c_str());
  } else if (op == "decrypt" && argc == 4) {
    rc = PDFCORE_OnDecrypt(W(argv[2]).c_str(), L"u", W(argv[3]).c_str());
  } else {
    std::printf("bench_pdfcore_op: one operation for bench_pdfcore (see its source)\n");
    return 0;
  }
  return rc == PDFCORE_OK ? 0 : 1;
}
