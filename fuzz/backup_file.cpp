// Fuzzes the backup file reader: the input as it is, and the input with
// every region's SHA-256 and the trailer's made right as far as its records
// are whole, so that mutations of the header and the records reach the
// bound checks instead of stopping at a digest. A backup the reader takes
// has every region inside the file (and a HID region inside the device's
// capacity, on whole sectors) and is built again byte for byte from what
// was read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/check.h"
#include "machine/backup_file.h"
#include "zef_common/bytes.h"

using fuzz::check;

namespace {

using F = ZEF_BackupFormat;

std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at) {
  return zef::bytes::le32(b, at) | (std::uint64_t{zef::bytes::le32(b, at + 4)} << 32);
}

// Region digests and the trailer's digest made anew where the records allow.
std::vector<std::uint8_t> resealed(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> bytes(input.begin(), input.end());
  if (bytes.size() < F::kHeaderSize + F::kTrailerSize) return bytes;
  const std::size_t end = bytes.size() - F::kTrailerSize;
  const std::uint32_t count = zef::bytes::le32(bytes, F::kRegionCountAt);
  std::size_t at = F::kHeaderSize;
  for (std::uint32_t i = 0; i < count && at + F::kRegionFixedSize <= end; ++i) {
    const std::size_t name = bytes[at + F::kRegionNameSizeAt];
    const std::uint64_t length = le64(bytes, at + F::kRegionLengthAt);
    const std::size_t data = at + F::kRegionFixedSize + name;
    if (data > end || length > end - data) break;
    const auto digest =
        ZEF_Sha256_of(std::span(bytes).subspan(data, static_cast<std::size_t>(length)));
    std::copy(digest.begin(), digest.end(), bytes.begin() + at + F::kRegionDigestAt);
    at = data + static_cast<std::size_t>(length);
  }
  std::copy(F::kEndMagic.begin(), F::kEndMagic.end(), bytes.begin() + end);
  const auto whole = ZEF_Sha256_of(std::span(bytes).first(end));
  std::copy(whole.begin(), whole.end(), bytes.begin() + end + F::kEndMagic.size());
  return bytes;
}

void readAndCheck(std::vector<std::uint8_t> input) {
  const std::vector<std::uint8_t> original = input;
  auto backup = ZEF_Backup_parse(std::move(input));
  if (!backup) {
    check(!backup.error().empty());
    return;
  }
  check(backup->file == original);
  check(!backup->regions.empty());
  std::vector<ZEF_BackupRegionIn> regions;
  for (const ZEF_BackupRegion& r : backup->regions) {
    check(r.offset <= original.size() && r.length <= original.size() - r.offset);
    check(ZEF_Sha256_of(backup->bytes(r)) == r.sha256);
    if (backup->header.kind == ZEF_BackupKind::hid) {
      check(r.kind == ZEF_BackupRegionKind::memory);
      check(r.address % F::kHidSector == 0 && r.length % F::kHidSector == 0);
      check(r.address + r.length <= backup->header.capacity);
    } else {
      check(r.kind == ZEF_BackupRegionKind::file && ZEF_Backup_isFileName(r.name));
    }
    regions.push_back({r.kind, r.address, r.option, r.name, backup->bytes(r)});
  }
  auto again = ZEF_Backup_build(backup->header, regions);
  check(again.has_value() && *again == original);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  readAndCheck({input.begin(), input.end()});
  readAndCheck(resealed(input));
  return 0;
}
