// A mutual-exclusion lock for the library's C-shaped records. It is also a
// standard Lockable, so C++ code can hold it with std::lock_guard.
#pragma once

#include <memory>
#include <mutex>

struct ZEF_Lock {
  std::mutex mutex;
  void lock() { mutex.lock(); }
  void unlock() { mutex.unlock(); }
};

// Null when memory runs out.
ZEF_Lock* ZEF_Lock_create();
// Each returns 0 for a null lock, else 1.
int ZEF_Lock_destroy(ZEF_Lock* lock);
int ZEF_Lock_enter(ZEF_Lock* lock);
int ZEF_Lock_leave(ZEF_Lock* lock);

struct ZEF_LockDestroy {
  void operator()(ZEF_Lock* lock) const { ZEF_Lock_destroy(lock); }
};
using ZEF_LockPtr = std::unique_ptr<ZEF_Lock, ZEF_LockDestroy>;
