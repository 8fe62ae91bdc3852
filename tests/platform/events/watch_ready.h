// Whether a device-event source is ready, asked as the GUI's loop asks:
// poll() on its descriptors on Linux (POLLPRI for a priority watch, POLLIN
// otherwise), a wait on its handles on Windows.
#pragma once

#include "machine/device_events.h"

namespace testsupport {

// True when one of the source's watches is ready within timeoutMs.
bool anyWatchReady(ZEF_DeviceEventSource& source, int timeoutMs);

}  // namespace testsupport
