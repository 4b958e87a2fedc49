// The PDF-to-Word side of the library: its job list and its two exports. Until the converter
// is built in, no job is ever registered: an add is refused and a status command finds no job,
// so, as for every refused request, the host receives no event.
#include <memory>

#include "localconvert/travinex.h"
#include "localconvert/travinex_manager.h"

class LocalConvertAction {};

namespace travinex {

void LocalConvertActionDeleter::operator()(LocalConvertAction* list) const {
  std::default_delete<LocalConvertAction>()(list);
}

LocalConvertActionPtr CreateLocalConvertAction(EventSink /*sink*/) { return nullptr; }

}  // namespace travinex

TRAVINEX_API void Travinex_AddConvertPDFToWord(const wchar_t* /*source*/,
                                               const wchar_t* /*password*/,
                                               const wchar_t* /*target*/,
                                               LOCAL_CONVERT_TYPE /*kind*/, int /*pages*/,
                                               int /*first_page*/, int /*last_page*/,
                                               double /*unused*/, void* /*user*/) {
  travinex::GetSDKInstance();
}

TRAVINEX_API void Travinex_SetStatusPDFToWord(STATUS_P2W_TYPE /*status*/, void* /*user*/) {
  travinex::GetSDKInstance();
}
