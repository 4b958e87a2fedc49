#include "engine/convert_task_manager.h"

#include <memory>
#include <vector>

#include "core/http_client.h"
#include "core/text_util.h"
#include "engine/convert_session.h"
#include "engine/local_convert.h"

namespace {

// The lists themselves: never freed, since their HTTP workers and the pages' observers may
// still be at work while the process exits.
std::vector<std::unique_ptr<CConvertTaskList>>& ListStore() {
  static auto* store = new std::vector<std::unique_ptr<CConvertTaskList>>();
  return *store;
}

}  // namespace

CConvertTaskManager* GetConvertTaskManager() {
  static CConvertTaskManager manager;
  return &manager;
}

CConvertTaskList* CConvertTaskManager::GetTaskList(ConvertTypeCode code, ListKind kind) {
  const uint32_t key = GetTaskListKey(code, kind);
  if (CConvertTaskList* list = lists_.Get(key)) return list;
  std::lock_guard lock(create_mutex_);
  if (CConvertTaskList* list = lists_.Get(key)) return list;
  ListStore().push_back(std::make_unique<CConvertTaskList>(code));
  CConvertTaskList* list = ListStore().back().get();
  lists_.Set(key, list);
  return list;
}

void CConvertTaskManager::Init() {
  HttpClient::GlobalInit();
  InitLocalConvert();
}

void CConvertTaskManager::CleanUp() {
  // Tasks still asking the server about a conversion (a difficult document, one the server
  // kept) would go on polling from their workers while the process exits and its settings
  // are destroyed: every list stops its tasks first.
  std::vector<CConvertTaskList*> lists;
  {
    std::lock_guard lock(create_mutex_);
    for (const auto& list : ListStore()) lists.push_back(list.get());
  }
  // Outside the lock: a local task's stop may wait for the local library.
  for (CConvertTaskList* list : lists) list->Clear();
  HttpClient::GlobalCleanup();
  CleanUpLocalConvert();
}

void CConvertTaskManager::SetMemberInfo(const std::wstring& member_id,
                                        const std::wstring& member_name,
                                        const std::wstring& member_grade,
                                        const std::wstring& member_email) {
  GetConvertSession().SetMemberInfo(WideToUtf8(member_id), WideToUtf8(member_name),
                                    WideToUtf8(member_grade), WideToUtf8(member_email));
}

void CConvertTaskManager::SetMemberGrade(const std::wstring& member_grade) {
  GetConvertSession().SetMemberGrade(WideToAnsi(member_grade));
}
