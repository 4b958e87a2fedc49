// The conversion engine's entry point for the screens: starts and cleans up the engine,
// fills the member record at sign-in, and hands out one task list per conversion code and
// list kind.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/safe_map.h"
#include "engine/convert_task_list.h"
#include "engine/convert_type.h"

class CConvertTaskManager {
 public:
  // The list of `code` and `kind`, made on first use and kept for the process.
  CConvertTaskList* GetTaskList(ConvertTypeCode code, ListKind kind);

  // The HTTP library, then the local library with the two host callbacks.
  void Init();
  void CleanUp();

  // At sign-in (wide texts, kept as UTF-8).
  void SetMemberInfo(const std::wstring& member_id, const std::wstring& member_name,
                     const std::wstring& member_grade, const std::wstring& member_email);
  // When the member's user information arrives (kept in the locale's codeset).
  void SetMemberGrade(const std::wstring& member_grade);

 private:
  std::mutex create_mutex_;  // one list per key, also when two threads ask at once
  SafeMap<uint32_t, CConvertTaskList*> lists_;
};

CConvertTaskManager* GetConvertTaskManager();
