/*
 * Guards the one shared member record with a lock, so that setters on one thread and readers on
 * another do not collide.
 */
#include "engine/convert_session.h"

void CConvertSession::SetMemberInfo(const std::string& id, const std::string& name,
                                    const std::string& grade, const std::string& email) {
  utils::AutoLock lock(lock_);
  member_ = Member{id, name, grade, email};
}

void CConvertSession::SetMemberGrade(const std::string& grade) {
  utils::AutoLock lock(lock_);
  member_.memberGrade = grade;
}

CConvertSession::Member CConvertSession::Get() const {
  utils::AutoLock lock(lock_);
  // The returned copy is complete before the lock is released.
  return member_;
}

CConvertSession& GetConvertSession() {
  static CConvertSession session;
  return session;
}
