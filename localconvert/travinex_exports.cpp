// The exports of libTravinex.so other than the two PDF-to-Word ones (pdf2word_exports.cpp).
#include "components/pdfcore/pdfcore.h"
#include "localconvert/travinex.h"
#include "localconvert/travinex_events.h"
#include "localconvert/travinex_manager.h"

using travinex::GetSDKInstance;
using travinex::QueueKind;

TRAVINEX_API bool Travinex_Init(TravinexProgressCallback progress,
                                TravinexRemovePasswordCallback remove_password) {
  // The manager is made on the first call; a later call finds it and replaces just the callbacks.
  GetSDKInstance();
  travinex::SetCallbacks(progress, remove_password);
  return true;
}

// The stored callbacks outlive the manager, since only SetCallbacks writes them.
TRAVINEX_API void Travinex_CleanUp() { travinex::DestroySDKInstance(); }

// Asks the PDF tools library directly and, unlike the other probes, creates no manager.
TRAVINEX_API bool Travinex_IsEnableModify(const wchar_t* path, const wchar_t* password) {
  return PDFCORE_IsEnableModify(path, password);
}

TRAVINEX_API int Travinex_GetPagesNums(const wchar_t* path, const wchar_t* password) {
  // Called for its effect alone: the manager exists before the probe, which then runs directly and
  // not through a queue.
  GetSDKInstance();
  return PDFCORE_GetPagesNum(path, password);
}

TRAVINEX_API PDFConvertErrorCode Travinex_OpenFile(const wchar_t* path, const wchar_t* password) {
  GetSDKInstance();
  // The enum has a fixed 32-bit underlying type, so a result without an enumerator survives the
  // cast unchanged.
  return static_cast<PDFConvertErrorCode>(PDFCORE_OnOpen(path, password));
}

TRAVINEX_API PDFConvertErrorCode Travinex_PDFConvertible(const wchar_t* path,
                                                         const wchar_t* password,
                                                         bool* convertible) {
  GetSDKInstance();
  return static_cast<PDFConvertErrorCode>(PDFCORE_IS_PDF_CONVERTIBLE(path, password, convertible));
}

TRAVINEX_API void Travinex_DecryptFile(const wchar_t* source, const wchar_t* password,
                                       const wchar_t* target, double unused, void* user) {
  // The returned bool is dropped, so the caller cannot tell a refused request from a queued one.
  GetSDKInstance()->AddToolRequest(QueueKind::kDecrypt, travinex::kRequestDecrypt, nullptr, user,
                                   source, password, target, nullptr, unused);
}

TRAVINEX_API void Travinex_Encrypt_PermissionFile(const wchar_t* source, const wchar_t* password,
                                                  const _PDF_ENCRYPTED_DATA_INFO__& options,
                                                  const wchar_t* target, double unused,
                                                  void* user) {
  // The options travel by address, so the caller's record must stay valid until this call returns.
  GetSDKInstance()->AddToolRequest(QueueKind::kEncrypt, travinex::kRequestEncrypt, &options, user,
                                   source, password, target, nullptr, unused);
}

TRAVINEX_API void Travinex_CombinFile(const wchar_t* page_list, const wchar_t* target,
                                      double unused, void* user) {
  // Source and password are null because each unit of the page list brings its own, as in
  // "a.pdf##pw##1,3,##;".
  GetSDKInstance()->AddToolRequest(QueueKind::kCombine, travinex::kRequestCombine, nullptr, user,
                                   nullptr, nullptr, target, page_list, unused);
}

TRAVINEX_API void Travinex_SplitFile(const wchar_t* page_list, const wchar_t* target, double unused,
                                     void* user) {
  // Splitting has the same request type as combining and differs by its queue. A user pointer
  // waiting in the combine queue therefore does not block the same pointer here.
  GetSDKInstance()->AddToolRequest(QueueKind::kSplit, travinex::kRequestCombine, nullptr, user,
                                   nullptr, nullptr, target, page_list, unused);
}
