// The PDF tools library the local conversion library drives: probing, decrypting,
// encrypting and combining PDF documents, written over libqpdf. Paths and passwords are wide
// texts (converted to UTF-8 for the file system and for AES-256 passwords). Nothing throws;
// every call answers with a pdfcore_error_code_e.
#pragma once

#include <cstdint>

// Results of every call; 0 is success. 8 is left out on purpose: the local library uses it
// for a failed PDF-to-Word conversion, and passes these codes on to its host unchanged.
enum pdfcore_error_code_e : std::int32_t {
  PDFCORE_OK = 0,
  PDFCORE_ERR_INVALID_ARGUMENT = 1,   // a null or empty path, text or pointer
  PDFCORE_ERR_FILE_NOT_FOUND = 2,     // an input file is missing or is not a readable file
  PDFCORE_ERR_DAMAGED = 3,            // an input is not a PDF or is damaged beyond repair
  PDFCORE_ERR_PASSWORD = 4,           // the document needs a password (none or a wrong one given)
  PDFCORE_ERR_PAGE_OUT_OF_RANGE = 5,  // a page number is 0 or beyond the document's last page
  PDFCORE_ERR_WRITE = 6,              // the target could not be written (folder, rights, device)
  PDFCORE_ERR_PAGE_LIST = 7,          // the page-list text is malformed or ambiguous
  PDFCORE_ERR_NO_PAGES = 9,           // the page-list text selects no page at all
  PDFCORE_ERR_INTERNAL = 10,          // anything else (out of memory, an unexpected failure)
  PDFCORE_ERR_DISK_FULL = 11,         // the target's disk is full (or the user's quota used up)
  PDFCORE_ERR_TARGET_NAME = 12,       // the file system refuses the target's name
};

// Encryption options, field for field the local library's record. The two texts are narrow,
// in the process locale's codeset; a null pointer counts as an empty text. The library copies
// what it needs during the call.
struct _ENCRYPTED_DATA_INFO__ {   // NOLINT: the record's established name
  const char* user_password;      // opens the result; may be empty
  const char* owner_password;     // lifts the restrictions; empty: a random one is made
  unsigned char reserved_1;       // unused, 0
  unsigned char reserved_2;       // unused, 0
  std::int32_t print_permission;  // bit 2 set: printing is forbidden
  std::int32_t
      modify_permission;     // bit 4 set: editing (changes, assembly, forms, notes) is forbidden
  unsigned char reserved_3;  // unused, 0
};

inline constexpr std::int32_t PDFCORE_FORBID_PRINT = 2;
inline constexpr std::int32_t PDFCORE_FORBID_MODIFY = 4;

// 0 when the document opens with `password` (an empty or null password opens documents that
// have no user password), PDFCORE_ERR_PASSWORD when it needs another one.
pdfcore_error_code_e PDFCORE_OnOpen(const wchar_t* path, const wchar_t* password);

// The number of pages; 0 when the document cannot be opened.
int PDFCORE_GetPagesNum(const wchar_t* path, const wchar_t* password);

// Whether the document can be converted locally: it opens and has at least one page. The
// result is the open result; `convertible` is false whenever it is not 0.
pdfcore_error_code_e PDFCORE_IS_PDF_CONVERTIBLE(const wchar_t* path, const wchar_t* password,
                                                bool* convertible);

// Whether the document may be edited: unencrypted, opened with its owner password, or its
// permissions allow changes. False when it cannot be opened.
bool PDFCORE_IsEnableModify(const wchar_t* path, const wchar_t* password);

// Writes an unprotected copy of `source` to `target`. On any failure no target is left
// behind (an existing target stays as it was).
pdfcore_error_code_e PDFCORE_OnDecrypt(const wchar_t* source, const wchar_t* password,
                                       const wchar_t* target);

// Writes `source` (opened with `password`) to `target`, protected with AES-256 and the
// permissions of `options`. On any failure no target is left behind.
pdfcore_error_code_e PDFCORE_OnEncrypt_Permission(const wchar_t* source, const wchar_t* password,
                                                  const _ENCRYPTED_DATA_INFO__& options,
                                                  const wchar_t* target);

// Writes the pages that `page_list` selects, in its order, into one new document `target`.
// The text is a sequence of units "path##password##n,n,...,##;" (see page_list.h). On any
// failure no target is left behind.
pdfcore_error_code_e PDFCORE_OnCombin(const wchar_t* page_list, const wchar_t* target);

// Closes the documents kept open between calls (a split opens its source once for all its
// pieces). Call when a batch of work ends; later calls reopen what they need.
void PDFCORE_ReleaseCache();
