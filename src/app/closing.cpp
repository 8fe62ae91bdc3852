/*
 * Whichever of beginWrite and begin takes the mutex first makes the other return false, as long as
 * updating stays nonzero after a write began.
 */
#include "app/closing.h"

bool ZEF_Closing::beginWrite(std::atomic<int>& updating) {
  std::lock_guard guard(lock_);
  if (stop_.stop_requested()) return false;
  updating.store(1);
  return true;
}

bool ZEF_Closing::begin(const std::atomic<int>& updating) {
  std::lock_guard guard(lock_);
  if (updating.load() != 0) return false;
  stop_.request_stop();
  return true;
}

void ZEF_Closing::force() {
  std::lock_guard guard(lock_);
  stop_.request_stop();
}
