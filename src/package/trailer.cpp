/*
 * Locates the trailer by trying each known record size at the end of the stream, and converts
 * whichever is accepted to one layout. ZEF_Package_readTrailer reads the candidates,
 * ZEF_Trailer_parse unscrambles and checks each, and normalise fills the PackageTrailer. The
 * section queries at the end combine that result with the section table, so their callers need not
 * know which version was stored.
 */
#include "package/trailer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "package/cipher.h"
#include "package/section_table.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"
#include "zef_common/stream.h"

namespace {

namespace b = zef::bytes;
using zef::package::kSectionCount;

// Normalised older trailers say "version 1" or "version 3" in the format
// version field and carry these record lengths.
constexpr std::uint32_t kNormalisedV1Length = 304;
constexpr std::uint32_t kNormalisedV1Format = 1;
constexpr std::uint32_t kNormalisedV2Length = 520;
constexpr std::uint32_t kNormalisedV2Format = 3;

// The sum covers the bytes before the checksum field, 516 of them in version 3, so the field does
// not count itself.
bool checksumMatches(std::span<const std::uint8_t> t, const TrailerLayout& l) {
  return ZEF_Mem_byteSum(t.first(l.checksumAt)) == b::le32(t, l.checksumAt);
}

// The added 4 skips the locator's offset half. For locator 3 of version 3 the size lies at 264 + 2
// * 8 + 4 = 284.
std::uint32_t storedLocatorSize(std::span<const std::uint8_t> t, const TrailerLayout& l, int n) {
  return b::le32(t, l.locatorsAt + static_cast<std::size_t>(n - 1) * kLocatorSize + 4);
}

// The fields must already be unscrambled. Length and checksum are tested first for every version;
// version 3 must then carry a known magic.
bool accepts(std::span<const std::uint8_t> t, const TrailerLayout& l) {
  if (b::le32(t, 0) != l.recordLength || !checksumMatches(t, l)) return false;
  if (l.version == 3) {
    const std::uint32_t magic = b::le32(t, l.magicAt);
    return (magic == kTrailerMagicPlain || magic == kTrailerMagicTea) &&
           storedLocatorSize(t, l, 1) <= zef::package::kBootSizeLimit;
  }
  return storedLocatorSize(t, l, 1) <= kLegacyBootLimit &&
         storedLocatorSize(t, l, 3) <= kLegacyRadarMuteLimit &&
         storedLocatorSize(t, l, 4) <= kLegacyVoiceLimit &&
         storedLocatorSize(t, l, 5) <= kLegacyGpsDataLimit;
}

// For versions 1 and 2 the magic, the checksum and locators 6 to 26 stay zero, so those sections
// read as size 0 and nothing counts as enciphered.
void normalise(std::span<const std::uint8_t> t, const TrailerLayout& l, PackageTrailer* out) {
  *out = PackageTrailer{};
  auto& n = out->bytes;
  if (l.version == 3) {
    std::copy(t.begin(), t.end(), n.begin());
  } else {
    const bool v1 = l.version == 1;
    b::setLe32(n, PackageTrailer::kRecordLengthAt, v1 ? kNormalisedV1Length : kNormalisedV2Length);
    // Both substitute values, 1 and 3, are below 5, so ZEF_Trailer_sectionEnabled rejects the
    // sections that need the newer format.
    b::setLe32(n, PackageTrailer::kFormatVersionAt, v1 ? kNormalisedV1Format : kNormalisedV2Format);
    std::copy_n(t.begin() + static_cast<std::ptrdiff_t>(l.clientAt), kClientBlockSize,
                n.begin() + PackageTrailer::kClientAt);
    // Five locators make 40 bytes; in version 1 they move from offset 260 to 264.
    std::copy_n(t.begin() + static_cast<std::ptrdiff_t>(l.locatorsAt),
                static_cast<std::size_t>(l.locatorCount) * kLocatorSize,
                n.begin() + PackageTrailer::kLocatorsAt);
  }
  out->versionFound = l.version;
}

}  // namespace

const TrailerLayout* ZEF_Trailer_layout(int version) {
  switch (version) {
    case 1:
      return &kTrailerV1;
    case 2:
      return &kTrailerV2;
    case 3:
      return &kTrailerV3;
    default:
      return nullptr;
  }
}

std::uint32_t PackageTrailer::recordLength() const { return b::le32(bytes, kRecordLengthAt); }
std::uint32_t PackageTrailer::formatVersion() const { return b::le32(bytes, kFormatVersionAt); }
std::uint32_t PackageTrailer::magic() const { return b::le32(bytes, kMagicAt); }
std::uint32_t PackageTrailer::checksum() const { return b::le32(bytes, kChecksumAt); }

std::span<const std::uint8_t, kClientBlockSize> PackageTrailer::clientBlock() const {
  return std::span<const std::uint8_t, kClientBlockSize>(bytes.data() + kClientAt,
                                                         kClientBlockSize);
}

std::uint32_t PackageTrailer::locatorOffset(int n) const {
  if (n < 1 || n > kSectionCount) return 0;
  return b::le32(bytes, locatorAt(n));
}

std::uint32_t PackageTrailer::locatorSize(int n) const {
  if (n < 1 || n > kSectionCount) return 0;
  return b::le32(bytes, locatorAt(n) + 4);
}

int ZEF_Trailer_parse(std::span<const std::uint8_t> stored, const TrailerLayout& layout,
                      PackageTrailer* out) {
  if (!out || stored.size() != layout.size) return 0;
  // Unscrambling works on a copy, so the caller's bytes stay as stored and can be tried against
  // another layout. `out` is written only once the record is accepted.
  std::vector<std::uint8_t> plain(stored.begin(), stored.end());
  ZEF_Cipher_xorKey8(plain);
  if (!accepts(plain, layout)) return 0;
  normalise(plain, layout, out);
  return 1;
}

int ZEF_Package_readTrailer(ZEF_Stream* stream, PackageTrailer* out, std::uint8_t* clientBlockOut) {
  if (!out) return 0;
  *out = PackageTrailer{};
  if (!stream) return 0;
  const std::int32_t start = ZEF_Stream_tell(stream);
  const std::int32_t size = ZEF_Stream_size(stream);
  std::array<std::uint8_t, PackageTrailer::kSize> stored{};
  int found = 0;
  // Each layout is read from its own start: in a 1000-byte stream, version 3 at 480, version 2 at
  // 680 and version 1 at 696. A failed seek or read only moves on to the next layout.
  for (const TrailerLayout* l : {&kTrailerV3, &kTrailerV2, &kTrailerV1}) {
    const auto want = static_cast<std::int32_t>(l->size);
    // This also keeps the seek offset from going negative, and a negative reported size rules out
    // every layout.
    if (size < want) continue;
    if (ZEF_Stream_seek(stream, size - want) != 1) continue;
    if (ZEF_Stream_read(stream, stored.data(), want) != want) continue;
    if (ZEF_Trailer_parse(std::span(stored).first(l->size), *l, out)) {
      found = 1;
      break;
    }
  }
  // Put the position back on failure too: a caller that tries something else
  // with the stream should not find it moved to near the end.
  if (start >= 0) ZEF_Stream_seek(stream, start);
  if (!found) return 0;
  // On failure the caller's block is left untouched, unlike `out`, which is zeroed.
  if (clientBlockOut) std::memcpy(clientBlockOut, out->clientBlock().data(), kClientBlockSize);
  return 1;
}

bool ZEF_Trailer_isEnciphered(const PackageTrailer* trailer) {
  return trailer && trailer->magic() == kTrailerMagicTea;
}

bool ZEF_Trailer_sectionEnciphered(const PackageTrailer* trailer, int n) {
  const auto* info = ZEF_Section_byIndex(n);
  return info && info->tea && ZEF_Trailer_isEnciphered(trailer);
}

// For section 7, format version 4 gives false and 5 gives true. This tells only whether the format
// allows the section; its locator may still have size 0.
bool ZEF_Trailer_sectionEnabled(const PackageTrailer* trailer, int n) {
  const auto* info = ZEF_Section_byIndex(n);
  if (!trailer || !info) return false;
  return !info->needsFormatVersion5 || trailer->formatVersion() > 4;
}
