// Benchmark of the PDF-to-Word component: pages per second for each Word format on a
// 200-page text PDF and 20-page PDFs with small pictures, screenshots and ruled tables, and the
// peak memory of each run (every conversion runs in a child process, so its peak is its own). When
// soffice is installed, LibreOffice's PDF import to docx is timed on the same file for comparison.
//
//   bench_pdf2word                      run the benchmark
//   bench_pdf2word in.pdf out.docx [FIRST LAST]
//                                       convert one file (any of .docx, .rtf, .doc), all its
//                                       pages or FIRST to LAST
//   bench_pdf2word --samples DIR        only write the sample PDFs into DIR (for profiling)
//   bench_pdf2word --repeat N in.pdf out.docx [FIRST LAST]
//                                       convert one file N times in one process, as the local
//                                       library does, and print each conversion's CPU time:
//                                       the first pays the process's one-time set-up
//   bench_pdf2word --corpus DIR         the real documents of DIR (bench/corpus/fetch gives
//                                       them): per document pages per CPU second, peak memory,
//                                       and the words of the .docx against pdftotext's
//                                       reading order
//
// Pages per CPU second are given twice: for the whole program that converts one document
// (loading its libraries included), and for the conversion alone, as the local library pays
// it in a program that is already running. The corpus's conversions run in bench_pdf2word_op,
// beside this program, which loads bin/libKelmPdf2Word.so as the local library does (without
// it, in this program). Beside them, pdftotext's pages per CPU second on the same document:
// the anchor, a program that only reads the text through the same PDF library.
// KELM_BENCH_CONVERTER names another build of either program to run the conversions (to
// compare two builds with the same measures).
//
// Without arguments, the corpus is measured too when bench/corpus/fetch's default cache holds it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/conversion_figures.h"
#include "components/pdf2word/pdf2word.h"
#include "tests/components/pdf2word/read_back.h"
#include "tests/components/pdf2word/sample_pdf.h"

namespace {

namespace fs = std::filesystem;
using bench::CpuSeconds;
using bench::kCpuFileVariable;

struct RunResult {
  bool ok = false;
  double seconds = 0;              // wall time
  double cpu_seconds = 0;          // user and system time of the child: steady on a busy machine
  double convert_cpu_seconds = 0;  // of that, the conversion alone, when the child tells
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

// The words of a text for comparing readers: runs of letters and digits, lower case, each
// Chinese, Japanese or Korean character a word of its own (those scripts put no blanks
// between words, and readers break their lines in different places).
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  };
  if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) {
    return words;
  }
  for (const char* p = text.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    const gunichar ch = g_unichar_tolower(g_utf8_get_char(p));
    char utf8[8];
    const int len = g_unichar_to_utf8(ch, utf8);
    const bool wide = (ch >= 0x2E80 && ch <= 0x9FFF) || (ch >= 0xF900 && ch <= 0xFAFF) ||
                      (ch >= 0x20000 && ch <= 0x2FFFF);
    if (wide) {
      flush();
      words.emplace_back(utf8, static_cast<size_t>(len));
    } else if (g_unichar_isalnum(ch)) {
      word.append(utf8, static_cast<size_t>(len));
    } else {
      flush();
    }
  }
  flush();
  return words;
}

struct Agreement {
  double recall = 0;        // share of the reference's words that the output has
  double order = 0;         // share of the shared anchors that stand in the reference's order
  double layout_order = 0;  // the same against the page's layout, line by line across it
};

// Runs of three words that occur exactly once in `words`, with their positions.
std::map<std::string, size_t> UniqueTriples(const std::vector<std::string>& words) {
  std::map<std::string, size_t> first;
  std::map<std::string, int> count;
  for (size_t i = 0; i + 2 < words.size(); ++i) {
    std::string key = words[i] + ' ' + words[i + 1] + ' ' + words[i + 2];
    if (++count[key] == 1) {
      first[key] = i;
    }
  }
  for (const auto& [key, n] : count) {
    if (n > 1) {
      first.erase(key);
    }
  }
  return first;
}

// Recall counts words as a multiset. Order takes the runs of three words that occur once in
// each text as anchors, and gives the share of them that the longest chain in the
// reference's order keeps: one misplaced block costs its own anchors, not every word after.
Agreement Compare(const std::vector<std::string>& reference,
                  const std::vector<std::string>& output) {
  Agreement agreement;
  std::map<std::string, long> counts;
  for (const std::string& word : reference) {
    ++counts[word];
  }
  size_t found = 0;
  for (const std::string& word : output) {
    auto it = counts.find(word);
    if (it != counts.end() && it->second > 0) {
      --it->second;
      ++found;
    }
  }
  if (!reference.empty()) {
    agreement.recall = static_cast<double>(found) / static_cast<double>(reference.size());
  }
  const std::map<std::string, size_t> in_reference = UniqueTriples(reference);
  std::vector<std::pair<size_t, size_t>> anchors;  // (position in output, in reference)
  for (const auto& [key, at] : UniqueTriples(output)) {
    auto it = in_reference.find(key);
    if (it != in_reference.end()) {
      anchors.emplace_back(at, it->second);
    }
  }
  std::sort(anchors.begin(), anchors.end());
  std::vector<size_t> tails;  // smallest tail of an increasing chain of each length
  for (const auto& anchor : anchors) {
    auto it = std::lower_bound(tails.begin(), tails.end(), anchor.second);
    if (it == tails.end()) {
      tails.push_back(anchor.second);
    } else {
      *it = anchor.second;
    }
  }
  if (!anchors.empty()) {
    agreement.order = static_cast<double>(tails.size()) / static_cast<double>(anchors.size());
  }
  return agreement;
}

// The run of median CPU time of three.
template <typename Run>
RunResult MedianOfThree(Run run) {
  std::vector<RunResult> runs{run(), run(), run()};
  std::sort(runs.begin(), runs.end(),
            [](const RunResult& a, const RunResult& b) { return a.cpu_seconds < b.cpu_seconds; });
  return runs[1];
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

long PageCount(const fs::path& pdf) {
  auto converter = pdf2word::CreateComponent(pdf2word::kProgId);
  HRESULT result = pdf2word::P2W_E_UNEXPECTED;
  const long count =
      converter ? converter->GetPageCount(pdf.wstring(), pdf2word::kMissingPassword, &result) : 0;
  return result == pdf2word::P2W_S_OK ? count : 0;
}

double PagesPerCpu(long pages, const RunResult& run) {
  return run.ok && run.cpu_seconds > 0 ? static_cast<double>(pages) / run.cpu_seconds : 0.0;
}

void ReportDocument(const std::string& who, const std::string& name, long pages,
                    const RunResult& run, const Agreement& words, double anchor) {
  std::printf("%-24s %-11s %4ld %s %8.1f %8.1f %8.1f %8.1f %7.3f %7.3f %7.3f %9.1f\n", name.c_str(),
              who.c_str(), pages, run.ok ? "ok  " : "FAIL", PagesPerCpu(pages, run),
              run.ok && run.convert_cpu_seconds > 0
                  ? static_cast<double>(pages) / run.convert_cpu_seconds
                  : 0.0,
              run.ok && run.seconds > 0 ? static_cast<double>(pages) / run.seconds : 0.0,
              static_cast<double>(run.peak_kib) / 1024.0, words.recall, words.order,
              words.layout_order, anchor);
}

// The output against pdftotext's reading order, and its order against the layout too: a
// table read row by row follows the layout, where pdftotext's reading order may run down
// the table's columns.
Agreement Measure(const std::vector<std::string>& reading, const std::vector<std::string>& layout,
                  const fs::path& output) {
  const std::vector<std::string> words = Words(testpdf::ReadBack(output));
  Agreement agreement = Compare(reading, words);
  agreement.layout_order = Compare(layout, words).order;
  return agreement;
}

// The targets for PDF to Word on the real documents: every document at least kMinPagesPerCpu
// pages per CPU second with the program's start included, the corpus at least
// kMinCorpusPagesPerCpu, never more than kMaxPeakMib of memory, and the words and their order
// kept against pdftotext's.
constexpr double kMinPagesPerCpu = 100;
constexpr double kMinCorpusPagesPerCpu = 200;
constexpr double kMaxPeakMib = 48;
constexpr double kMinAgreement = 0.98;

// The worst figure of each target over the documents, and which document gave it.
class CorpusTargets {
 public:
  void Add(const std::string& name, long pages, const RunResult& run, const Agreement& words,
           double anchor_speed) {
    const double speed = PagesPerCpu(pages, run);
    if (!slowest_.set || speed < slowest_.value) {
      slowest_anchor_ = anchor_speed;
    }
    Keep(&slowest_, speed, name, speed < slowest_.value);
    const double peak = static_cast<double>(run.peak_kib) / 1024.0;
    Keep(&largest_, peak, name, peak > largest_.value);
    const double agreement = std::min(words.recall, words.order);
    Keep(&least_, agreement, name, agreement < least_.value);
  }

  void Print(double corpus_speed, double anchor_corpus_speed) const {
    Line("every document >= 100 pages per CPU second, start included", slowest_,
         slowest_.value >= kMinPagesPerCpu);
    std::printf("%-62s %8.1f (pdftotext on %s)\n", "  anchor: the same document read by pdftotext",
                slowest_anchor_, slowest_.name.c_str());
    std::printf("%-62s %8.1f %s\n", "whole corpus >= 200 pages per CPU second", corpus_speed,
                corpus_speed >= kMinCorpusPagesPerCpu ? "pass" : "FAIL");
    std::printf("%-62s %8.1f\n", "  anchor: the corpus read by pdftotext", anchor_corpus_speed);
    Line("peak memory <= 48 MiB on every document", largest_, largest_.value <= kMaxPeakMib);
    Line("recall and order >= 0.98 on every document", least_, least_.value >= kMinAgreement);
  }

 private:
  struct Worst {
    double value = 0;
    std::string name;
    bool set = false;
  };
  static void Keep(Worst* worst, double value, const std::string& name, bool worse) {
    if (!worst->set || worse) {
      *worst = Worst{value, name, true};
    }
  }
  static void Line(const char* what, const Worst& worst, bool pass) {
    std::printf("%-62s %8.3f %s (worst: %s)\n", what, worst.value, pass ? "pass" : "FAIL",
                worst.name.c_str());
  }

  Worst slowest_;
  double slowest_anchor_ = 0;  // pdftotext's speed on the slowest document
  Worst largest_;
  Worst least_;
};

// Every PDF of `corpus` to .docx, measured and read back with docx2txt against pdftotext's
// reading order; LibreOffice's PDF import beside it when soffice is installed.
void RunCorpus(const fs::path& corpus, const fs::path& dir) {
  std::vector<fs::path> pdfs;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() == ".pdf") {
      pdfs.push_back(entry.path());
    }
  }
  std::sort(pdfs.begin(), pdfs.end());
  const bool office = HaveSoffice();
  std::printf("\ncorpus %s\n%-24s %-11s %4s %-4s %8s %8s %8s %8s %7s %7s %7s %9s\n", corpus.c_str(),
              "document", "converter", "pgs", "", "pg/cpu-s", "pg/conv", "pg/s", "peakMiB",
              "recall", "order", "layout", "pdftotext");
  const fs::path op = fs::canonical("/proc/self/exe").parent_path() / "bench_pdf2word_op";
  std::string converter = fs::exists(op) ? op.string() : std::string("/proc/self/exe");
  if (const char* other = std::getenv("KELM_BENCH_CONVERTER")) {
    converter = other;
  }
  std::printf("conversions by %s\n", converter.c_str());
  long all_pages = 0;
  double all_cpu = 0;
  CorpusTargets targets;
  double all_convert_cpu = 0;
  long anchor_pages = 0;
  double anchor_cpu = 0;
  for (const fs::path& pdf : pdfs) {
    const long pages = PageCount(pdf);
    const std::vector<std::string> reference =
        Words(testpdf::RunCapture("pdftotext -enc UTF-8 " + Quoted(pdf) + " -"));
    const std::vector<std::string> layout =
        Words(testpdf::RunCapture("pdftotext -layout -enc UTF-8 " + Quoted(pdf) + " -"));
    const fs::path out = dir / (pdf.stem().string() + ".docx");
    // A fresh program, so that its peak memory is its own and not the benchmark's; the
    // median of three runs, as single runs swing on a busy machine.
    const fs::path cpu_file = dir / "convert-cpu";
    const RunResult ours = MedianOfThree([&] {
      std::error_code ignored;
      fs::remove(cpu_file, ignored);
      RunResult run = InChild([&] {
        setenv(kCpuFileVariable, cpu_file.c_str(), 1);
        execl(converter.c_str(), "bench_pdf2word", pdf.c_str(), out.c_str(), nullptr);
        return false;
      });
      if (FILE* file = std::fopen(cpu_file.c_str(), "r")) {
        long peak_kib = 0;
        if (std::fscanf(file, "%lf %ld", &run.convert_cpu_seconds, &peak_kib) == 2) {
          run.peak_kib = peak_kib;
        }
        std::fclose(file);
      }
      return run;
    });
    const fs::path text = dir / "anchor.txt";
    const RunResult anchor = MedianOfThree([&] {
      return InChild([&] {
        execlp("pdftotext", "pdftotext", "-q", "-enc", "UTF-8", pdf.c_str(), text.c_str(), nullptr);
        return false;
      });
    });
    const double anchor_speed = PagesPerCpu(pages, anchor);
    if (anchor.ok) {
      anchor_pages += pages;
      anchor_cpu += anchor.cpu_seconds;
    }
    const Agreement words = ours.ok ? Measure(reference, layout, out) : Agreement();
    ReportDocument("ours", pdf.filename().string(), pages, ours, words, anchor_speed);
    targets.Add(pdf.filename().string(), pages, ours, words, anchor_speed);
    if (ours.ok) {
      all_pages += pages;
      all_cpu += ours.cpu_seconds;
      all_convert_cpu += ours.convert_cpu_seconds;
    }
    if (office) {
      const fs::path lo = dir / "lo";
      const std::string command =
          "soffice --headless --infilter=writer_pdf_import --convert-to docx --outdir " +
          Quoted(lo) + " " + Quoted(pdf) + " >/dev/null 2>&1";
      const RunResult theirs = InChild([&] { return std::system(command.c_str()) == 0; });
      const fs::path lo_out = lo / (pdf.stem().string() + ".docx");
      const Agreement lo_words =
          theirs.ok && fs::exists(lo_out) ? Measure(reference, layout, lo_out) : Agreement();
      ReportDocument("LibreOffice", pdf.filename().string(), pages, theirs, lo_words, anchor_speed);
    }
  }
  if (all_cpu > 0) {
    std::printf("whole corpus: %ld pages, %.1f pages per CPU second (%.1f converting)\n", all_pages,
                static_cast<double>(all_pages) / all_cpu,
                all_convert_cpu > 0 ? static_cast<double>(all_pages) / all_convert_cpu : 0.0);
  }
  std::printf("\nPDF to Word targets on the real documents\n");
  targets.Print(all_cpu > 0 ? static_cast<double>(all_pages) / all_cpu : 0.0,
                anchor_cpu > 0 ? static_cast<double>(anchor_pages) / anchor_cpu : 0.0);
  if (!office) {
    std::printf("soffice not installed: no LibreOffice comparison\n");
  }
}

fs::path DefaultCorpus() {
  if (const char* dir = std::getenv("KELM_CORPUS_DIR")) {
    return fs::path(dir) / "pdf";
  }
  if (const char* cache = std::getenv("XDG_CACHE_HOME")) {
    return fs::path(cache) / "kelmoria/bench-corpus/pdf";
  }
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/") / ".cache/kelmoria/bench-corpus/pdf";
}

// Converts `source` `times` times in this process; the CPU time of the process before the
// first conversion (loading the program and its libraries) and of each conversion.
int RunRepeated(int times, const fs::path& source, const fs::path& target, long first, long last) {
  const double start = CpuSeconds();
  std::printf("process start %.4f s\n", start);
  double before = start;
  for (int i = 1; i <= times; ++i) {
    if (!Convert(source, target, first, last)) {
      std::printf("conversion %d failed\n", i);
      return 1;
    }
    const double now = CpuSeconds();
    std::printf("conversion %d %.4f s\n", i, now - before);
    before = now;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 5 || argc == 7) && std::string(argv[1]) == "--repeat") {
    return RunRepeated(std::atoi(argv[2]), argv[3], argv[4], argc == 7 ? std::atol(argv[5]) : 1,
                       argc == 7 ? std::atol(argv[6]) : 0);
  }
  if (argc == 3 && std::string(argv[1]) == "--corpus") {
    const fs::path dir = fs::temp_directory_path() / ("bench-pdf2word-" + std::to_string(getpid()));
    fs::create_directories(dir);
    RunCorpus(argv[2], dir);
    fs::remove_all(dir);
    return 0;
  }
  if ((argc == 3 && std::string(argv[1]) != "--samples") || argc == 5) {
    const long first = argc == 5 ? std::atol(argv[3]) : 1;
    const long last = argc == 5 ? std::atol(argv[4]) : 0;
    const double before = CpuSeconds();
    const bool ok = Convert(argv[1], argv[2], first, last);
    bench::WriteConversionFigures(CpuSeconds() - before);
    return ok ? 0 : 1;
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
  std::error_code missing;
  if (fs::is_directory(DefaultCorpus(), missing)) {
    RunCorpus(DefaultCorpus(), dir);
  } else {
    std::printf("no corpus in %s: run bench/corpus/fetch for the real documents\n",
                DefaultCorpus().c_str());
  }
  fs::remove_all(dir);
  return 0;
}
