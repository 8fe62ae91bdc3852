// Plain words beside the window's texts: what a failed update's code means
// and what to do about it. The window's own text stays as it is (scripts
// read it); these lines go to stderr.
#pragma once

#include <string>

#include "package/device_records.h"

namespace zef::cli {

// The result bits of a check that stopped the job, for a device of `model`:
// "no program for this device model RQ17 in the package (32)", ...
std::string checkReason(int result, const std::string& model);

// A write that failed with `code`, with the layout it wrote by; `hid` says
// which kind's codes these are.
std::string writeReason(int code, const ZEF_DeviceInfo& layout, bool hid);

}  // namespace zef::cli
