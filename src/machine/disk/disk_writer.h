// The disk machine's writes to its drive, for the machine's own entry points
// and its package writer inside this folder: command frames and blocks
// through "temp.bin", whole files in pieces, and files staged in the staging
// folder first and then copied over the drive's. A writer holds the machine
// by reference for one operation; it reads the machine through its accessors
// and never touches its records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "machine/device_records.h"
#include "machine/machine.h"

class ZEF_MachineDisk;
class DriveBackend;

namespace zef::disk {

class DriveFile;

// The block's next `n` bytes from `offset` on; valid until the next call.
using BlockSource =
    std::function<std::span<const std::uint8_t>(std::uint32_t offset, std::size_t n)>;

class Writer {
 public:
  // With options: files are read back and compared when they ask for it,
  // and a failed step is named in their failure.
  explicit Writer(ZEF_MachineDisk& machine, const ZEF_WriteOptions* options = nullptr)
      : machine_(machine), options_(options) {}
  // A block's last frame file reaches the medium before it is closed, so
  // that what the device made of it can be read at once.
  void syncFrames() { syncFrames_ = true; }

  // A block of `length` bytes at a device address: begin frame, data frames
  // (the file made anew after every 20 KiB), end frame. True when all went out.
  [[nodiscard]] bool block(std::uint32_t address, std::uint32_t length, const BlockSource& source);
  [[nodiscard]] bool block(std::uint32_t address, std::span<const std::uint8_t> data);
  // A block of one repeated byte, without holding it in memory.
  [[nodiscard]] bool fill(std::uint32_t address, std::uint32_t length, std::uint8_t value);
  // One command frame with the payload, alone in a new "temp.bin".
  [[nodiscard]] bool command(std::uint8_t command, std::span<const std::uint8_t> payload);
  // A file on the drive, written in pieces; descrambled first when
  // `scrambled`. With verify it is read back from the drive and compared.
  [[nodiscard]] bool file(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                          bool scrambled);
  // The bytes into the staging folder's file `name`, then copied over the
  // drive root's file of that name; with verify that file is read back from
  // the drive and compared.
  [[nodiscard]] bool stageAndCopy(std::string_view name, std::span<const std::uint8_t> bytes);

 private:
  DriveBackend* backend() const;
  bool fail(ZEF_WriteFailure failure) const;
  // A file that did not reach the drive whole: the step (empty for a
  // block, whose caller names it) and whether the drive was full.
  bool notWritten(const DriveFile& file, std::string step) const;
  bool verifying() const { return options_ != nullptr && options_->verify; }
  // Closes a file written with `data` and, with verify, compares what the
  // drive gives back; false (the step named) when it did not all go out or
  // reads back otherwise.
  [[nodiscard]] bool finish(DriveFile& file, std::span<const std::uint8_t> data);

  ZEF_MachineDisk& machine_;
  const ZEF_WriteOptions* options_;
  bool syncFrames_ = false;
};

// Whether the information names the sector or region whose address is at
// `addrAt` (a cleared field, 0, names none); logs when it does not.
[[nodiscard]] bool namesSector(const ZEF_DeviceInfo& info, std::size_t addrAt);

}  // namespace zef::disk
