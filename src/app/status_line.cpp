/*
 * Builds the main window's titles by joining the caller's prefix, a fixed label and, for a
 * connected device, the date.
 */
#include "app/status_line.h"

namespace {

constexpr std::size_t kTitleCapacity = 1024;

std::u16string join(std::u16string_view prefix, std::u16string_view a, std::u16string_view b = {}) {
  std::u16string text;
  // text never grows past 1023 units, so the subtraction cannot wrap; a 1010-unit prefix leaves 13
  // for the label and none for the date.
  for (std::u16string_view part : {prefix, a, b})
    text.append(part.substr(0, kTitleCapacity - 1 - text.size()));
  return text;
}

}  // namespace

std::u16string ZEF_StatusLine_connected(std::u16string_view titlePrefix,
                                        std::u16string_view dateText) {
  return join(titlePrefix, u"   GPS Connected   V:", dateText);
}

std::u16string ZEF_StatusLine_connecting(std::u16string_view titlePrefix) {
  return join(titlePrefix, u"   GPS Connecting...");
}

std::u16string ZEF_StatusLine_noMachine(std::u16string_view titlePrefix) {
  return join(titlePrefix, u"   No hardware connected!");
}
