// The PDF-to-Word side of the library: its job list and its two exports.
#include <memory>
#include <string>

#include "localconvert/local_convert_action.h"
#include "localconvert/pdf_convert_factory.h"
#include "localconvert/travinex.h"
#include "localconvert/travinex_manager.h"

namespace travinex {
namespace {

std::wstring Text(const wchar_t* text) { return text == nullptr ? std::wstring() : text; }

}  // namespace

void LocalConvertActionDeleter::operator()(LocalConvertAction* list) const {
  std::default_delete<LocalConvertAction>()(list);
}

LocalConvertActionPtr CreateLocalConvertAction(EventSink sink) {
  return LocalConvertActionPtr(
      std::make_unique<LocalConvertAction>(sink, std::make_unique<CPdfConvertFactory>()).release());
}

void CTravinexManager::AddConvertPDFToWord(const wchar_t* source, const wchar_t* password,
                                           const wchar_t* target, LOCAL_CONVERT_TYPE kind,
                                           int /*pages*/, int first_page, int last_page,
                                           double /*unused*/, void* user) {
  LocalConvertAction* list = job_list();
  if (list == nullptr) return;
  list->AddConvertTask(Text(source), Text(password), Text(target), kind, first_page, last_page,
                       user);
  list->ReportAndStart(user);
}

}  // namespace travinex

TRAVINEX_API void Travinex_AddConvertPDFToWord(const wchar_t* source, const wchar_t* password,
                                               const wchar_t* target, LOCAL_CONVERT_TYPE kind,
                                               int pages, int first_page, int last_page,
                                               double unused, void* user) {
  travinex::GetSDKInstance()->AddConvertPDFToWord(source, password, target, kind, pages, first_page,
                                                  last_page, unused, user);
}

TRAVINEX_API void Travinex_SetStatusPDFToWord(STATUS_P2W_TYPE status, void* user) {
  LocalConvertAction* list = travinex::GetSDKInstance()->job_list();
  if (list != nullptr) list->SetStatus(status, user);
}
