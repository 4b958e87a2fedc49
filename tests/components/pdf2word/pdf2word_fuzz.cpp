// Fuzz target: feeds mutated PDFs to the converter. An input that starts with "%PDF" is taken
// as a whole file; any other input is a list of byte patches (2-byte offset, 1-byte value)
// applied to a sample PDF with text, a picture and a table, so mutations reach deep into the
// page content. Whatever the input, the converter must return a code without crashing, and a
// failed conversion must leave no target file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "components/pdf2word/pdf2word.h"
#include "tests/components/pdf2word/sample_pdf.h"

namespace {

std::string g_dir;
std::string g_sample;

std::string ReadAll(const std::string& path) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return bytes;
  }
  char buffer[8192];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.append(buffer, got);
  }
  std::fclose(file);
  return bytes;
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

}  // namespace

// fontconfig keeps a few blocks of its configuration where the leak checker cannot see
// them; they are allocated once, when the first font name is looked up.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/pdf2word-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::abort();
  }
  g_dir = pattern;
  const std::string sample = g_dir + "/sample.pdf";
  if (!testpdf::InChildProcess([&] { MakeSample(sample); })) {
    std::abort();
  }
  g_sample = ReadAll(sample);
  if (g_sample.empty()) {
    std::abort();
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
  std::string pdf;
  if (size >= 4 && std::string(reinterpret_cast<const char*>(data), 4) == "%PDF") {
    pdf.assign(reinterpret_cast<const char*>(data), size);
  } else {
    pdf = g_sample;
    for (size_t i = 0; i + 3 <= size; i += 3) {
      const size_t at = (static_cast<size_t>(data[i]) << 8U | data[i + 1]) % pdf.size();
      pdf[at] = static_cast<char>(data[i + 2]);
    }
  }
  const std::string source = g_dir + "/input.pdf";
  std::FILE* file = std::fopen(source.c_str(), "wb");
  if (file == nullptr) {
    return 0;
  }
  std::fwrite(pdf.data(), 1, pdf.size(), file);
  std::fclose(file);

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
