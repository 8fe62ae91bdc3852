#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "zef_common/thread.h"

int ZEF_Thread_setPriority(int priority) {
  if (priority == 0) return 1;  // already normal; lowering niceness back would need privilege
  int niceValue = std::clamp(-priority, -20, 19);
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceValue) == 0 ? 1 : 0;
}
