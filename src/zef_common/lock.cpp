/*
 * Wraps a heap-allocated mutex for callers that hold plain pointers; it is not recursive, so one
 * thread must not enter twice.
 */
#include "zef_common/lock.h"

#include <new>

ZEF_Lock* ZEF_Lock_create() { return new (std::nothrow) ZEF_Lock(); }

int ZEF_Lock_destroy(ZEF_Lock* lock) {
  if (!lock) return 0;
  delete lock;
  return 1;
}

int ZEF_Lock_enter(ZEF_Lock* lock) {
  if (!lock) return 0;
  lock->lock();
  return 1;
}

int ZEF_Lock_leave(ZEF_Lock* lock) {
  if (!lock) return 0;
  lock->unlock();
  return 1;
}
