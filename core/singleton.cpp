/*
 * Takes the named lock at construction and remembers whether it already existed, so Release leaves
 * that answer unchanged.
 */
#include "core/singleton.h"

#include "platform/single_instance.h"

namespace utils {

Singleton::Singleton(const std::wstring& name)
    : lock_(std::make_unique<os::SingleInstanceLock>(name)),
      already_running_(lock_->AlreadyExists()) {}

Singleton::~Singleton() = default;

void Singleton::Release() { lock_.reset(); }

}  // namespace utils
