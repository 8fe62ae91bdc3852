#include "app/write_failure.h"

#include <cstdio>

namespace {

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// A file on the drive has no device address.
bool isFile(const ZEF_WriteFailure& f) { return f.step.find('.') != std::string::npos; }

}  // namespace

std::string ZEF_WriteFailure_where(const ZEF_WriteFailure& f) {
  if (f.step.empty()) return {};
  return isFile(f) ? f.step + " on the drive" : "the " + f.step + " at " + hex(f.address);
}

std::string ZEF_WriteFailure_cause(const ZEF_WriteFailure& f) {
  if (f.noRoom) return "the drive has no room left";
  if (f.notAFile) return "a folder is in its place";
  if (f.nothingWritten) return "the vendor tool did not write it";
  return "the device stopped answering, refused the data or was unplugged";
}

std::string ZEF_WriteFailure_consequence(const ZEF_WriteFailure& f) {
  if (f.nothingWritten) return "nothing was written to the device";
  if (f.noRoom)
    return "the device holds part of the package, so make room on the drive and run "
           "the update again";
  return "the device holds part of the package, so run the update again";
}

std::string ZEF_WriteFailure_text(const ZEF_WriteFailure& f) {
  const std::string where = ZEF_WriteFailure_where(f);
  if (where.empty()) return {};
  if (!f.verify) {
    // Said here only where it is known; a transfer's failure has many causes.
    const bool known = f.noRoom || f.notAFile;
    return "writing " + where + " failed" + (known ? ": " + ZEF_WriteFailure_cause(f) : "");
  }
  if (f.readBack) return where + " could not be read back";
  return where + " does not hold what was written (first difference at " +
         (isFile(f) ? "offset " : "") + hex(f.differsAt) + ")";
}
