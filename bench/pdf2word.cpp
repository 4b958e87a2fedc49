// Benchmark of the PDF-to-Word component: pages per second for each Word format on a
// 200-page text PDF and 20-page PDFs with small pictures, screenshots and ruled tables, and the
// peak memory of each run (every conversion runs in a child process, so its peak is its own). When
// soffice is installed, LibreOffice's PDF import to docx is timed on the same file for comparison.
//
//   bench_pdf2word                      run the benchmark
//   bench_pdf2word in.pdf out.docx      convert one file (any of .docx, .rtf, .doc)
//   bench_pdf2word --samples DIR        only write the sample PDFs into DIR (for profiling)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "components/pdf2word/pdf2word.h"
#include "tests/components/pdf2word/sample_pdf.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
  bool ok = false;
  double seconds = 0;      // wall time
  double cpu_seconds = 0;  // user and system time of the child: steady on a busy machine
  long peak_kib = 0;
};

// Runs `work` in a child process; its wall time and peak resident memory.
template <typename Work>
RunResult InChild(Work work) {
  RunResult result;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    _exit(work() ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  if (child > 0 && wait4(child, &status, 0, &usage) == child) {
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peak_kib = usage.ru_maxrss;
    auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    result.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

bool Convert(const fs::path& source, const fs::path& target, long first, long last) {
  auto converter = pdf2word::CreateComponent(pdf2word::kProgId);
  return converter != nullptr &&
         converter->Convert(source.wstring(), target.wstring(), pdf2word::kMissingPassword, first,
                            last) == pdf2word::P2W_S_OK;
}

// Pictures as screenshots are: large, half of them stored as JPEG.
void MakeScreenshotPdf(const std::string& path, int pages) {
  testpdf::SamplePdf pdf(path);
  for (int page = 1; page <= pages; ++page) {
    if (page > 1) {
      pdf.NextPage();
    }
    pdf.Text("Screens, page " + std::to_string(page), testpdf::Font{"DejaVu Sans", 16, true});
    pdf.Gap(6);
    pdf.Picture(400, 300, 800, 600, true);
    pdf.Gap(6);
    pdf.Text("The window above shows the settings; the one below the list of files.");
    pdf.Gap(6);
    pdf.Picture(400, 250, 800, 500, false);
  }
  pdf.Close();
}

void MakePicturePdf(const std::string& path, int pages) {
  testpdf::SamplePdf pdf(path);
  for (int page = 1; page <= pages; ++page) {
    if (page > 1) {
      pdf.NextPage();
    }
    pdf.Text("Pictures, page " + std::to_string(page), testpdf::Font{"DejaVu Sans", 16, true});
    pdf.Gap(6);
    pdf.Picture(300, 200);
    pdf.Gap(6);
    pdf.Text(
        "A paragraph of text between the pictures of this page, long enough to wrap over "
        "two lines of the column so that it is a real paragraph.");
    pdf.Gap(6);
    pdf.Picture(200, 150);
  }
  pdf.Close();
}

void Report(const char* what, const char* format, int pages, const RunResult& run) {
  std::printf("%-22s %-5s %4d pages %s %7.1f pages/s (cpu %7.1f pages/s) %6.3f s  peak %6.1f MiB\n",
              what, format, pages, run.ok ? "ok  " : "FAIL", run.ok ? pages / run.seconds : 0.0,
              run.ok && run.cpu_seconds > 0 ? pages / run.cpu_seconds : 0.0, run.seconds,
              static_cast<double>(run.peak_kib) / 1024.0);
}

bool HaveSoffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) != "--samples") {
    return Convert(argv[1], argv[2], 1, 0) ? 0 : 1;
  }
  const bool keep = argc == 3;
  const fs::path dir =
      keep ? fs::path(argv[2])
           : fs::temp_directory_path() / ("bench-pdf2word-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path text = dir / "text200.pdf";
  const fs::path pictures = dir / "pictures20.pdf";
  const fs::path screens = dir / "screens20.pdf";
  const fs::path tables = dir / "tables20.pdf";
  InChild([&] {
    testpdf::MakeTextPdf(text.string(), 200, 400, true);
    MakePicturePdf(pictures.string(), 20);
    MakeScreenshotPdf(screens.string(), 20);
    testpdf::MakeTablePdf(tables.string(), 20, 8);
    return true;
  });
  if (keep) {
    std::printf("samples in %s\n", dir.c_str());
    return 0;
  }

  // The base of a child that only loads the component, to read the peaks against.
  const RunResult idle =
      InChild([] { return pdf2word::CreateComponent(pdf2word::kProgId) != nullptr; });
  std::printf("child process baseline peak %.1f MiB\n",
              static_cast<double>(idle.peak_kib) / 1024.0);
  for (const char* format : {"docx", "rtf", "doc"}) {
    const fs::path out = dir / (std::string("out.") + format);
    Report("text, first 50 pages", format, 50, InChild([&] { return Convert(text, out, 1, 50); }));
    Report("text, 200 pages", format, 200, InChild([&] { return Convert(text, out, 1, 200); }));
    Report("pictures, 20 pages", format, 20,
           InChild([&] { return Convert(pictures, out, 1, 20); }));
    Report("screenshots, 20 pages", format, 20,
           InChild([&] { return Convert(screens, out, 1, 20); }));
    Report("ruled tables, 20 pages", format, 20,
           InChild([&] { return Convert(tables, out, 1, 20); }));
  }
  if (HaveSoffice()) {
    const RunResult ours = InChild([&] { return Convert(text, dir / "ours.docx", 1, 200); });
    const std::string command =
        "soffice --headless --infilter=writer_pdf_import --convert-to docx "
        "--outdir '" +
        (dir / "lo").string() + "' '" + text.string() + "' >/dev/null 2>&1";
    const RunResult office = InChild([&] { return std::system(command.c_str()) == 0; });
    Report("LibreOffice, text", "docx", 200, office);
    if (office.ok && ours.ok) {
      std::printf("ours is %.1f times as fast as LibreOffice's PDF import\n",
                  office.seconds / ours.seconds);
    }
  } else {
    std::printf("soffice not installed: no LibreOffice comparison\n");
  }
  fs::remove_all(dir);
  return 0;
}
