// What tarnlo-cli update does around the write itself: the summary it asks
// about on a terminal, the data a device has no place for, the data dates it
// compares, and the interrupt that waits for the next safe point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/update_plan.h"

struct Package;

namespace zef::cli {

// The data the plan writes into regions the layout gives no place (a HID
// device without stored information asked for only the gps data): the names
// of those regions ("gps data", ...); empty when every region has a place.
std::vector<std::string> unplacedData(const ZEF_UpdatePlan& plan);

// The data date the plan's gps data carries (seconds since 1970), as the
// device reports it once written; 0 when it writes none.
std::uint32_t plannedGpsStamp(const ZEF_UpdatePlan& plan);

// "2021-06-15" for seconds since 1970; "" for 0 or an erased 0xFFFFFFFF stamp.
std::string isoDate(std::uint32_t seconds);

// The lines that say what the write takes from the plan: the profile, each
// part with its size, the settings it resets.
std::vector<std::string> writeSummary(const ZEF_UpdatePlan& plan);

// SIGINT, SIGTERM and SIGHUP while a write runs (on Windows Ctrl-C,
// Ctrl-Break and the console's closing): the first asks the writer to stop
// at its next safe point (and says so on stderr), the second ends the
// program at once. Outside a write they end it as usual.
// (write_interrupt_posix.cpp, write_interrupt_win32.cpp)
// What the first one says.
inline constexpr char kWriteInterruptText[] =
    "\nwriting \xE2\x80\x94 interrupting now leaves the device half written; press Ctrl-C again "
    "to stop anyway\n";

class WriteInterrupt {
 public:
  WriteInterrupt();   // installs the handlers; the write has not begun
  ~WriteInterrupt();  // the default handlers again
  WriteInterrupt(const WriteInterrupt&) = delete;
  WriteInterrupt& operator=(const WriteInterrupt&) = delete;

  // From here on the first signal waits for a safe point.
  void writing();
  // A first signal came during the write.
  [[nodiscard]] static bool requested();
};

}  // namespace zef::cli
