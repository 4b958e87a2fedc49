// The public interface of the local conversion library libTravinex.so: PDF to Word and the
// four PDF tools (combine, split, decrypt, encrypt), with the probing functions. Results of
// queued work reach the host through the progress callback given to Travinex_Init.
//
// Texts are wide, NUL-terminated and copied before a call returns. Events carry the request's
// user pointer back; data is a wide text valid only during the call, except for event
// TRAVINEX_EVENT_P2W_END, whose data is the end state (8 done, 16 failed) as an integer.
#pragma once

#include <cstdint>

#define TRAVINEX_API extern "C" __attribute__((visibility("default")))

// Results and event codes. The library itself produces -1, 0 and 8, and for a PDF-to-Word
// job whose output could not be written 6, 11 or 12 in place of 8; every other value is the
// PDF tools library's result, passed through unchanged (the values below).
enum PDFConvertErrorCode : std::int32_t {
  PDF_CONVERT_PENDING = -1,  // no result yet: start, information and progress events
  PDF_CONVERT_OK = 0,
  PDF_CONVERT_INVALID_ARGUMENT = 1,
  PDF_CONVERT_FILE_NOT_FOUND = 2,
  PDF_CONVERT_DAMAGED = 3,
  PDF_CONVERT_NEED_PASSWORD = 4,  // the document needs a (another) password
  PDF_CONVERT_PAGE_OUT_OF_RANGE = 5,
  PDF_CONVERT_WRITE_FAILED = 6,  // the output could not be written (folder, rights, device)
  PDF_CONVERT_BAD_PAGE_LIST = 7,
  PDF_CONVERT_P2W_FAILED = 8,  // a PDF-to-Word conversion failed
  PDF_CONVERT_NO_PAGES = 9,
  PDF_CONVERT_INTERNAL = 10,
  PDF_CONVERT_DISK_FULL = 11,    // the output's disk is full
  PDF_CONVERT_TARGET_NAME = 12,  // the file system refuses the output's name
};

// The Word format of a PDF-to-Word job.
enum LOCAL_CONVERT_TYPE : std::int32_t {
  LOCAL_CONVERT_DOC = 0,
  LOCAL_CONVERT_DOCX = 1,
  LOCAL_CONVERT_RTF = 2,
};

// What Travinex_SetStatusPDFToWord does; other values are ignored.
enum STATUS_P2W_TYPE : std::int32_t {
  STATUS_P2W_START = 1,  // start or resume
  STATUS_P2W_PAUSE = 3,
  STATUS_P2W_REMOVE = 4,  // stop and remove
};

// Events of the progress callback.
enum TravinexEvent : std::int32_t {
  TRAVINEX_EVENT_P2W_REPORT = 0,     // code -1, empty text
  TRAVINEX_EVENT_P2W_END = 1,        // code 0, 8 (or 6, 11, 12), data the end state 8 or 16
  TRAVINEX_EVENT_P2W_PROGRESS = 3,   // code -1, percentage text
  TRAVINEX_EVENT_DECRYPT_START = 4,  // code -1
  TRAVINEX_EVENT_DECRYPT_END = 5,    // code: the result
  TRAVINEX_EVENT_ENCRYPT_START = 6,  // code -1
  TRAVINEX_EVENT_ENCRYPT_END = 7,    // code: the result
  TRAVINEX_EVENT_COMBINE_START = 8,  // code -1; combine and split
  TRAVINEX_EVENT_COMBINE_END = 9,    // code: the result; combine and split
};

// Encryption options of Travinex_Encrypt_PermissionFile. The two texts are narrow, in the
// process locale's codeset; the library copies them when the request is queued.
struct _PDF_ENCRYPTED_DATA_INFO__ {  // NOLINT: the record's established name
  const char* user_password;         // opens the result
  const char* owner_password;        // empty: a random one, so the restrictions hold
  unsigned char reserved_1;          // 0
  unsigned char reserved_2;          // 0
  std::int32_t print_permission;     // 2: printing forbidden, else 0
  std::int32_t modify_permission;    // 4: editing forbidden, else 0
  unsigned char reserved_3;          // 0
};

using TravinexProgressCallback = void (*)(std::int32_t event, PDFConvertErrorCode code, void* data,
                                          void* user);
// Writes an unprotected copy of `source` to `target` before it returns.
using TravinexRemovePasswordCallback = void (*)(const wchar_t* source, const wchar_t* password,
                                                const wchar_t* target);

// Stores both callbacks (replacing earlier ones); always true.
TRAVINEX_API bool Travinex_Init(TravinexProgressCallback progress,
                                TravinexRemovePasswordCallback remove_password);
// Drops waiting work, lets running PDF tool requests finish (their end events arrive before
// it returns), cancels running PDF-to-Word conversions without further events and waits until
// every thread of the library has ended, then destroys the library's state: the next call
// starts afresh (settings read again). Must not run beside another export, nor inside a
// progress or password-removal callback.
TRAVINEX_API void Travinex_CleanUp();

// A source that is missing or not a regular file is never opened on the caller's thread: its
// job fails on the library's runner thread with event 1 (code 8).
TRAVINEX_API void Travinex_AddConvertPDFToWord(const wchar_t* source, const wchar_t* password,
                                               const wchar_t* target, LOCAL_CONVERT_TYPE kind,
                                               int pages, int first_page, int last_page,
                                               double unused, void* user);
TRAVINEX_API void Travinex_SetStatusPDFToWord(STATUS_P2W_TYPE status, void* user);

TRAVINEX_API bool Travinex_IsEnableModify(const wchar_t* path, const wchar_t* password);
TRAVINEX_API int Travinex_GetPagesNums(const wchar_t* path, const wchar_t* password);
TRAVINEX_API PDFConvertErrorCode Travinex_OpenFile(const wchar_t* path, const wchar_t* password);
TRAVINEX_API PDFConvertErrorCode Travinex_PDFConvertible(const wchar_t* path,
                                                         const wchar_t* password,
                                                         bool* convertible);

// The four tools queue a request; a request whose user pointer is already in its queue is
// refused without any event. A decrypt or encrypt request whose source is missing or not a
// regular file ends, on the queue's thread, with PDF_CONVERT_FILE_NOT_FOUND.
TRAVINEX_API void Travinex_DecryptFile(const wchar_t* source, const wchar_t* password,
                                       const wchar_t* target, double unused, void* user);
TRAVINEX_API void Travinex_Encrypt_PermissionFile(const wchar_t* source, const wchar_t* password,
                                                  const _PDF_ENCRYPTED_DATA_INFO__& options,
                                                  const wchar_t* target, double unused, void* user);
// `page_list`: units "path##password##n,n,...,##;" (a path or a password must not hold "##").
TRAVINEX_API void Travinex_CombinFile(const wchar_t* page_list, const wchar_t* target,
                                      double unused, void* user);
TRAVINEX_API void Travinex_SplitFile(const wchar_t* page_list, const wchar_t* target, double unused,
                                     void* user);
