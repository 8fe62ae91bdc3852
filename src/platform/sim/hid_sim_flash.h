// The flat flash memory of a simulated HID device, optionally kept in an
// image file (one byte per address). Every change is written through to the
// image before the memory copy changes, so the file always shows what the
// device would hold, also after a crash of the simulator's host.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class ZEF_SimHidFlash {
 public:
  // A missing image is created blank (0xFF) with `capacityForNew` bytes; an
  // existing one keeps its size, which must fit 32 bits. An empty path keeps
  // the flash in memory only. Null, with a reason in *error, on failure.
  static std::unique_ptr<ZEF_SimHidFlash> open(const std::string& imagePath,
                                               std::uint32_t capacityForNew, std::string* error);
  ~ZEF_SimHidFlash();
  ZEF_SimHidFlash(const ZEF_SimHidFlash&) = delete;
  ZEF_SimHidFlash& operator=(const ZEF_SimHidFlash&) = delete;

  std::uint32_t capacity() const { return static_cast<std::uint32_t>(bytes_.size()); }
  bool contains(std::uint64_t address, std::uint64_t length) const {
    return address <= bytes_.size() && length <= bytes_.size() - address;
  }
  // Bytes past the capacity read as 0xFF, as from an unprogrammed part.
  void read(std::uint64_t address, std::span<std::uint8_t> out) const;
  // Both need a range inside the capacity; false when it is not, or the
  // image could not be written (the memory then stays as it was).
  bool store(std::uint64_t address, std::span<const std::uint8_t> data);
  bool erase(std::uint64_t address, std::uint64_t length);
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  ZEF_SimHidFlash() = default;
  bool persist(std::uint64_t address, const std::uint8_t* data, std::size_t length);

  std::vector<std::uint8_t> bytes_;
  int fd_ = -1;
};
