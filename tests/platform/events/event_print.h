// Readable device events in test failures.
#pragma once

#include <ostream>

#include "machine/device_events.h"

inline void PrintTo(const ZEF_DeviceEvent& event, std::ostream* out) {
  *out << ZEF_DeviceEvent_describe(event);
}
