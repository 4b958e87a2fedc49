// The PDF-to-Word converter component "KelmWord.PDF2Word.4": converts a PDF (or a page range
// of it) into a Word document (.docx, .rtf or .doc, chosen by the target's extension) and
// counts pages. Created by ProgID through CreateComponent(); nothing throws out of it.
//
// What a conversion keeps, in every format: the text in reading order, lines joined into
// paragraphs (alignment, indent, spacing and line pitch), runs with font family, size, bold,
// italic, underline and colour, one section per PDF page (its size, orientation and margins),
// two-column pages as two-column sections (a full-width title above the columns keeps a
// continuous section of its own), ruled tables as Word tables, pictures embedded at
// their place (as PNG).
#pragma once

#include <memory>
#include <string>

#include "platform/win_types.h"

namespace pdf2word {

// The ProgID under which the converter is created.
inline constexpr wchar_t kProgId[] = L"KelmWord.PDF2Word.4";

// The password argument that stands for "no password given" (the COM "missing" argument).
inline constexpr wchar_t kMissingPassword[] = L"missing";

// Results of Convert and GetPageCount. Every failure is negative.
inline constexpr HRESULT P2W_S_OK = 0;
// The document needs a password that was not given, or the given one is wrong.
inline constexpr HRESULT P2W_E_PASSWORD = static_cast<HRESULT>(0x80050001u);
// The document's permissions forbid copying its content.
inline constexpr HRESULT P2W_E_COPY_FORBIDDEN = static_cast<HRESULT>(0x80050003u);
// The source is missing, unreadable or not a PDF that can be parsed.
inline constexpr HRESULT P2W_E_DAMAGED = static_cast<HRESULT>(0x80050004u);
// The target cannot be written (missing folder, no permission, an input/output error).
inline constexpr HRESULT P2W_E_WRITE = static_cast<HRESULT>(0x80050005u);
// The target's disk is full (or the user's quota used up).
inline constexpr HRESULT P2W_E_DISK_FULL = static_cast<HRESULT>(0x8005000Au);
// The file system refuses the target's name (too long, characters it cannot hold).
inline constexpr HRESULT P2W_E_TARGET_NAME = static_cast<HRESULT>(0x8005000Bu);
// The progress event returned -1.
inline constexpr HRESULT P2W_E_CANCELLED = static_cast<HRESULT>(0x80050006u);
// The page range holds no page of the document (first page after the last one).
inline constexpr HRESULT P2W_E_PAGE_RANGE = static_cast<HRESULT>(0x80050007u);
// The target's extension is none of ".docx", ".rtf", ".doc".
inline constexpr HRESULT P2W_E_FORMAT = static_cast<HRESULT>(0x80050008u);
// A page draws text of which not one character maps to Unicode (a font whose character map
// is unknown, such as a CJK font without its CMap files, or an unknown character
// collection). Such text would vanish from the result, so the conversion fails rather than
// report a success without it; the pages are not kept as pictures, since the unmapped
// glyphs cannot be drawn either.
inline constexpr HRESULT P2W_E_UNMAPPED_TEXT = static_cast<HRESULT>(0x80050009u);
// An unexpected internal failure (out of memory and the like).
inline constexpr HRESULT P2W_E_UNEXPECTED = static_cast<HRESULT>(0x8005000Fu);

// The receiver of the converter's events. Both are called on the thread that runs Convert,
// from inside that call.
class IPdf2WordEvents {
 public:
  virtual ~IPdf2WordEvents() = default;
  // Event 1: raised once before the first page (current 0) and once after each converted
  // page (current 1..total), total being the number of pages in the range. `text` says what
  // was done ("page 7"). Return 0 to go on, -1 to cancel at once: Convert then stops,
  // removes what it had written and returns P2W_E_CANCELLED. Other values count as 0.
  virtual int OnProgress(long current_page, long total_pages, const std::wstring& text) = 0;
  // Event 2: raised exactly once at the end of every Convert call, with its result.
  virtual void OnFinished(long result) = 0;
};

// The converter. One object may run several conversions one after the other; it is not
// meant to be shared between threads while a call runs.
class IPdf2WordConverter {
 public:
  virtual ~IPdf2WordConverter() = default;

  // Connects (or with nullptr disconnects) the event receiver; the receiver must outlive
  // every Convert call made while it is connected.
  virtual void Advise(IPdf2WordEvents* events) = 0;

  // Converts pages first_page..last_page (1-based, both included) of `source` into `target`.
  // The format follows the target's extension (".docx", ".rtf", ".doc", any case).
  // `password` is the user or owner password, or kMissingPassword (an empty text counts as
  // missing too). first_page below 1 means 1; last_page below 1 or beyond the document means
  // its last page. The target is written under a temporary name beside it and renamed at the
  // end, so a failed or cancelled conversion leaves no target file (an existing target is
  // replaced only on success). Returns P2W_S_OK or one of the P2W_E_* codes; a page whose
  // text maps to no Unicode character at all fails with P2W_E_UNMAPPED_TEXT.
  virtual HRESULT Convert(const std::wstring& source, const std::wstring& target,
                          const std::wstring& password, long first_page, long last_page) = 0;

  // The page count of `path` opened with `password` (empty or kMissingPassword: none).
  // 0 on any failure; the reason goes to *result when given (P2W_E_PASSWORD when a password
  // is needed, P2W_E_DAMAGED when the file cannot be read). Copy restrictions do not matter.
  virtual long GetPageCount(const std::wstring& path, const std::wstring& password,
                            HRESULT* result = nullptr) = 0;
};

// The object factory: a new converter for kProgId, nullptr for any other ProgID.
std::unique_ptr<IPdf2WordConverter> CreateComponent(const std::wstring& prog_id);

}  // namespace pdf2word
