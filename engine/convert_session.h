// The signed-in member's identity, which every request to the conversion server and the
// pay service signs or sends. One record for the process; written on the UI thread, read by
// request builders on any thread.
#pragma once

#include <string>

#include "core/lock.h"

class CConvertSession {
 public:
  struct Member {
    std::string memberId;
    std::string memberName;
    std::string memberGrade;  // system code page
    std::string memberEmail;
  };

  // All four at once (UTF-8 texts), at sign-in.
  void SetMemberInfo(const std::string& id, const std::string& name, const std::string& grade,
                     const std::string& email);
  void SetMemberGrade(const std::string& grade);
  // A consistent copy of all four.
  Member Get() const;

 private:
  mutable utils::CriticalSection lock_;
  Member member_;
};

CConvertSession& GetConvertSession();
