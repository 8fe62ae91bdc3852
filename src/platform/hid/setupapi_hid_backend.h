// The HidBackend of Windows: the present interfaces of the HID class through
// SetupAPI, each one's vendor and product id from hid.dll, and reports moved
// with overlapped ReadFile and WriteFile on two handles of the interface path
// (one for reading, one for writing, each with its own completion event). A
// transfer that does not complete within its time limit is cancelled and
// fails; one the system will not even cancel leaves the link broken, so no
// caller waits on it again. The report lengths are the device's own (its
// caps): a 65-byte report is padded or cut to them. A writer locks the
// device by its interface path (a lock file named after it).
#pragma once

#include <memory>

#include "machine/hid/hid_backend.h"

struct ZEF_Win32HidCalls;

// Over the system's calls.
std::unique_ptr<HidBackend> ZEF_HidBackend_createSetupApi();
// Over the given ones (a test's script); they are copied.
std::unique_ptr<HidBackend> ZEF_HidBackend_createSetupApi(const ZEF_Win32HidCalls& calls);
