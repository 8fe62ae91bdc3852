// The status line: the main window's title, which names the build and says
// whether a device is connected and, when it is, the date of its data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// titlePrefix + "   GPS Connected" + "   V:" + dateText (the date gets the
// room left in the 1024-unit title).
std::u16string ZEF_StatusLine_connected(std::u16string_view titlePrefix,
                                        std::u16string_view dateText);
std::u16string ZEF_StatusLine_connecting(std::u16string_view titlePrefix);
std::u16string ZEF_StatusLine_noMachine(std::u16string_view titlePrefix);
