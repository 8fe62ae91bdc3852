#include <windows.h>

#include <algorithm>

#include "zef_common/thread.h"

int ZEF_Thread_setPriority(int priority) {
  // The priority levels of a thread: -2 (lowest) to 2 (highest) around normal.
  const int level = std::clamp(priority, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_HIGHEST);
  return SetThreadPriority(GetCurrentThread(), level) ? 1 : 0;
}
