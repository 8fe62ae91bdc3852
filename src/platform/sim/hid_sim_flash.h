// The flat flash memory of a simulated HID device, optionally kept in an
// image file (one byte per address). With an image the flash is worked on
// where it lies: a read takes the pages it reaches, a store or an erase
// writes its range, so a large image is never held in memory, and the file
// always shows what the device would hold, also after a crash of the
// simulator's host. A new image is made whole under a temporary name beside
// it and only then takes its name, so a run killed while making it leaves
// no short image behind.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zef_common/positional_file.h"

class ZEF_SimHidFlash {
 public:
  // A missing image is created blank (0xFF) with `capacityForNew` bytes, as
  // is an empty one; an existing one keeps its size, which must fit 32 bits.
  // An empty path keeps the flash in memory only. Null, with a reason in
  // *error, on failure.
  static std::unique_ptr<ZEF_SimHidFlash> open(const std::string& imagePath,
                                               std::uint32_t capacityForNew, std::string* error);
  ZEF_SimHidFlash(const ZEF_SimHidFlash&) = delete;
  ZEF_SimHidFlash& operator=(const ZEF_SimHidFlash&) = delete;

  std::uint32_t capacity() const { return capacity_; }
  bool contains(std::uint64_t address, std::uint64_t length) const {
    return address <= capacity_ && length <= capacity_ - address;
  }
  // Bytes past the capacity read as 0xFF, as from an unprogrammed part; so
  // do bytes the image could not give (false then).
  bool read(std::uint64_t address, std::span<std::uint8_t> out) const;
  // Both need a range inside the capacity; false when it is not, or the
  // image could not be written.
  bool store(std::uint64_t address, std::span<const std::uint8_t> data);
  bool erase(std::uint64_t address, std::uint64_t length);
  // Forgets the page kept for a read: another simulator of the device (in
  // another process) may have written the image since.
  void beginRead() const { pageValid_ = false; }

 private:
  static constexpr std::size_t kPage = 4096;
  ZEF_SimHidFlash() = default;
  bool readThrough(std::uint64_t address, std::span<std::uint8_t> out) const;
  void forget(std::uint64_t address, std::uint64_t length) const;

  std::uint32_t capacity_ = 0;
  std::vector<std::uint8_t> memory_;  // the flash when there is no image
  ZEF_PositionalFile image_;
  // The image page read last: a read streams 64 bytes at a time.
  mutable std::array<std::uint8_t, kPage> page_{};
  mutable std::uint64_t pageAt_ = 0;
  mutable bool pageValid_ = false;
};
