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

std::string ZEF_WriteFailure_text(const ZEF_WriteFailure& f) {
  const std::string where = ZEF_WriteFailure_where(f);
  if (where.empty()) return {};
  if (!f.verify) return "writing " + where + " failed";
  if (f.readBack) return where + " could not be read back";
  return where + " does not hold what was written (first difference at " +
         (isFile(f) ? "offset " : "") + hex(f.differsAt) + ")";
}
