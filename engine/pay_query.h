// The question a conversion page asks before it starts a batch: what will these files
// cost the member.
#pragma once

#include <functional>
#include <vector>

#include "engine/convert_response.h"

class CKMConvertTask;

// The pay-flag query for `tasks`, in list order, on a request registered under `owner`
// (CancelHttpRequests cancels it). An empty list asks nothing and calls neither callback.
void CheckBalanceForTasks(const void* owner, const std::vector<CKMConvertTask*>& tasks,
                          std::function<void(CPayEnoughResponse)> success,
                          std::function<void()> failure);
