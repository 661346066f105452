// The module's one lock guard: a slim reader/writer lock (exclusive or shared) or a critical
// section, held for a scope and given back however the scope ends (a return, or a bad_alloc on
// its way out).
#pragma once

#include <windows.h>

namespace quellix {

enum class lock_mode { exclusive, shared };

class lock_hold {
 public:
  explicit lock_hold(SRWLOCK& lock, lock_mode mode = lock_mode::exclusive) : lock_(&lock), mode_(mode) {
    if (mode_ == lock_mode::exclusive) {
      AcquireSRWLockExclusive(lock_);
    } else {
      AcquireSRWLockShared(lock_);
    }
  }
  explicit lock_hold(CRITICAL_SECTION& section) : section_(&section) { EnterCriticalSection(section_); }
  ~lock_hold() {
    if (section_) {
      LeaveCriticalSection(section_);
    } else if (mode_ == lock_mode::exclusive) {
      ReleaseSRWLockExclusive(lock_);
    } else {
      ReleaseSRWLockShared(lock_);
    }
  }
  lock_hold(const lock_hold&) = delete;
  lock_hold& operator=(const lock_hold&) = delete;

 private:
  SRWLOCK* lock_ = nullptr;
  CRITICAL_SECTION* section_ = nullptr;
  lock_mode mode_ = lock_mode::exclusive;
};

}  // namespace quellix
