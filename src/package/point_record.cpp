/*
 * Converts camera points between stored bytes, three packed words and readable fields. Readers
 * clear the output, check the length, rebuild the words for the stored form and copy the extra
 * bytes; the words stay in whichever encoding they arrived in. Field decoders then test bit 31 of
 * w2 on each call, so they work on either encoding. Re-encoding goes through PointFields, which
 * makes the legacy form's coarser steps the limit of what survives. The device writers re-encode a
 * copy before storing it, while the plain writers store the words unchanged.
 */
#include "package/point_record.h"

#include <algorithm>
#include <cstring>

#include "package/block_scramble.h"
#include "zef_common/bytes.h"

namespace {

using zef::bytes::loadBe32;
using zef::bytes::loadLe32;
using zef::bytes::storeBe32;
using zef::bytes::storeLe32;

// Byte offsets inside a stored record.
constexpr std::size_t kOffW0 = 0;
constexpr std::size_t kOffW1 = 4;
constexpr std::size_t kOffW2 = 8;

constexpr std::uint32_t kMagnitudeMask = 0x1FFFFFF;
constexpr std::uint32_t kSignBit = 0x80000000u;

// Legacy layout.
constexpr std::uint32_t kLegacyCoord1Mask = 0x1FFFFF;
// Legacy w0 holds speed in bits 28..31, type in 21..27 and coordinate 1 below; w1 holds the step
// in 30..31, span in 20..29 and coordinate 2 below.
constexpr std::uint32_t kLegacyCoord2Mask = 0xFFFFF;
constexpr unsigned kLegacyTypeShift = 21;
constexpr unsigned kLegacySpeedShift = 28;
constexpr unsigned kLegacySpanShift = 20;
constexpr unsigned kLegacyStepShift = 30;
constexpr std::uint32_t kLegacyDirectionLimit = 180;

// Extended layout (w2).
constexpr unsigned kExtTypeShift = 24;
// From the top, w2 holds the extended mark (31), type (24..30), speed tens (20..23), direction
// (11..19), flag (10), step tens (7..9) and the two half bits (6 and 5).
constexpr unsigned kExtSpeedShift = 20;
constexpr unsigned kExtDirectionShift = 11;
constexpr unsigned kExtStepShift = 7;
constexpr std::uint32_t kExtFlagBit = 1u << 10;
constexpr std::uint32_t kExtSpeedHalfBit = 1u << 6;
constexpr std::uint32_t kExtStepHalfBit = 1u << 5;

// Sign and magnitude, not two's complement: bit 31 is the sign and bits 6..30 the magnitude, so
// 0x80000040 gives -1. The low six bits belong to the span.
std::int32_t signed25(std::uint32_t w) {
  const auto magnitude = static_cast<std::int32_t>((w >> 6) & kMagnitudeMask);
  return (w & kSignBit) ? -magnitude : magnitude;
}

std::uint32_t packSigned25(std::int32_t value, std::uint32_t low6) {
  // Negating as unsigned keeps the lowest int32 value defined, where a signed negation would
  // overflow.
  const std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  return (value < 0 ? kSignBit : 0u) | ((magnitude & kMagnitudeMask) << 6) | (low6 & 0x3F);
}

// The speed difference the encodings can carry: 0 unless a second speed is
// given and lies 0..70 below the speed.
std::int32_t speedDiff(const PointFields& f) {
  if (f.secondSpeed == 0) return 0;
  // Widened so that extreme inputs cannot overflow. Speeds 100 and 80 give 20; 100 and 20 differ
  // by 80, which is out of range and gives 0.
  const std::int64_t diff = static_cast<std::int64_t>(f.speed) - f.secondSpeed;
  return (diff >= 0 && diff <= 70) ? static_cast<std::int32_t>(diff) : 0;
}

// Division by 10 rounding a remainder above 4 up (negative values truncate).
std::uint32_t roundedTenth(std::int32_t value) {
  // 124 gives 12 and 125 gives 13, but -125 gives -12 because its remainder is negative.
  std::int32_t q = value / 10;
  if (value % 10 > 4) ++q;
  return static_cast<std::uint32_t>(q);
}

void copyExtra(const std::uint8_t* from, std::uint32_t length, PointRecord* out) {
  std::memcpy(out->extra.data(), from, std::min(length, kPointExtraMax));
}

// `length` bytes: the first ones of `extra` (at most 50), zero after them.
void writeExtra(std::uint8_t* to, std::uint32_t length, std::span<const std::uint8_t> extra) {
  // The smallest of three limits: the room in the record, the 50-byte cap and the bytes supplied.
  const std::size_t kept = std::min<std::size_t>({length, kPointExtraMax, extra.size()});
  if (kept > 0) std::memcpy(to, extra.data(), kept);
  if (length > kept) std::memset(to + kept, 0, length - kept);
}

}  // namespace

std::int32_t ZEF_Point_coordinate1(const PointWords& r) {
  if (ZEF_Point_isExtended(r)) return signed25(r.w0);
  // Legacy coordinates are unsigned and count in tens, so the units digit is not kept; the largest
  // result, 20971510, fits an int32.
  return static_cast<std::int32_t>((r.w0 & kLegacyCoord1Mask) * 10);
}

std::int32_t ZEF_Point_coordinate2(const PointWords& r) {
  if (ZEF_Point_isExtended(r)) return signed25(r.w1);
  return static_cast<std::int32_t>((r.w1 & kLegacyCoord2Mask) * 10);
}

std::uint32_t ZEF_Point_type(const PointWords& r) {
  if (ZEF_Point_isExtended(r)) return (r.w2 >> kExtTypeShift) & 0x7F;
  return (r.w0 >> kLegacyTypeShift) & 0x7F;
}

std::uint32_t ZEF_Point_span(const PointWords& r) {
  // The 12-bit span is split over the low six bits of both words: 100 is stored as 1 in w0 and 36
  // in w1.
  if (ZEF_Point_isExtended(r)) return ((r.w0 & 0x3F) << 6) | (r.w1 & 0x3F);
  // Stored halved in ten bits, so legacy spans are even and reach 2046.
  return ((r.w1 >> kLegacySpanShift) & 0x3FF) * 2;
}

std::uint32_t ZEF_Point_direction(const PointWords& r) {
  if (ZEF_Point_isExtended(r)) return (r.w2 >> kExtDirectionShift) & 0x1FF;
  const std::uint32_t low = r.w2 & 0xFF;
  // Stored halved: 45 means 90. Any byte from 180 up reads as any direction, including the 255
  // that the encoder writes.
  return low < kLegacyDirectionLimit ? low * 2 : kPointAnyDirection;
}

std::int32_t ZEF_Point_speed(const PointWords& r) {
  if (ZEF_Point_isExtended(r)) {
    const auto tens = static_cast<std::int32_t>((r.w2 >> kExtSpeedShift) & 0xF);
    // Speeds are kept in steps of 5: 85 is 8 tens plus the half bit.
    return tens * 10 + ((r.w2 & kExtSpeedHalfBit) ? 5 : 0);
  }
  return static_cast<std::int32_t>(r.w0 >> kLegacySpeedShift) * 10;
}

std::int32_t ZEF_Point_speedStep(const PointWords& r) {
  if (ZEF_Point_isExtended(r)) {
    const auto tens = static_cast<std::int32_t>((r.w2 >> kExtStepShift) & 7);
    return tens * 10 + ((r.w2 & kExtStepHalfBit) ? 5 : 0);
  }
  return static_cast<std::int32_t>(r.w1 >> kLegacyStepShift) * 10;
}

std::int32_t ZEF_Point_secondSpeed(const PointWords& r) {
  const std::int32_t speed = ZEF_Point_speed(r);
  const std::int32_t step = ZEF_Point_speedStep(r);
  if (step > 0) return speed - step;
  // With no step stored, the second speed follows a default: equal below 100, otherwise 20 less,
  // so 120 gives 100. Re-encoding such a point turns the default into an explicit step of 20.
  return speed < 100 ? speed : speed - 20;
}

std::uint32_t ZEF_Point_flag(const PointWords& r) {
  if (ZEF_Point_isExtended(r)) return (r.w2 & kExtFlagBit) ? 1 : 0;
  // Legacy words have no flag bit; type 0 stands for it.
  return ZEF_Point_type(r) == 0 ? 1 : 0;
}

PointFields ZEF_Point_fields(const PointWords& r) {
  PointFields f;
  f.coordinate1 = ZEF_Point_coordinate1(r);
  f.coordinate2 = ZEF_Point_coordinate2(r);
  f.type = ZEF_Point_type(r);
  f.span = ZEF_Point_span(r);
  f.direction = ZEF_Point_direction(r);
  f.speed = ZEF_Point_speed(r);
  f.secondSpeed = ZEF_Point_secondSpeed(r);
  f.flag = ZEF_Point_flag(r);
  return f;
}

void ZEF_Point_encodeExtended(const PointFields& f, PointWords* out) {
  if (!out) return;
  const auto speed = static_cast<std::uint32_t>(f.speed);
  const auto diff = static_cast<std::uint32_t>(speedDiff(f));
  // The 0x80 lands on bit 31 after the shift and marks the words as extended; masking the type to
  // seven bits keeps it off that mark.
  std::uint32_t w2 = ((f.type & 0x7F) | 0x80) << kExtTypeShift;
  w2 |= (f.direction & 0x1FF) << kExtDirectionShift;
  w2 |= ((speed / 10) & 0xF) << kExtSpeedShift;
  if (speed % 10 != 0) w2 |= kExtSpeedHalfBit;
  // speedDiff stops at 70, so the tens always fit these three bits.
  w2 |= ((diff / 10) & 7) << kExtStepShift;
  if (diff % 10 != 0) w2 |= kExtStepHalfBit;
  if (f.flag) w2 |= kExtFlagBit;
  out->w0 = packSigned25(f.coordinate1, (f.span >> 6) & 0x3F);
  out->w1 = packSigned25(f.coordinate2, f.span & 0x3F);
  out->w2 = w2;
}

void ZEF_Point_encodeLegacy(const PointFields& f, PointWords* out) {
  if (!out) return;
  // A flagged point gives up its type here, since type 0 is how the legacy form carries the flag.
  const std::uint32_t type = f.flag ? 0 : (f.type & 0x7F);
  const auto diff = static_cast<std::uint32_t>(speedDiff(f));
  out->w0 = (roundedTenth(f.coordinate1) & kLegacyCoord1Mask) | (type << kLegacyTypeShift) |
            ((static_cast<std::uint32_t>(f.speed) / 10) << kLegacySpeedShift);
  out->w1 = (roundedTenth(f.coordinate2) & kLegacyCoord2Mask) |
            (((f.span / 2) & 0x3FF) << kLegacySpanShift) | (((diff / 10) & 3) << kLegacyStepShift);
  out->w2 = f.direction == kPointAnyDirection ? 255 : ((f.direction / 2) & 0xFF);
}

void ZEF_Point_toExtended(PointWords* r) {
  if (!r || ZEF_Point_isExtended(*r)) return;
  // The fields are returned by value before the encoder writes, so the same words can be source
  // and target.
  ZEF_Point_encodeExtended(ZEF_Point_fields(*r), r);
}

void ZEF_Point_toLegacy(PointWords* r) {
  if (!r || !ZEF_Point_isExtended(*r)) return;
  ZEF_Point_encodeLegacy(ZEF_Point_fields(*r), r);
}

PointWords ZEF_Point_readBlockWords(const std::uint8_t* p, bool shortForm, bool unscramble) {
  PointWords w;
  std::uint8_t block[kPointBlockSize];
  // Unscrambling works in place and the input is const, hence the local copy.
  std::memcpy(block, p, kPointBlockSize);
  if (unscramble) ZEF_Block_unscramble(block);
  w.w0 = loadBe32(block + kOffW0);
  w.w1 = loadBe32(block + kOffW1);
  if (shortForm) {
    // A single byte leaves bit 31 clear, so words from a short record are always decoded as
    // legacy.
    w.w2 = p[kOffW2];
  } else {
    w.w2 = loadLe32(p + kOffW2);
    // Needs w0 already unscrambled; the writer mixes in the same plain value, so the second XOR
    // cancels the first.
    if (unscramble) w.w2 ^= w.w0;
  }
  return w;
}

PointWords ZEF_Point_readRawWords(const std::uint8_t* p, bool shortForm) {
  PointWords w;
  w.w0 = loadLe32(p + kOffW0);
  w.w1 = loadLe32(p + kOffW1);
  w.w2 = shortForm ? p[kOffW2] : loadLe32(p + kOffW2);
  return w;
}

int ZEF_Point_read(std::span<const std::uint8_t> record, PointRecord* out, bool shortForm,
                   bool unscramble) {
  if (!out) return 0;
  *out = PointRecord{};
  const std::uint32_t base = ZEF_Point_baseSize(shortForm);
  // A short record fails after the clearing above, so the caller is left with a zeroed point
  // rather than old data.
  if (record.size() < base) return 0;
  // The cast assigns the three words only and leaves the cleared extra bytes alone.
  static_cast<PointWords&>(*out) = ZEF_Point_readBlockWords(record.data(), shortForm, unscramble);
  copyExtra(record.data() + base, static_cast<std::uint32_t>(record.size() - base), out);
  return 1;
}

int ZEF_Point_readRaw(std::span<const std::uint8_t> record, PointRecord* out, bool shortForm) {
  if (!out) return 0;
  *out = PointRecord{};
  const std::uint32_t base = ZEF_Point_baseSize(shortForm);
  if (record.size() < base) return 0;
  static_cast<PointWords&>(*out) = ZEF_Point_readRawWords(record.data(), shortForm);
  copyExtra(record.data() + base, static_cast<std::uint32_t>(record.size() - base), out);
  return 1;
}

int ZEF_Point_readStored(std::span<const std::uint8_t> record, PointRecord* out,
                         PointStoredForm form) {
  const bool shortForm = ZEF_Point_isShort(form);
  switch (form) {
    case PointStoredForm::raw12:
    case PointStoredForm::raw9:
      return ZEF_Point_readRaw(record, out, shortForm);
    case PointStoredForm::block12:
    case PointStoredForm::block9:
      return ZEF_Point_read(record, out, shortForm, true);
    case PointStoredForm::plainBlock12:
    case PointStoredForm::plainBlock9:
      return ZEF_Point_read(record, out, shortForm, false);
  }
  // Reached only with a form value outside the enumerators; the output is then untouched.
  return 0;
}

int ZEF_Point_writeStored(std::span<std::uint8_t> out, const PointRecord& r,
                          std::uint32_t recordSize, PointStoredForm form) {
  return ZEF_Point_writeStored(out, r, r.extra, recordSize, form);
}

int ZEF_Point_writeStored(std::span<std::uint8_t> out, const PointWords& r,
                          std::span<const std::uint8_t> extra, std::uint32_t recordSize,
                          PointStoredForm form) {
  const bool shortForm = ZEF_Point_isShort(form);
  const std::uint32_t base = ZEF_Point_baseSize(shortForm);
  // Checked before the first write; it also keeps recordSize - base from wrapping.
  if (recordSize < base || recordSize > out.size()) return 0;
  std::uint8_t* p = out.data();
  if (form == PointStoredForm::raw12 || form == PointStoredForm::raw9) {
    storeLe32(p + kOffW0, r.w0);
    storeLe32(p + kOffW1, r.w1);
  } else {
    storeBe32(p + kOffW0, r.w0);
    storeBe32(p + kOffW1, r.w1);
    if (form == PointStoredForm::block12 || form == PointStoredForm::block9) {
      // Both words must already be in place, because the scramble runs over the stored bytes.
      ZEF_Block_scramble(p);
    }
  }
  if (shortForm) {
    // Only the low byte fits, so extended words would lose most of w2 here; ZEF_Point_writeBlock
    // converts to legacy first.
    p[kOffW2] = static_cast<std::uint8_t>(r.w2);
  } else {
    // Uses the unscrambled w0, as the reader does. The 9-byte block and the plain forms store w2
    // unmixed.
    const std::uint32_t w2 = form == PointStoredForm::block12 ? r.w2 ^ r.w0 : r.w2;
    storeLe32(p + kOffW2, w2);
  }
  writeExtra(p + base, recordSize - base, extra);
  return 1;
}

int ZEF_Point_writeBlock(std::span<std::uint8_t> out, const PointWords& r,
                         std::span<const std::uint8_t> extra, std::uint32_t recordSize,
                         bool shortForm) {
  // Converting a copy leaves the caller's point in its own encoding.
  PointWords words = r;
  if (shortForm) {
    // The legacy encoder puts at most 255 in w2, which suits the single byte stored for it.
    ZEF_Point_toLegacy(&words);
  } else {
    ZEF_Point_toExtended(&words);
  }
  return ZEF_Point_writeStored(out, words, extra, recordSize,
                               shortForm ? PointStoredForm::block9 : PointStoredForm::block12);
}

int ZEF_Point_writeBlock12(std::span<std::uint8_t> out, const PointRecord& r,
                           std::uint32_t recordSize) {
  return ZEF_Point_writeBlock(out, r, r.extra, recordSize, false);
}

int ZEF_Point_writeBlock9(std::span<std::uint8_t> out, const PointRecord& r,
                          std::uint32_t recordSize) {
  return ZEF_Point_writeBlock(out, r, r.extra, recordSize, true);
}
