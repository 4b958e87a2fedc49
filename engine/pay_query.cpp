/*
 * Reduces each task to its size and its road, asks for the price of the batch, and narrows the
 * query's error callback to a plain failure call.
 */
#include "engine/pay_query.h"

#include "engine/convert_http_api.h"
#include "engine/convert_task.h"

void CheckBalanceForTasks(const void* owner, const std::vector<CKMConvertTask*>& tasks,
                          std::function<void(CPayEnoughResponse)> success,
                          std::function<void()> failure) {
  if (tasks.empty()) return;
  std::vector<PayFileEntry> entries;
  entries.reserve(tasks.size());
  // The entries hold values, not task pointers; the list must contain no null.
  for (const CKMConvertTask* task : tasks)
    entries.push_back({task->GetFileSize(), task->IsOnline()});
  CConvertHttpAPI::QueryPayFlag(owner, entries, std::move(success),
                                [failure = std::move(failure)](CONVERT_ERROR, const std::wstring&) {
                                  if (failure) failure();
                                });
}
