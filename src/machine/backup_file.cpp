/*
 * Builds, checks, writes and reads backup files: a fixed header, one record with name and bytes
 * per region, then an end mark and a SHA-256 over all before it. Building and parsing go through
 * the same rules (checkHeader, checkRegion, checkDistinct), so a region set that breaks them is
 * refused on either side. A parsed backup keeps the whole file in memory, and its regions refer
 * into it by offset and length. Failures come back as a reason text for the user, with the region
 * named where one is at fault.
 */
#include "machine/backup_file.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "tarnlo_settings.h"
#include "zef_common/bytes.h"
#include "zef_common/input_file.h"
#include "zef_common/path.h"
#include "zef_common/stream.h"

namespace {

using F = ZEF_BackupFormat;
namespace bytes = zef::bytes;

// Uppercase digits without padding, so 126976 reads "0x1F000" and 0 reads "0x0".
std::string hex32(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

// How a region is named in a reason: its number (from 1), and its label or file.
std::string regionText(std::size_t index, ZEF_BackupRegionKind kind, std::uint32_t address,
                       std::string_view name) {
  std::string text = "region " + std::to_string(index + 1);
  if (kind == ZEF_BackupRegionKind::file) return text + " (" + std::string(name) + ")";
  if (name.empty()) return text + " (at " + hex32(address) + ")";
  return text + " (" + std::string(name) + " at " + hex32(address) + ")";
}

// Plain ASCII from space to tilde. A byte of 0x80 or more fails whether char is signed (it is
// negative, below 0x20) or unsigned (above 0x7E). Empty text passes, which is what lets a HID
// region go without a label.
bool printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Folds ASCII letters only and does not depend on the locale. That is enough for file names here,
// since checkRegion has already held them to printable ASCII.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameNameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

// The rules one region keeps, whoever made it. `index` names it in the reason.
ZEF_Result<void> checkRegion(const ZEF_BackupHeader& header, std::size_t index,
                             ZEF_BackupRegionKind kind, std::uint32_t address, std::uint8_t option,
                             std::string_view name, std::uint64_t length) {
  // Made before the tests because each reason below starts with it.
  const std::string what = regionText(index, kind, address, name);
  if (name.size() > F::kRegionNameMax) return ZEF_Failure{what + ": its name is too long"};
  // Option 1 is open to memory regions only; a file must carry 0.
  if (option > 1 || (kind == ZEF_BackupRegionKind::file && option != 0))
    return ZEF_Failure{what + ": a transfer option no device takes"};
  // The header's kind picks the rule set, and each set refuses the other's regions. After this
  // check all regions of one backup are of one kind, which checkDistinct relies on.
  if (header.kind == ZEF_BackupKind::hid) {
    if (kind != ZEF_BackupRegionKind::memory)
      return ZEF_Failure{what + ": a HID backup holds memory regions only"};
    if (!printable(name)) return ZEF_Failure{what + ": its label is not plain text"};
    if (length == 0) return ZEF_Failure{what + ": it is empty"};
    // Both ends must be aligned: address 0x3000 with length 0x2000 passes, address 0x3000 with
    // length 0x1800 does not.
    if (address % F::kHidSector != 0 || length % F::kHidSector != 0)
      return ZEF_Failure{what + ": it does not lie on whole 4 KiB sectors"};
    // The length is compared first so that the subtraction cannot go below zero. With a capacity
    // of 0x100000 and a length of 0x2000 the highest address accepted is 0xFE000, where the region
    // ends exactly at the capacity.
    if (length > header.capacity || address > header.capacity - length)
      return ZEF_Failure{what + ": it reaches past the device's capacity (" +
                         hex32(header.capacity) + ")"};
    return {};
  }
  // Unlike a memory region, a file may be empty: its length is not tested here, only held to the
  // file's size or the total limit by the callers.
  if (kind != ZEF_BackupRegionKind::file)
    return ZEF_Failure{what + ": a disk backup holds files only"};
  if (address != 0) return ZEF_Failure{what + ": a file has no address"};
  if (!ZEF_Backup_isFileName(name))
    return ZEF_Failure{what + ": not a plain file name for a drive's root"};
  return {};
}

// Regions that share device memory or a file name (names as a FAT drive
// compares them).
ZEF_Result<void> checkDistinct(std::span<const ZEF_BackupRegion> regions) {
  for (std::size_t i = 0; i < regions.size(); ++i) {
    // Compares each pair once, with the later region named first in the reason. The work grows
    // with the square of the count, so both callers hold the count to kMaxRegions beforehand.
    for (std::size_t j = 0; j < i; ++j) {
      // Only a's kind is looked at, since checkRegion has made sure that b has the same one.
      // Ranges are half open: 0x1000 with length 0x1000 and a neighbour at 0x2000 do not clash,
      // because 0x2000 < 0x2000 is false.
      const ZEF_BackupRegion& a = regions[i];
      const ZEF_BackupRegion& b = regions[j];
      const bool clash = a.kind == ZEF_BackupRegionKind::file
                             ? sameNameNoCase(a.name, b.name)
                             : a.address < b.address + b.length && b.address < a.address + a.length;
      if (clash)
        return ZEF_Failure{regionText(i, a.kind, a.address, a.name) + " overlaps " +
                           regionText(j, b.kind, b.address, b.name)};
    }
  }
  return {};
}

// Used before building and after reading. The reader casts raw bytes to the enums, so these tests
// are what keeps an unknown kind or scope out of a parsed header.
ZEF_Result<void> checkHeader(const ZEF_BackupHeader& header) {
  if (header.kind != ZEF_BackupKind::hid && header.kind != ZEF_BackupKind::disk)
    return ZEF_Failure{"of a device kind this Tarnlo does not restore"};
  if (header.scope != ZEF_BackupScope::update && header.scope != ZEF_BackupScope::whole)
    return ZEF_Failure{"it says of its regions neither an update's nor the whole memory"};
  // checkRegion bounds HID regions by this capacity, so with 0 there would be nothing to measure
  // them against.
  if (header.kind == ZEF_BackupKind::hid && header.capacity == 0)
    return ZEF_Failure{"a HID backup without the device's capacity"};
  if (header.package) {
    const std::string& name = header.package->name;
    // A name must leave room for at least one ending zero in its field. An inner zero is refused
    // too, because readHeader ends the name at the first zero and accepts only zeros behind it.
    if (name.size() >= F::kPackageNameSize || name.find('\0') != std::string::npos)
      return ZEF_Failure{"the package's name does not fit the header"};
  }
  return {};
}

// The package name cut to the header's field, on a UTF-8 character's start.
std::string fittedName(std::string name) {
  if (name.size() < F::kPackageNameSize) return name;
  // The cut may fall inside a character, so the loop steps back over continuation bytes (10xxxxxx)
  // to the byte that starts it, and resize drops that byte as well. Were the field 8 bytes,
  // "abcdef" plus a two-byte letter would start with end = 7, step to 6 and keep "abcdef".
  std::size_t end = F::kPackageNameSize - 1;
  while (end > 0 && (static_cast<std::uint8_t>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

// Needs `out` to hold kHeaderSize zero bytes already. Fields not stored here stay zero, and
// readHeader insists on that for the reserved words and for an absent package or client id.
void putHeader(std::vector<std::uint8_t>& out, const ZEF_BackupHeader& header, std::uint32_t count,
               std::uint64_t dataBytes) {
  std::uint8_t* h = out.data();
  std::copy(F::kMagic.begin(), F::kMagic.end(), h + F::kMagicAt);
  bytes::storeLe16(h + F::kVersionAt, F::kVersion);
  bytes::storeLe16(h + F::kHeaderSizeAt, static_cast<std::uint16_t>(F::kHeaderSize));
  h[F::kKindAt] = static_cast<std::uint8_t>(header.kind);
  h[F::kScopeAt] = static_cast<std::uint8_t>(header.scope);
  // The flags tell an absent package or client id from one whose bytes are all zero.
  h[F::kFlagsAt] = static_cast<std::uint8_t>((header.clientId ? F::kFlagClientId : 0) |
                                             (header.package ? F::kFlagPackage : 0));
  h[F::kLayoutAt] = header.layout ? 1 : 0;
  bytes::storeLe32(h + F::kModelAt, header.model);
  bytes::storeLe32(h + F::kFirmwareAt, header.firmware);
  bytes::storeLe32(h + F::kCapacityAt, header.capacity);
  bytes::storeLe32(h + F::kDataDateAt, header.dataDate);
  // Stored as two 32-bit halves, the low one first, which is the order le64 puts together again.
  bytes::storeLe32(h + F::kCreatedAt, static_cast<std::uint32_t>(header.createdAt));
  bytes::storeLe32(h + F::kCreatedAt + 4, static_cast<std::uint32_t>(header.createdAt >> 32));
  bytes::storeLe32(h + F::kRegionCountAt, count);
  bytes::storeLe32(h + F::kDataBytesAt, static_cast<std::uint32_t>(dataBytes));
  bytes::storeLe32(h + F::kDataBytesAt + 4, static_cast<std::uint32_t>(dataBytes >> 32));
  if (header.package) {
    bytes::storeLe32(h + F::kPackageVersionAt, header.package->version);
    std::copy(header.package->sha256.begin(), header.package->sha256.end(),
              h + F::kPackageDigestAt);
    std::copy(header.package->name.begin(), header.package->name.end(), h + F::kPackageNameAt);
  }
  if (header.clientId)
    std::copy(header.clientId->begin(), header.clientId->end(), h + F::kClientIdAt);
}

// The high half is widened before the shift; a 32-bit value cannot be shifted by 32. Bytes 00 00
// 00 00 01 00 00 00 give 0x100000000.
std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at) {
  return bytes::le32(b, at) | (static_cast<std::uint64_t>(bytes::le32(b, at + 4)) << 32);
}

bool allZero(std::span<const std::uint8_t> b) {
  return std::all_of(b.begin(), b.end(), [](std::uint8_t v) { return v == 0; });
}

// Takes the whole file or just its start and looks at nothing past the header. Neither region
// records nor digests are tested here.
ZEF_Result<ZEF_BackupHeader> readHeader(std::span<const std::uint8_t> file) {
  if (file.size() < F::kMagic.size() ||
      !std::equal(F::kMagic.begin(), F::kMagic.end(), file.begin()))
    return ZEF_Failure{"not a Tarnlo backup (it does not begin with TARNLOBK)"};
  // The version is judged before the full header size, so a newer format is reported as newer even
  // if its header has another length. This test only makes sure the two version bytes are there to
  // read.
  if (file.size() < F::kVersionAt + 2)
    return ZEF_Failure{"cut short: the header needs " + std::to_string(F::kHeaderSize) +
                       " bytes, the file has " + std::to_string(file.size())};
  const std::uint16_t version = bytes::le16(file, F::kVersionAt);
  if (version > F::kVersion)
    return ZEF_Failure{"a backup of format " + std::to_string(version) +
                       ", newer than this Tarnlo reads (" + std::to_string(F::kVersion) + ")"};
  if (version == 0) return ZEF_Failure{"a backup of format 0, which no Tarnlo writes"};
  if (file.size() < F::kHeaderSize)
    return ZEF_Failure{"cut short: the header needs " + std::to_string(F::kHeaderSize) +
                       " bytes, the file has " + std::to_string(file.size())};
  if (bytes::le16(file, F::kHeaderSizeAt) != F::kHeaderSize)
    return ZEF_Failure{"its header size is not the one of format 1"};
  const std::uint8_t flags = file[F::kFlagsAt];
  // Anything this format does not define is refused rather than ignored, since it would have no
  // place in the parsed header and would be lost unnoticed.
  if ((flags & ~F::kKnownFlags) != 0 || file[F::kLayoutAt] > 1 ||
      bytes::le32(file, F::kReserved44At) != 0 || bytes::le32(file, F::kReserved60At) != 0)
    return ZEF_Failure{"its header holds values format 1 does not have"};

  ZEF_BackupHeader h;
  // Casts of unchecked bytes; checkHeader at the end refuses values outside the enums.
  h.kind = static_cast<ZEF_BackupKind>(file[F::kKindAt]);
  h.scope = static_cast<ZEF_BackupScope>(file[F::kScopeAt]);
  h.layout = file[F::kLayoutAt] != 0;
  h.model = bytes::le32(file, F::kModelAt);
  h.firmware = bytes::le32(file, F::kFirmwareAt);
  h.capacity = bytes::le32(file, F::kCapacityAt);
  h.dataDate = bytes::le32(file, F::kDataDateAt);
  h.createdAt = le64(file, F::kCreatedAt);

  // Spans the package's version, digest and name in one piece, so that all of them can be tested
  // for zero when the flag is off.
  const auto packageBytes =
      file.subspan(F::kPackageVersionAt, F::kClientIdAt - F::kPackageVersionAt);
  if (flags & F::kFlagPackage) {
    ZEF_BackupPackage package;
    package.version = bytes::le32(file, F::kPackageVersionAt);
    std::copy_n(file.begin() + F::kPackageDigestAt, package.sha256.size(), package.sha256.begin());
    const auto name = file.subspan(F::kPackageNameAt, F::kPackageNameSize);
    const auto end = std::find(name.begin(), name.end(), 0);
    // One zero at least ends the name, and only zeros follow it.
    if (end == name.end() || !allZero({end, name.end()}))
      return ZEF_Failure{"the package's name in its header is not ended"};
    package.name.assign(name.begin(), end);
    h.package = std::move(package);
  } else if (!allZero(packageBytes)) {
    return ZEF_Failure{"its header names a package and says it has none"};
  }
  const auto client = file.subspan(F::kClientIdAt, F::kClientIdSize);
  if (flags & F::kFlagClientId) {
    ZEF_BackupClientId id;
    std::copy(client.begin(), client.end(), id.begin());
    h.clientId = id;
  } else if (!allZero(client)) {
    return ZEF_Failure{"its header holds a client id and says it has none"};
  }
  if (auto ok = checkHeader(h); !ok) return ZEF_Failure{ok.error()};
  return h;
}

}  // namespace

std::uint64_t ZEF_Backup::dataBytes() const {
  std::uint64_t total = 0;
  for (const ZEF_BackupRegion& r : regions) total += r.length;
  return total;
}

std::uint64_t ZEF_Backup_maxBytes() { return zef_settings::kBackupMaxBytes; }

std::string_view ZEF_Backup_kindName(ZEF_BackupKind kind) {
  return kind == ZEF_BackupKind::hid ? "hid" : kind == ZEF_BackupKind::disk ? "disk" : "unknown";
}

// Reads the code as up to four characters from the lowest byte up, ending at the first zero:
// 0x31325241 gives "AR21", 0x4241 gives "AB" and 0 gives an empty text. Unprintable bytes become
// '?'.
std::string ZEF_Backup_modelText(std::uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(code >> (8 * i));
    if (c == 0) break;
    text.push_back(c >= 0x20 && c <= 0x7E ? c : '?');
  }
  return text;
}

// Shows the first four bytes as text when all four are printable, else as hex: 41 42 43 44 gives
// "ABCD", 41 00 12 FF gives "410012ff". An id of nothing but 0xFF is told apart first, or it would
// read "ffffffff".
std::string ZEF_Backup_clientText(const std::optional<ZEF_BackupClientId>& id) {
  if (!id) return "none";
  if (std::all_of(id->begin(), id->end(), [](std::uint8_t b) { return b == 0xFF; })) return "blank";
  std::string text;
  for (std::size_t i = 0; i < 4 && (*id)[i] >= 0x20 && (*id)[i] <= 0x7E; ++i)
    text.push_back(static_cast<char>((*id)[i]));
  if (text.size() == 4) return text;
  char hexText[16];
  std::snprintf(hexText, sizeof hexText, "%02x%02x%02x%02x", (*id)[0], (*id)[1], (*id)[2],
                (*id)[3]);
  return hexText;
}

// With separators, colons, "." and ".." refused, a name can denote only an entry directly in the
// folder it is joined to, not another folder or drive.
bool ZEF_Backup_isFileName(std::string_view name) {
  if (name.empty() || name.size() > F::kRegionNameMax || name == "." || name == "..") return false;
  if (!printable(name)) return false;
  return name.find_first_of("/\\:") == std::string_view::npos;
}

bool ZEF_Backup_hasMagic(std::span<const std::uint8_t> start) {
  return start.size() >= F::kMagic.size() &&
         std::equal(F::kMagic.begin(), F::kMagic.end(), start.begin());
}

ZEF_Result<void> ZEF_Backup_checkRegions(const ZEF_BackupHeader& header,
                                         std::span<const ZEF_BackupRegionIn> regions) {
  if (auto ok = checkHeader(header); !ok) return ok;
  if (regions.empty()) return ZEF_Failure{"it holds no region"};
  if (regions.size() > F::kMaxRegions) return ZEF_Failure{"it holds too many regions"};
  // Carries only what checkDistinct compares and names; digest and offset are left blank because
  // the file does not exist yet.
  std::vector<ZEF_BackupRegion> seen;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const ZEF_BackupRegionIn& r = regions[i];
    if (auto ok = checkRegion(header, i, r.kind, r.address, r.option, r.name, r.bytes.size()); !ok)
      return ok;
    total += r.bytes.size();
    seen.push_back({r.kind, r.address, r.option, r.name, r.bytes.size(), {}, 0});
  }
  if (auto ok = checkDistinct(seen); !ok) return ok;
  // Counts each name at its greatest length, so this is an upper bound: what passes here is not
  // refused by ZEF_Backup_parse for its size, though a set just under the limit may be turned
  // down. The total is tested alone first, which keeps the sum from wrapping.
  const std::uint64_t fixed =
      F::kHeaderSize + F::kTrailerSize + regions.size() * (F::kRegionFixedSize + F::kRegionNameMax);
  if (total > ZEF_Backup_maxBytes() || fixed + total > ZEF_Backup_maxBytes())
    return ZEF_Failure{"larger than the " + std::to_string(ZEF_Backup_maxBytes() >> 20) +
                       " MiB a backup may have"};
  return {};
}

ZEF_Result<std::vector<std::uint8_t>> ZEF_Backup_build(
    const ZEF_BackupHeader& given, std::span<const ZEF_BackupRegionIn> regions) {
  ZEF_BackupHeader header = given;
  // Must come before the check, because checkHeader refuses a name that is too long instead of
  // cutting it.
  if (header.package) header.package->name = fittedName(header.package->name);
  if (auto ok = ZEF_Backup_checkRegions(header, regions); !ok) return ZEF_Failure{ok.error()};

  std::uint64_t total = 0;
  // Adds up the exact final size, so the appends below do not move the buffer.
  std::size_t size = F::kHeaderSize + F::kTrailerSize;
  for (const ZEF_BackupRegionIn& r : regions) {
    total += r.bytes.size();
    size += F::kRegionFixedSize + r.name.size() + r.bytes.size();
  }
  std::vector<std::uint8_t> out(F::kHeaderSize, 0);
  out.reserve(size);
  putHeader(out, header, static_cast<std::uint32_t>(regions.size()), total);
  for (const ZEF_BackupRegionIn& r : regions) {
    std::array<std::uint8_t, F::kRegionFixedSize> fixed{};
    fixed[F::kRegionKindAt] = static_cast<std::uint8_t>(r.kind);
    fixed[F::kRegionNameSizeAt] = static_cast<std::uint8_t>(r.name.size());
    fixed[F::kRegionOptionAt] = r.option;
    bytes::storeLe32(fixed.data() + F::kRegionAddressAt, r.address);
    bytes::storeLe32(fixed.data() + F::kRegionLengthAt, static_cast<std::uint32_t>(r.bytes.size()));
    bytes::storeLe32(fixed.data() + F::kRegionLengthAt + 4,
                     static_cast<std::uint32_t>(static_cast<std::uint64_t>(r.bytes.size()) >> 32));
    // Each region has its own digest so that the parser can name the one that was altered.
    const ZEF_Sha256::Digest digest = ZEF_Sha256_of(r.bytes);
    std::copy(digest.begin(), digest.end(), fixed.begin() + F::kRegionDigestAt);
    out.insert(out.end(), fixed.begin(), fixed.end());
    out.insert(out.end(), r.name.begin(), r.name.end());
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
  }
  // Taken before the end mark is appended: it covers header, records, names and region bytes, but
  // not the trailer. The parser hashes the same stretch.
  const ZEF_Sha256::Digest whole = ZEF_Sha256_of(out);
  out.insert(out.end(), F::kEndMagic.begin(), F::kEndMagic.end());
  out.insert(out.end(), whole.begin(), whole.end());
  return out;
}

// Walks the records in file order and tests every size against the bytes left before using it.
// Digests come last, so a cut file is reported as cut short rather than as altered.
ZEF_Result<ZEF_Backup> ZEF_Backup_parse(std::vector<std::uint8_t> file) {
  if (file.size() > ZEF_Backup_maxBytes())
    return ZEF_Failure{"larger than the " + std::to_string(ZEF_Backup_maxBytes() >> 20) +
                       " MiB a backup may have"};
  auto header = readHeader(file);
  if (!header) return ZEF_Failure{header.error()};
  ZEF_Backup backup;
  backup.header = *header;

  const std::span<const std::uint8_t> all(file);
  const std::uint32_t count = bytes::le32(all, F::kRegionCountAt);
  const std::uint64_t declared = le64(all, F::kDataBytesAt);
  if (count == 0) return ZEF_Failure{"it holds no region"};
  if (count > F::kMaxRegions) return ZEF_Failure{"its header counts too many regions"};

  std::size_t at = F::kHeaderSize;
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Cannot go below zero: the tests on name and length keep `at` within the file after each
    // round.
    const std::size_t left = file.size() - at;
    if (left < F::kRegionFixedSize)
      return ZEF_Failure{"cut short: region " + std::to_string(i + 1) + " of " +
                         std::to_string(count) + " is missing"};
    const auto fixed = all.subspan(at, F::kRegionFixedSize);
    ZEF_BackupRegion r;
    const std::uint8_t kind = fixed[F::kRegionKindAt];
    // Tested on the raw byte, before the cast, since checkRegion and regionText go by the kind.
    if (kind != static_cast<std::uint8_t>(ZEF_BackupRegionKind::memory) &&
        kind != static_cast<std::uint8_t>(ZEF_BackupRegionKind::file))
      return ZEF_Failure{"region " + std::to_string(i + 1) + ": of no kind format 1 has"};
    r.kind = static_cast<ZEF_BackupRegionKind>(kind);
    const std::size_t nameSize = fixed[F::kRegionNameSizeAt];
    r.option = fixed[F::kRegionOptionAt];
    if (fixed[F::kRegionReservedAt] != 0)
      return ZEF_Failure{"region " + std::to_string(i + 1) +
                         ": holds values format 1 does not have"};
    r.address = bytes::le32(fixed, F::kRegionAddressAt);
    r.length = le64(fixed, F::kRegionLengthAt);
    std::copy_n(fixed.begin() + F::kRegionDigestAt, r.sha256.size(), r.sha256.begin());
    if (nameSize > F::kRegionNameMax)
      return ZEF_Failure{"region " + std::to_string(i + 1) + ": its name is too long"};
    if (nameSize > left - F::kRegionFixedSize)
      return ZEF_Failure{"cut short: region " + std::to_string(i + 1) + "'s name is missing"};
    const auto name = all.subspan(at + F::kRegionFixedSize, nameSize);
    r.name.assign(name.begin(), name.end());
    if (auto ok = checkRegion(backup.header, i, r.kind, r.address, r.option, r.name, r.length); !ok)
      return ZEF_Failure{ok.error()};
    r.offset = at + F::kRegionFixedSize + nameSize;
    const std::string what = regionText(i, r.kind, r.address, r.name);
    // Compared with what is left instead of adding to the offset, because a length read from the
    // file can be large enough to wrap the sum. Passing also means it fits size_t in the step to
    // the next record.
    if (r.length > file.size() - r.offset)
      return ZEF_Failure{"cut short: " + what + " needs " + std::to_string(r.length) +
                         " bytes, the file has " + std::to_string(file.size() - r.offset) +
                         " after its record"};
    total += r.length;
    backup.regions.push_back(std::move(r));
    at = backup.regions.back().offset + static_cast<std::size_t>(backup.regions.back().length);
  }
  // Catches a header whose total disagrees with the records it stands over.
  if (total != declared)
    return ZEF_Failure{"its header counts " + std::to_string(declared) +
                       " bytes of regions, the regions hold " + std::to_string(total)};
  if (auto ok = checkDistinct(backup.regions); !ok) return ZEF_Failure{ok.error()};

  // The rest must be the trailer exactly: fewer bytes mean a cut file, more mean something was
  // appended.
  const std::size_t left = file.size() - at;
  if (left < F::kTrailerSize) return ZEF_Failure{"cut short: its trailer is missing"};
  if (left > F::kTrailerSize)
    return ZEF_Failure{std::to_string(left - F::kTrailerSize) + " bytes follow its trailer"};
  if (!std::equal(F::kEndMagic.begin(), F::kEndMagic.end(), file.begin() + at))
    return ZEF_Failure{"its trailer is not where the regions end"};

  // The regions' digests first, so an altered region is named.
  backup.file = std::move(file);
  // By now each region is known to lie inside the file. The move leaves `file` empty, so from here
  // on the bytes are reached through backup.file.
  for (std::size_t i = 0; i < backup.regions.size(); ++i) {
    const ZEF_BackupRegion& r = backup.regions[i];
    if (ZEF_Sha256_of(backup.bytes(r)) != r.sha256)
      return ZEF_Failure{regionText(i, r.kind, r.address, r.name) +
                         ": its bytes do not match their SHA-256 (the file was altered)"};
  }
  // The region digests cover neither the header nor the records' addresses, options and names;
  // this one does. As the regions' bytes have just matched, a mismatch here points to those parts.
  const ZEF_Sha256::Digest whole = ZEF_Sha256_of(std::span(backup.file).first(at));
  if (!std::equal(whole.begin(), whole.end(), backup.file.begin() + at + F::kEndMagic.size()))
    return ZEF_Failure{
        "its header or a region's record does not match the file's SHA-256 (the "
        "file was altered)"};
  return backup;
}

// Reads no more than the header, for a quick look at a file. One that passes here may still be
// refused by ZEF_Backup_read, which also tests the regions and digests.
ZEF_Result<ZEF_BackupHeader> ZEF_Backup_readHeader(const std::filesystem::path& path) {
  auto input = ZEF_InputFile_open(path);
  if (!input) return ZEF_Failure{input.error()};
  std::vector<std::uint8_t> start(F::kHeaderSize);
  const std::int32_t n =
      ZEF_Stream_read(input->stream.get(), start.data(), static_cast<std::int32_t>(start.size()));
  // A failed read leaves an empty span, which readHeader reports as not being a backup.
  start.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return readHeader(start);
}

ZEF_Result<ZEF_Backup> ZEF_Backup_read(const std::filesystem::path& path) {
  auto input = ZEF_InputFile_open(path);
  if (!input) return ZEF_Failure{input.error()};
  // Tested before the buffer is made, so an oversized file costs no memory.
  if (input->size > ZEF_Backup_maxBytes())
    return ZEF_Failure{"larger than the " + std::to_string(ZEF_Backup_maxBytes() >> 20) +
                       " MiB a backup may have"};
  std::vector<std::uint8_t> file(static_cast<std::size_t>(input->size));
  std::size_t got = 0;
  // Reads in pieces of at most 1 MiB, which keeps the count within int32, and goes on after a
  // short read. If the file ends early or a read fails, the size test below refuses it.
  while (got < file.size()) {
    const auto want = static_cast<std::int32_t>(std::min<std::size_t>(file.size() - got, 1 << 20));
    const std::int32_t n = ZEF_Stream_read(input->stream.get(), file.data() + got, want);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != file.size()) return ZEF_Failure{"it could not be read whole"};
  return ZEF_Backup_parse(std::move(file));
}

ZEF_Result<void> ZEF_Backup_write(const std::filesystem::path& path, const ZEF_BackupHeader& header,
                                  std::span<const ZEF_BackupRegionIn> regions) {
  // Built and checked in memory first, so a refused backup touches nothing on disk.
  auto built = ZEF_Backup_build(header, regions);
  if (!built) return ZEF_Failure{built.error()};
  // The bytes go to a partial file that takes the final name only once complete, so a failed write
  // leaves whatever was at `path` as it was.
  const std::filesystem::path partial = ZEF_Path_partialFor(path);
  std::error_code ec;
  bool written = false;
  {
    ZEF_StreamPtr out(ZEF_Stream_openFile(partial, ZEF_STREAM_WRITE));
    if (!out) return ZEF_Failure{"cannot create " + partial.string()};
    written = true;
    const std::vector<std::uint8_t>& file = *built;
    for (std::size_t at = 0; written && at < file.size();) {
      const auto n = static_cast<std::int32_t>(std::min<std::size_t>(file.size() - at, 1 << 20));
      // A short write counts as a failure and ends the loop through `written`; it is not retried.
      written = ZEF_Stream_write(out.get(), file.data() + at, n) == n;
      at += static_cast<std::size_t>(n);
    }
    // A full disk may show only when the last buffered bytes go out.
    written = ZEF_Stream_close(out.release()) && written;
  }
  if (written) std::filesystem::rename(partial, path, ec);
  if (!written || ec) {
    // Reuses `ec`, so the rename's error is gone afterwards; the reason is chosen by `written`,
    // which is still true when only the rename failed.
    std::filesystem::remove(partial, ec);
    return ZEF_Failure{(written ? "cannot rename it to " : "cannot write ") + path.string()};
  }
  return {};
}
