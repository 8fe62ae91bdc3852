// The options of a simulated disk device, written as
// "sim-disk:FOLDER[,vendor=TEXT][,mode=command|file][,memory=FILE][,model=CODE]
//  [,log=FILE][,corrupt-file=NAME]" on the command line. FOLDER is the drive
// root; vendor the vendor text its storage reports (default "JL  DEVI"); mode
// its firmware kind; memory the raw memory image of a command-mode device
// (default: 16 MiB of 0xFF held in memory only); model the four-character
// model code whose records a command-mode device's erased memory starts
// with, as it leaves the factory (default: none); log the file that receives
// one JSON line per command; corrupt-file a file of the drive that does not
// keep what it is given (one byte in its middle flips each time the host
// closes it), a worn medium.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "machine/disk/disk_protocol.h"
#include "zef_common/result.h"

inline constexpr std::string_view kSimDiskPrefix = "sim-disk:";
inline constexpr std::string_view kSimDiskDefaultVendor = kZEF_DiskVendorJieli;

struct ZEF_SimDiskOptions {
  std::string folder;
  std::string vendor{kSimDiskDefaultVendor};
  bool commandMode = true;
  std::string memoryPath;   // empty: the memory lives in the process only
  std::string model;        // empty: an erased memory holds no records
  std::string logPath;      // empty: no command log
  std::string corruptFile;  // empty: every file keeps what it is given
};

// 1 when the text names a simulated disk device.
[[nodiscard]] int ZEF_SimDisk_isSpec(std::string_view text);
// The options, or why the text is not a valid device text.
[[nodiscard]] ZEF_Result<ZEF_SimDiskOptions> ZEF_SimDisk_parseOptions(std::string_view text);
// Every option name the text takes; one that is not here is refused, so the
// help's list can be held against it.
std::span<const std::string_view> ZEF_SimDisk_optionNames();
