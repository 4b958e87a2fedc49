// Fuzz target: each input is the content stream of the one page of a sample PDF with text
// (Latin and Chinese), a picture and a ruled table; the sample's fonts, picture and page tree
// stay as they are, so every input is a real page for the converter to read. Whatever the
// page draws, the converter must return a code without crashing, and a failed conversion must
// leave no target file.
//
// Run with KELM_FUZZ_WRITE_SEEDS=<folder>, the target writes the sample page's own content
// there as seeds and exits: the whole page, and a small page for each of its drawings (a text
// object, the picture, the table's rules), which run many times faster.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "components/pdf2word/pdf2word.h"
#include "tests/components/pdf2word/page_content_pdf.h"
#include "tests/components/pdf2word/sample_pdf.h"

namespace {

std::string g_dir;
// The sample's bytes; each input reads them anew, so no qpdf object outlives an input (qpdf's
// own statics may be gone when the program's globals are destroyed at exit).
std::string g_sample;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

void MakeSample(const std::string& path) {
  testpdf::SamplePdf pdf(path, 300, 300);  // small, so that each input runs fast
  pdf.SetColumn(20, 260, 20);
  pdf.Text("Fuzz sample", testpdf::Font{"DejaVu Sans", 16, true});
  pdf.Text(
      "Some text and 中文 in a paragraph that wraps over more than one line of the page, "
      "so that lines are joined into a paragraph.");
  pdf.Picture(60, 40);
  pdf.RuledTable({{"a", "b"}, {"c", "d"}});
  pdf.Close();
}

// The page's content cut into its drawings: each text object or saved-state group at the top,
// and the lines between and after them (the table's rules). Each small page keeps the page's
// opening lines (its transform and state) before the drawing and closes the state it opened.
std::vector<std::string> SmallPages(const std::string& content) {
  std::istringstream in(content);
  std::string line;
  std::string opening;
  while (std::getline(in, line)) {
    opening += line + "\n";
    if (line == "q") break;
  }
  std::vector<std::string> drawings;
  std::string current;
  int depth = 0;
  while (std::getline(in, line)) {
    const bool opens = line == "BT" || line == "q";
    const bool closes = line == "ET" || line == "Q";
    if (depth == 0 && closes) break;  // the page's own state ends: its content is done
    if (depth == 0 && opens && !current.empty()) {
      // Lines before the first drawing set the state every drawing needs.
      (drawings.empty() ? opening : drawings.emplace_back()) += current;
      current.clear();
    }
    current += line + "\n";
    depth += opens ? 1 : closes ? -1 : 0;
    if (depth == 0 && closes) {
      drawings.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) drawings.push_back(current);
  std::vector<std::string> pages;
  for (const std::string& drawing : drawings) pages.push_back(opening + drawing + "Q\n");
  return pages;
}

void RemoveFolder() {
  std::error_code error;
  if (!g_dir.empty()) std::filesystem::remove_all(g_dir, error);
}

}  // namespace

// fontconfig keeps a few blocks of its configuration where the leak checker cannot see
// them; they are allocated once, when the first font name is looked up.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/pdf2word-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  g_dir = pattern;
  std::atexit(RemoveFolder);
  const std::string sample = g_dir + "/sample.pdf";
  if (!testpdf::InChildProcess([&] { MakeSample(sample); })) std::abort();
  g_sample = ReadAll(sample);
  std::string content;
  {
    const testpdf::PageContentPdf page(g_sample);
    if (!page.ok() || page.content().empty()) std::abort();
    content = page.content();
  }

  if (const char* seeds = std::getenv("KELM_FUZZ_WRITE_SEEDS"); seeds != nullptr) {
    std::error_code error;
    std::filesystem::create_directories(seeds, error);
    bool written = WriteAll(std::string(seeds) + "/sample-page", content);
    int index = 0;
    for (const std::string& small : SmallPages(content)) {
      written =
          WriteAll(std::string(seeds) + "/small-page-" + std::to_string(++index), small) && written;
    }
    std::exit(written && index > 1 ? 0 : 1);
  }

  // One conversion here sets up fontconfig's and poppler's global state before the inputs.
  auto converter = pdf2word::CreateComponent(pdf2word::kProgId);
  const std::wstring wide_sample(sample.begin(), sample.end());
  const std::string warm = g_dir + "/warm.docx";
  converter->Convert(wide_sample, std::wstring(warm.begin(), warm.end()), L"", 1, 1);
  std::remove(warm.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string pdf = testpdf::PageContentPdf(g_sample).WithContent(
      std::string(reinterpret_cast<const char*>(data), size));
  const std::string source = g_dir + "/input.pdf";
  if (pdf.empty() || !WriteAll(source, pdf)) return 0;

  static const char* const kFormats[] = {"docx", "rtf", "doc"};
  const std::string target = g_dir + "/out." + kFormats[size % 3];
  auto converter = pdf2word::CreateComponent(pdf2word::kProgId);
  const std::wstring wide_source(source.begin(), source.end());
  const std::wstring wide_target(target.begin(), target.end());
  converter->GetPageCount(wide_source, L"");
  const HRESULT result = converter->Convert(wide_source, wide_target, L"", 1, 3);
  struct stat info {};
  const bool exists = stat(target.c_str(), &info) == 0;
  if (result != pdf2word::P2W_S_OK && exists) {
    std::abort();  // a failure must leave no target behind
  }
  std::remove(target.c_str());
  return 0;
}
