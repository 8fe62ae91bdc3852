// Writing a whole package to a HID device: the main settings sector, the
// data regions where the layout placed them, the program with its flag
// record, the boot code, then the settings reset and the client id, in that
// order. Progress is counted for the whole package; the first data write
// that fails ends the write with a code that names it, and only a write that
// got through re-reads the device and tells it the update is complete.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "machine/hid/hid_machine.h"
#include "package/update_plan.h"

struct Package;

// Results of ZEF_MachineHid_writeKpx.
enum ZEF_HidWriteResult : int {
  ZEF_HID_WRITE_OK = 0,
  ZEF_HID_WRITE_MAIN_FAILED = 16,
  ZEF_HID_WRITE_GPS_FAILED = -7,
  ZEF_HID_WRITE_COPY_OR_DISPLAY_FAILED = -6,
  ZEF_HID_WRITE_RADAR_MUTE_FAILED = -5,
  ZEF_HID_WRITE_VOICE_FAILED = -4,
  ZEF_HID_WRITE_PROGRAM_FAILED = -3,
  ZEF_HID_WRITE_BOOT_FAILED = -2,
  // Not a step of the write: no machine, plan or package to write with.
  ZEF_HID_WRITE_NOTHING = -1,
};

// Results of ZEF_MachineHid_writeProgram.
enum ZEF_HidProgramResult : int {
  ZEF_HID_PROGRAM_OK = 0,
  ZEF_HID_PROGRAM_WRITE_FAILED = 1,
  ZEF_HID_PROGRAM_NO_MEMORY = 6,
  ZEF_HID_PROGRAM_NO_ENTRY = 7,
};

// The program flag record at 0x8000.
struct ZEF_ProgramFlag {
  static constexpr std::size_t kSize = 12;
  static constexpr std::size_t kMarkerAt = 0;
  static constexpr std::size_t kLengthAt = 4;
  static constexpr std::size_t kChecksumAt = 8;  // byte-sum of the plain program
};

// With options.verify every region that decides the result (the main
// settings sector, the data regions, the program flag and program, the
// boot) is read back after it was written and compared with what the device
// must hold; a difference fails the write with that region's code.
[[nodiscard]] int ZEF_MachineHid_writeKpx(ZEF_MachineHid* machine, const ZEF_UpdatePlan* plan,
                                          const Package* package,
                                          const ZEF_WriteOptions& options = {});
// The program entry for the machine's platform and model, its flag record
// and its image at 0x9000.
[[nodiscard]] int ZEF_MachineHid_writeProgram(ZEF_MachineHid* machine, const Package* package);
// The package's boot at address 0; 1 also when it is larger than 0x8000.
[[nodiscard]] int ZEF_MachineHid_writeBoot(ZEF_MachineHid* machine, const Package* package);

// What the device holds after a region write of `source`: the plain bytes
// (the device descrambles what is sent scrambled), filled with 0xFF to whole
// pages. None when memory runs out.
std::optional<std::vector<std::uint8_t>> ZEF_MachineHid_expectedRegion(
    std::span<const std::uint8_t> source, bool scrambled);
// Reads a written region back with the option it was written with and
// compares it with what the device must hold. On a difference *differsAt is
// the first differing address; *readFailed says the read-back itself failed.
[[nodiscard]] bool ZEF_MachineHid_verifyRegion(ZEF_MachineHid* machine, std::uint32_t address,
                                               std::span<const std::uint8_t> source, bool scrambled,
                                               std::uint8_t option, std::uint32_t* differsAt,
                                               bool* readFailed);
