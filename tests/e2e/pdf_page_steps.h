// Steps the journeys over the local PDF pages share: opening a page of the hot grid and moving
// between the opened pages, where the views of a page and of its rows lie, adding files through
// the open-file dialog, answering the program's popups, and reading the outputs back with qpdf
// and poppler.
//
// The program's popups cover the main window (they paint its picture under their box), so a
// popup's views are laid out at the main window's size. Where a page's view lies comes from
// the skin's layouts, nested as the page nests them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/journey_fixture.h"
#include "gui/view.h"
#include "support/x_windows.h"

namespace e2e {

// A page of the hot grid: its cell (and nav item, once a page is open), the layouts of its list,
// rows and output bar, and the folder its outputs go to by default (under "Doc Cache").
struct PdfPage {
  const wchar_t* cell;
  const wchar_t* nav;
  const char* list_layout;
  const char* item_layout;
  const char* output_layout;
  const char* output_folder;
};

inline constexpr PdfPage kPdfToWordPage{L"0",
                                        L"nav0",
                                        "tf_pdf2word_transfroming.xml",
                                        "tf_pdf2word_transfroming_item.xml",
                                        "tf_pdf2word_output.xml",
                                        "Word"};
inline constexpr PdfPage kMergePage{L"4",
                                    L"nav4",
                                    "tf_pdflink_transfroming.xml",
                                    "tf_pdflink_transfroming_item.xml",
                                    "tf_pdflink_output.xml",
                                    "Merge"};
inline constexpr PdfPage kSplitPage{L"5",
                                    L"nav5",
                                    "tf_pdfunlink_transfroming.xml",
                                    "tf_pdfunlink_transfroming_item.xml",
                                    "tf_output.xml",
                                    "Split"};
inline constexpr PdfPage kEncryptPage{
    L"10", L"nav10", "tf_transfroming.xml", "tf_transfroming_item.xml", "tf_output.xml", "Encrypt"};
inline constexpr PdfPage kDecryptPage{
    L"11", L"nav11", "tf_transfroming.xml", "tf_transfroming_item.xml", "tf_output.xml", "Decrypt"};

class PdfPageJourney : public JourneyTest {
 protected:
  // --- the main window ------------------------------------------------------------------
  // Signs the member in as another program does, over the command channel.
  void SignIn();
  // Opens the page from the hot grid, or from the nav bar once a page is open.
  void OpenPage(const PdfPage& page);

  // --- a page and its rows (main window coordinates) -----------------------------------
  gui::Rect PageView(const PdfPage& page, const wchar_t* name) const;
  gui::Rect RowView(const PdfPage& page, int row, const wchar_t* name) const;
  // Clicks a view, once the program shows the pointer over it where it has a hover look.
  void ClickAt(const gui::Rect& view);
  // Clicks an edit and types `text` in place of what it held.
  void TypeInto(const gui::Rect& edit, const std::string& text);
  // The main window's place on the screen as it looks now, to wait for a change against.
  std::unique_ptr<xtest::Screenshot> Shot();
  // Waits until at least `pixels` pixels of `view` (the whole window when empty) differ from
  // `before`: what an action shows has been drawn.
  bool WaitChanged(const xtest::Screenshot& before, const std::string& what,
                   const gui::Rect& view = {}, int pixels = 20);
  // The view (main window coordinates) shows more than one colour: text or a picture is drawn.
  bool Drawn(const gui::Rect& view) const;
  bool WaitDrawn(const gui::Rect& view, const std::string& what);
  // Waits until row `row` of the page's list shows, or until it no longer does.
  bool WaitRow(const PdfPage& page, int row);
  bool WaitNoRow(const PdfPage& page, int row);
  // Adds a file (an ASCII path) through the page's "open" and the file chooser.
  void AddFile(const PdfPage& page, const std::filesystem::path& file);

  // --- popups (they cover the main window) ---------------------------------------------
  // The program's top-level windows that are showing, bottom first.
  std::vector<::Window> ShowingWindows();
  // The windows of the program over the main window that are showing, oldest first.
  std::vector<::Window> Popups();
  // Waits until `count` popups show.
  bool WaitPopups(size_t count, const std::string& what);
  gui::Rect PopupView(const std::string& layout, const wchar_t* name) const;
  void ClickPopup(const std::string& layout, const wchar_t* name);
  void TypeInPopup(const std::string& layout, const wchar_t* name, const std::string& text);
  // Answers the alert on top with `button` and waits until one popup fewer shows.
  void AnswerAlert(const std::string& layout = "alert_ok.xml", const wchar_t* button = L"ok");

  // --- outputs ---------------------------------------------------------------------------
  static std::filesystem::path OutputFolder(const PdfPage& page);
  // What a command prints.
  static std::string Capture(const std::string& command);
  // The page count qpdf reads; -1 when it cannot read the file.
  static int PageCount(const std::filesystem::path& pdf, const std::string& password = "");
  // The text poppler reads.
  static std::string PdfText(const std::filesystem::path& pdf, const std::string& password = "");
  // qpdf --show-encryption.
  static std::string Encryption(const std::filesystem::path& pdf, const std::string& password);
  // Waits until the file is a whole PDF (its writer has finished).
  bool WaitPdf(const std::filesystem::path& pdf, const std::string& password = "");

 private:
  bool page_open_ = false;
};

}  // namespace e2e
