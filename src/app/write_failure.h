// A failed write or read-back in plain words, for the Update job's and the
// Settings task's reasons: which step (a region and its address, a file on
// the drive), and whether it did not go out, could not be read back, or
// reads back otherwise.
#pragma once

#include <string>

#include "machine/machine.h"

// "the gps data at 0x2DE000", "voice.dat on the drive"; empty without a step.
std::string ZEF_WriteFailure_where(const ZEF_WriteFailure& failure);
// "writing the gps data at 0x2DE000 failed", "set.dat on the drive does not
// hold what was written (first difference at offset 0x80)", ...; empty
// without a step.
std::string ZEF_WriteFailure_text(const ZEF_WriteFailure& failure);
