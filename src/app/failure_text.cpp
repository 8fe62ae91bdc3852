#include "app/failure_text.h"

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
