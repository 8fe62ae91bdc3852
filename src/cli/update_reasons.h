// Plain words beside the window's texts: what a failed update's code means
// and what to do about it. The window's own text stays as it is (scripts
// read it); these lines go to stderr.
#pragma once

#include <string>

#include "machine/machine.h"
#include "package/device_records.h"

namespace zef::cli {

// The result bits of a check that stopped the job, for a device of `model`:
// "no program for this device model RQ17 in the package (32)", ...; the
// vendor tool's part says why the job could not make it ready (`tool`).
std::string checkReason(int result, const std::string& model, const ZEF_ToolFailure& tool = {});

// A write of a machine of `kind` that failed with `code` (whose codes these
// are), with the layout it wrote by and what the write found of why.
std::string writeReason(int code, const ZEF_DeviceInfo& layout, ZEF_MachineKind kind,
                        const ZEF_WriteFailure& failure = {});

}  // namespace zef::cli
