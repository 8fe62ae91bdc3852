#include "app/failure_text.h"

#include <vector>

#include "app/write_failure.h"
#include "package/package_check.h"
#include "zef_common/str.h"

namespace {

bool mentions(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

}  // namespace

std::u16string ZEF_FailureBox_text(std::u16string_view message, std::string_view reason) {
  std::u16string text(message);
  if (reason.empty()) return text;
  // The reasons are the console's (lower case, no full stop); in a box they
  // are a sentence of their own.
  std::string line(reason);
  if (line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 'a' + 'A');
  if (line.back() != '.' && line.back() != '!' && line.back() != '?') line += '.';
  return text + u"\n" + ZEF_Str_toWide(line);
}

namespace {

// What the check's result bits say the package lacks for the device; the
// vendor tool's part says why it is not ready where the job tried.
std::string checkReason(int result, const ZEF_ToolFailure& tool) {
  struct Bit {
    int bit;
    const char* text;
  };
  static constexpr Bit kBits[] = {
      {kZEF_CheckDoesNotFit, "the data does not fit the device's memory"},
      {kZEF_CheckNoVoice, "the package has no voice data this device can take"},
      {kZEF_CheckNoGps, "the package has no gps data for this device"},
      {kZEF_CheckNoDisplay, "the package has no display data for this device"},
      {kZEF_CheckNoProgram, "the package has no program for this device"},
      {kZEF_CheckNoBoot, "the package has no boot code for this device"},
      {kZEF_CheckNeedsTool, ""},  // ZEF_ToolFailure_text
  };
  std::string text;
  for (const Bit& b : kBits) {
    if ((result & b.bit) == 0) continue;
    const std::string part =
        b.bit == kZEF_CheckNeedsTool ? ZEF_ToolFailure_text(tool) : std::string(b.text);
    text += (text.empty() ? "" : "; ") + part;
  }
  return text;
}

}  // namespace

std::string ZEF_UpdateReport_boxReason(const ZEF_UpdateReport& report) {
  const ZEF_WriteFailure& write = report.write;
  switch (report.stop) {
    case ZEF_UpdateStop::writeFailed: {
      const std::string where = ZEF_WriteFailure_where(write);
      return (where.empty() ? std::string("the write failed") : "writing " + where + " failed") +
             ": " + ZEF_WriteFailure_cause(write) + "; " + ZEF_WriteFailure_consequence(write);
    }
    case ZEF_UpdateStop::verifyFailed:
      return (report.reason.empty() ? std::string("what was written does not read back")
                                    : report.reason) +
             "; " + ZEF_WriteFailure_consequence(write);
    case ZEF_UpdateStop::doesNotFit:
    case ZEF_UpdateStop::refused:
      return report.resultCode != 0 ? checkReason(report.resultCode, report.tool) : report.reason;
    case ZEF_UpdateStop::deviceLost:
    case ZEF_UpdateStop::notConnected:
    case ZEF_UpdateStop::lockFailed:
    case ZEF_UpdateStop::notAPackage:
    case ZEF_UpdateStop::wrongBrand:
      return report.reason;
    default:
      // The box's text is the reason already, or there is none to add.
      return {};
  }
}

std::string ZEF_EjectRefusal_reason(std::string_view why) {
  // The file manager ejects with the user's own rights and asks for a
  // password where the system wants one; a mode-switch device then comes
  // back as a HID device by itself.
  constexpr std::string_view kThen = ", then eject the drive in your file manager";
  if (mentions(why, "DeviceBusy") || mentions(why, "busy")) {
    return "the drive is busy: close the files and windows open on it" + std::string(kThen);
  }
  if (mentions(why, "NotAuthorized") || mentions(why, "AccessDenied") ||
      mentions(why, "not authorized")) {
    return "the system does not let this user eject the drive: eject it in your file manager "
           "(it may ask for your password)";
  }
  if (mentions(why, "system bus") || mentions(why, "ServiceUnknown") ||
      mentions(why, "udisks2 does not know") || mentions(why, "no drive behind")) {
    return "udisks2, which ejects drives for a desktop user, did not answer: eject the drive in "
           "your file manager";
  }
  return "the system refused the eject (" + std::string(why) +
         "): eject the drive in your file "
         "manager";
}

std::u16string ZEF_EjectRefusal_boxText(std::string_view why) {
  return ZEF_FailureBox_text(kZEF_EjectRefusedText, ZEF_EjectRefusal_reason(why));
}
