// Adding files benchmark: 1,000 PDFs dropped on the PDF-to-Word page and 1,000 Word files on
// the Word-to-PDF page, headless, with the skin's layouts. Reports the time until every row is
// listed and ticked, the longest stretch the UI thread spent in one call (drop or pump), and
// the peak thread count and resident memory while the PDFs are probed.
//
//   bench_add_files [files per page]
//
// Run it from the build tree: it reads the layouts from bin/skin beside bench/.
#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/pages/tf_controller.h"
#include "app/user/account_api_wrapper.h"
#include "engine/convert_task_manager.h"
#include "gui/gui_app.h"
#include "gui/ui_event_queue.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/message_queue.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "platform/window_backend.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Reads one number from the kernel's status text. The colon in the key stops a longer field name
// from matching, and strtol skips the blanks and stops at the unit: "VmHWM:   2048 kB" gives 2048.
// A missing field gives 0.
long StatusField(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(name) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  }
  return 0;
}

// Writes a one-page PDF of 595 x 842 points, which is A4, with its text starting one inch in. The
// context holds a reference to the surface, so it goes first; destroying the surface then
// completes the file.
void MakeSamplePdf(const fs::path& path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_move_to(cr, 72, 72);
  cairo_show_text(cr, "Kelmoria benchmark");
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Peak memory has no field here because the kernel keeps that maximum itself, while the thread
// count has to be sampled.
struct Figures {
  double seconds = 0;
  double longest_ms = 0;
  long peak_threads = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 1, so both pages get at least one file.
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const fs::path exe = fs::canonical("/proc/self/exe").parent_path();
  // The process id keeps runs that overlap in separate folders.
  const fs::path work = fs::temp_directory_path() / ("kelm-bench-add-" + std::to_string(getpid()));
  fs::create_directories(work / "files");
  // Set before the app and account objects exist, so a later lookup of the data home finds a
  // folder that is deleted with the rest of the work.
  setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
  // The layouts are looked up beside the program.
  if (!fs::exists(exe / "skin"))
    fs::create_directory_symlink(exe / ".." / "bin" / "skin", exe / "skin");

  const fs::path sample = work / "sample.pdf";
  MakeSamplePdf(sample);
  std::vector<std::wstring> pdfs;
  std::vector<std::wstring> docs;
  for (int i = 0; i < count; ++i) {
    const fs::path pdf = work / "files" / ("报告" + std::to_string(i) + ".pdf");
    fs::copy_file(sample, pdf);
    pdfs.push_back(os::Utf8ToWide(pdf.string()));
    // Only the name is that of a Word file; the content is a short line of text.
    const fs::path doc = work / "files" / ("合同" + std::to_string(i) + ".docx");
    { std::ofstream(doc) << "word document " << i; }
    docs.push_back(os::Utf8ToWide(doc.string()));
  }

  os::SetHeadlessScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000});
  auto app = std::make_unique<GuiApp>(nullptr, L"Kelmoria");
  app->SetDataFolderName(L"Kelmoria");
  app->SetResourceFolder(os::Utf8ToWide((exe / "skin").string()) + L"/", L"KelmoriaWindow");
  CAccountApiWrapper account;
  GetConvertTaskManager()->Init();
  Figures figures;
  {
    auto window = std::make_shared<gui::CWindow>();
    window->Create(0, 100, 100, 1045, 620, L"bench", os::WS_POPUP | os::WS_VISIBLE);
    gui::CXMLLoad loader;
    loader.LoadWindowFromText(window.get(), R"(<Window bkcolor="#FFF4F6FA"/>)");
    auto pdf_page = std::make_shared<CTFController>();
    pdf_page->BindShell({nullptr, &account});
    pdf_page->SetTypes(3, 1);
    pdf_page->LoadInto(window->GetRootView());
    auto word_page = std::make_shared<CTFController>();
    word_page->BindShell({nullptr, &account});
    word_page->SetTypes(1, 3);
    word_page->LoadInto(window->GetRootView());
    window->GetRootView()->SetSize(1045, 620);

    // Runs fn, returns its time in milliseconds and raises longest_ms if needed. Both drops and
    // every pump go through it, so calls of 40, 12 and 55 ms leave 55.
    auto timed = [&figures](const auto& fn) {
      const auto start = Clock::now();
      fn();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      figures.longest_ms = std::max(figures.longest_ms, ms);
      return ms;
    };
    // Taken before the drops, so the total covers them as well as the waiting and pumping that
    // follow.
    const auto start = Clock::now();
    const double pdf_drop_ms = timed([&] { pdf_page->OnDropFiles(nullptr, pdfs); });
    const double word_drop_ms = timed([&] { word_page->OnDropFiles(nullptr, docs); });
    const size_t want = static_cast<size_t>(count);
    // Both lists must have exactly `count` ticked rows; one finished page is not enough.
    auto done = [&] {
      return pdf_page->GetNormalList()->GetCheckedCount() == want &&
             word_page->GetNormalList()->GetCheckedCount() == want;
    };
    // Bounds the run if a row never gets ticked: the loop ends and the report says "NOT all".
    const auto limit = Clock::now() + std::chrono::minutes(5);
    while (!done() && Clock::now() < limit) {
      // Sampled once per turn of the loop, so a thread that lives only between two samples is not
      // counted.
      figures.peak_threads = std::max(figures.peak_threads, StatusField("Threads"));
      // The wait stays outside timed, so idle time does not count as a long UI-thread call.
      os::WaitMessage(2);
      timed([] {
        os::headless::PumpMessages();
        PumpUiQueue();
      });
    }
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("add_files: %d PDFs + %d Word files\n", count, count);
    std::printf("  listed and ticked:        %s in %.2f s\n", done() ? "all" : "NOT all",
                figures.seconds);
    std::printf("  longest UI-thread call:   %.1f ms (goal < 100 ms)\n", figures.longest_ms);
    std::printf("  the PDF drop:             %.1f ms\n", pdf_drop_ms);
    std::printf("  the Word drop:            %.1f ms\n", word_drop_ms);
    std::printf("  peak threads:             %ld\n", figures.peak_threads);
    // One reading at the end is enough, since VmHWM is the high-water mark of the whole process,
    // setup included.
    std::printf("  peak resident memory:     %ld KiB\n", StatusField("VmHWM"));
    // The lists are emptied while their pages and the window still exist, then the pages are
    // released before the window.
    pdf_page->GetNormalList()->ClearTasks(false);
    word_page->GetNormalList()->ClearTasks(false);
    pdf_page.reset();
    word_page.reset();
    window.reset();
  }
  // Messages and UI events left over from the teardown are handled while the task manager and the
  // app still exist; only then are those two taken down.
  os::headless::PumpMessages();
  gui::UiEventQueue::Drain();
  GetConvertTaskManager()->CleanUp();
  app.reset();
  fs::remove_all(work);
  return 0;
}
