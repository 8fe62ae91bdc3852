/*
 * Delegates to localtime_r and turns its null result into false.
 */
#include <time.h>

#include "zef_common/date.h"

bool ZEF_Date_localTime(std::time_t t, std::tm* local) {
  return ::localtime_r(&t, local) != nullptr;
}
