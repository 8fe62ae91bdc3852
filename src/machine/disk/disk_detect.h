// Finding the brand's devices among the removable drives. A drive is told by
// the vendor text its storage reports (cleaned first: some storage drivers
// report it hex-encoded) and, failing that, by a marker file in its root.
// The scan reports each recognised drive and tells a device that also speaks
// HID to switch over; identification gives one drive's code without any
// side effect (the disk machine's re-check and the wait for a device that
// restarts use it). The vendor texts and marker files are in disk_protocol.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "machine/disk/disk_protocol.h"
#include "machine/disk/drive_backend.h"

// What a drive was recognised as.
enum ZEF_DiskDetection : int {
  ZEF_DISK_NOTHING = 0,
  ZEF_DISK_MODE_SWITCH = 1,  // in storage mode, also speaks HID: told to switch
  ZEF_DISK_DEVICE = 2,       // a disk machine
  ZEF_DISK_DASHCAM = 3,      // an AIT dashcam
};

// A cleaned vendor text keeps at most this many characters.
inline constexpr std::size_t kZEF_DiskTextCapacity = 99;

// The cleaned text at `offset` of a storage descriptor: empty for an offset
// of 0 or below, or one outside the descriptor. The text ends at its zero
// byte or at the end of the descriptor, whichever comes first.
std::string ZEF_Disk_descriptorText(std::span<const std::uint8_t> descriptor, std::int32_t offset);
// The cleaning itself, on a text as the storage reported it: the hex
// decoding when the whole text is hex digits (blanks count as 0) of
// printable bytes, else the text when it is all printable, else empty; then
// surrounding whitespace trimmed. Cut to kZEF_DiskTextCapacity characters.
std::string ZEF_Disk_cleanText(std::string_view raw);

struct ZEF_DiskVendorMatch {
  int code = ZEF_DISK_NOTHING;  // only 1 or 2 come from the vendor text
  std::uint32_t diskCode = 0;
};
// The detection a cleaned vendor text gives on its own, and the disk code:
// the four characters after a leading "qorv", first one in the lowest byte.
ZEF_DiskVendorMatch ZEF_Disk_matchVendor(std::string_view text);
// The root holds "info.bin" whose first four bytes are the record marker.
[[nodiscard]] bool ZEF_Disk_hasDashcamMarker(const std::filesystem::path& root);

// (detection code, drive root, disk code) of each recognised drive.
using ZEF_DiskFoundHandler =
    std::function<void(int code, const std::filesystem::path& root, std::uint32_t diskCode)>;

// (drive root, what the system said) of a mode-switch drive whose eject was refused.
using ZEF_DiskEjectRefused =
    std::function<void(const std::filesystem::path& root, const std::string& why)>;

// Walks the backend's removable drives in its order (highest root first) and
// hands every recognised one to `found`. A mode-switch device gets the
// trigger file and then the eject; when the system refuses the eject and
// `refused` is given, the drive goes there instead of to `found` (the device
// cannot switch while it stays mounted). A null backend finds nothing.
void ZEF_Disk_scan(DriveBackend* backend, const ZEF_DiskFoundHandler& found,
                   const ZEF_DiskEjectRefused& refused = {});
// The detection code of the drive at root (0 when it is not one of the
// backend's removable drives), with no eject, no trigger file, no disk code.
[[nodiscard]] int ZEF_Disk_identify(DriveBackend* backend, const std::filesystem::path& root);
