// The device side of a disk machine: a folder stands for the drive root.
// A command-mode device takes the frames the host leaves in "temp.bin" each
// time the host closes the file (begin block, data, end block with its XOR,
// apply, enter loader), writes the blocks into its memory image, and
// presents its main sector, client-id sector and settings page as
// "main.dat", "apn.dat" and "set.dat". A file-mode device is a plain folder
// with "upbuf.dat" in it. Told to enter its loader (a loader frame, or the
// command guard in "upbuf.dat"), the device leaves the drive list until the
// stand-in flash tool removes the loader marker beside the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sim/disk_sim_log.h"
#include "platform/sim/disk_sim_options.h"
#include "zef_common/positional_file.h"

inline constexpr std::uint32_t kSimDiskDefaultMemory = 16u * 1024 * 1024;
// A memory image file larger than this is refused.
inline constexpr std::uint64_t kSimDiskMaxMemory = 256u * 1024 * 1024;
// Where the simulated firmware keeps the sectors it presents as files.
inline constexpr std::uint32_t kSimDiskMainAt = 0x1E000;
inline constexpr std::uint32_t kSimDiskClientAt = 0x1F000;
inline constexpr std::uint32_t kSimDiskSettingsAt = 0x19000;
inline constexpr std::uint32_t kSimDiskSectorSize = 4096;
inline constexpr std::uint32_t kSimDiskSettingsSize = 256;

// The file whose presence means the device sits in its loader: the folder's
// own path with ".loader" appended (beside the drive, not on it).
std::filesystem::path ZEF_SimDisk_loaderMarker(const std::filesystem::path& folder);

class ZEF_SimDiskDevice {
 public:
  // Null, with a reason in *error, when the folder, the memory image or the
  // log cannot be set up. Creates the folder when missing, and gives it
  // "upbuf.dat" in file mode (command mode removes one).
  static std::unique_ptr<ZEF_SimDiskDevice> open(const ZEF_SimDiskOptions& options,
                                                 std::string* error);

  const std::filesystem::path& folder() const { return folder_; }
  const std::string& vendor() const { return vendor_; }
  bool commandMode() const { return commandMode_; }
  // On the drive list: not ejected and not in its loader.
  bool present() const;
  bool inLoader() const;
  void eject();

  // The host closed a file it wrote in the folder.
  void fileClosed(const std::filesystem::path& file);

  // A copy of the whole memory (for tests and tools).
  std::vector<std::uint8_t> memory() const;
  // Stores bytes as a block would (tests seed a device with it); false when
  // they do not fit.
  bool writeMemory(std::uint32_t address, std::span<const std::uint8_t> bytes);

 private:
  ZEF_SimDiskDevice() = default;
  struct Block {
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    std::uint32_t received = 0;
    bool fits = false;
    bool framesOk = true;
    std::uint8_t xorSum = 0;
    std::vector<std::uint8_t> data;
  };

  void consumeFrames(const std::filesystem::path& file);
  void takeFrame(std::span<const std::uint8_t> frame);
  void endBlock(std::span<const std::uint8_t> frame);
  void enterLoader();
  bool store(std::uint32_t address, std::span<const std::uint8_t> bytes);
  // Up to `length` bytes of the memory from `address` (fewer at its end).
  std::vector<std::uint8_t> read(std::uint32_t address, std::uint32_t length) const;
  // Each sector file made anew from the memory; at the open only the files
  // that differ from it (another simulator of the device may have presented
  // them already).
  void presentFiles(bool onlyWhatDiffers);
  void spoil(const std::filesystem::path& file);
  void record(std::string_view cmd, std::uint64_t address, std::uint64_t length, bool ok);

  mutable std::mutex lock_;
  std::filesystem::path folder_;
  std::string vendor_;
  std::string corruptFile_;
  bool commandMode_ = true;
  bool ejected_ = false;
  std::uint32_t size_ = 0;            // of the memory
  std::vector<std::uint8_t> memory_;  // the memory, when there is no image file
  mutable ZEF_PositionalFile image_;  // the memory image file, worked on in place
  std::unique_ptr<ZEF_SimDiskLog> log_;
  std::optional<Block> block_;
  bool enteredLoader_ = false;  // during one command file
};
