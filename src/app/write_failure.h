// A failed write or read-back in plain words, for the Update job's and the
// Settings task's reasons: which step (a region and its address, a file on
// the drive), and whether it did not go out, could not be read back, or
// reads back otherwise.
#pragma once

#include <string>

#include "machine/machine.h"

// "the gps data at 0x2DE000", "voice.dat on the drive"; empty without a step.
std::string ZEF_WriteFailure_where(const ZEF_WriteFailure& failure);
// "writing the gps data at 0x2DE000 failed", "writing data.dat on the drive
// failed: the drive has no room left", "set.dat on the drive does not hold
// what was written (first difference at offset 0x80)", ...; empty without a
// step.
std::string ZEF_WriteFailure_text(const ZEF_WriteFailure& failure);
// Why a write did not go out: "the drive has no room left", "a folder is in
// its place", "the vendor tool did not write it", or what a device does
// that fails a transfer.
std::string ZEF_WriteFailure_cause(const ZEF_WriteFailure& failure);
// What it leaves and what to do: "nothing was written to the device", "the
// device holds part of the package, so run the update again", ...
std::string ZEF_WriteFailure_consequence(const ZEF_WriteFailure& failure);
