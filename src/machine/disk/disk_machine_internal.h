// Pieces the disk machine's writers share inside this folder.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "machine/device_records.h"

class ZEF_MachineDisk;

namespace zef::disk {

// The block's next `n` bytes from `offset` on; valid until the next call.
using BlockSource =
    std::function<std::span<const std::uint8_t>(std::uint32_t offset, std::size_t n)>;

// A block of `length` bytes through "temp.bin": begin frame, data frames
// (the file made anew after every 20 KiB), end frame. 1 when all went out.
int sendBlock(ZEF_MachineDisk* machine, std::uint32_t address, std::uint32_t length,
              const BlockSource& source);
// A block of one repeated byte, without holding it in memory.
int sendFill(ZEF_MachineDisk* machine, std::uint32_t address, std::uint32_t length,
             std::uint8_t value);
// File mode: the sealed page staged, then copied over the drive's "set.dat".
int writeFileSettings(ZEF_MachineDisk* machine, const ZEF_SettingsBlock& sealed);
// Whether the information names the sector or region whose address is at
// `addrAt` (a cleared field, 0, names none); logs when it does not.
bool namesSector(const ZEF_DeviceInfo& info, std::size_t addrAt);

}  // namespace zef::disk
