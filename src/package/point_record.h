// One camera point: three 32-bit words and up to 50 bytes of extra data.
// The words come in two bit encodings (legacy and extended, told apart by
// bit 31 of w2) and are stored in four forms: raw or block-scrambled, each
// with a 12-byte or a 9-byte base. Everything here works on one record and
// never touches a byte outside the record size it is given.
#pragma once

#include <array>
#include <cstdint>
#include <span>

inline constexpr std::uint32_t kPointExtraMax = 50;
inline constexpr std::uint32_t kPointBaseLong = 12;
inline constexpr std::uint32_t kPointBaseShort = 9;
inline constexpr std::uint32_t kPointExtendedBit = 0x80000000u;
// Direction value meaning "any direction".
inline constexpr std::uint32_t kPointAnyDirection = 511;

// The three words of a record: all a point needs but its extra data.
struct PointWords {
  std::uint32_t w0 = 0;
  std::uint32_t w1 = 0;
  std::uint32_t w2 = 0;
};

struct PointRecord : PointWords {
  std::array<std::uint8_t, kPointExtraMax> extra{};
};

// The readable fields of a record; what both encodings have in common.
struct PointFields {
  std::int32_t coordinate1 = 0;
  std::int32_t coordinate2 = 0;
  std::uint32_t type = 0;  // 0..127
  std::uint32_t span = 0;
  std::uint32_t direction = 0;  // 0..510, or kPointAnyDirection
  std::int32_t speed = 0;
  std::int32_t secondSpeed = 0;
  std::uint32_t flag = 0;
};

// Where a record's bytes sit: raw words, the scrambled block, or the block
// layout without its scramble (w0 and w1 big-endian, w2 not mixed with w0).
enum class PointStoredForm : std::uint8_t {
  raw12,
  raw9,
  block12,
  block9,
  plainBlock12,
  plainBlock9,
};

inline bool ZEF_Point_isExtended(const PointWords& r) { return (r.w2 & kPointExtendedBit) != 0; }

// Field decoders; each reads the encoding that bit 31 of w2 names.
std::int32_t ZEF_Point_coordinate1(const PointWords& r);
std::int32_t ZEF_Point_coordinate2(const PointWords& r);
std::uint32_t ZEF_Point_type(const PointWords& r);
std::uint32_t ZEF_Point_span(const PointWords& r);
std::uint32_t ZEF_Point_direction(const PointWords& r);
std::int32_t ZEF_Point_speed(const PointWords& r);
std::int32_t ZEF_Point_speedStep(const PointWords& r);
std::int32_t ZEF_Point_secondSpeed(const PointWords& r);
std::uint32_t ZEF_Point_flag(const PointWords& r);
PointFields ZEF_Point_fields(const PointWords& r);

// Word encodings of readable fields (extra data untouched: the words only).
void ZEF_Point_encodeExtended(const PointFields& f, PointWords* out);
void ZEF_Point_encodeLegacy(const PointFields& f, PointWords* out);

// Re-encode in place when the record is in the other encoding; extra data kept.
void ZEF_Point_toExtended(PointWords* r);
void ZEF_Point_toLegacy(PointWords* r);

inline constexpr std::uint32_t ZEF_Point_baseSize(bool shortForm) {
  return shortForm ? kPointBaseShort : kPointBaseLong;
}
inline constexpr bool ZEF_Point_isShort(PointStoredForm form) {
  return form == PointStoredForm::raw9 || form == PointStoredForm::block9 ||
         form == PointStoredForm::plainBlock9;
}

// Decodes the block forms of one record of `record.size()` bytes (with
// unscramble off, the plain block layout). The output is cleared first; its
// extra data is min(size - base, 50) bytes. 0 when the record is shorter than
// its base.
int ZEF_Point_read(std::span<const std::uint8_t> record, PointRecord* out, bool shortForm,
                   bool unscramble);
// The raw forms: words as stored, little-endian.
int ZEF_Point_readRaw(std::span<const std::uint8_t> record, PointRecord* out, bool shortForm);
// The words alone, from a record at least its base long: the block forms
// (as ZEF_Point_read) or the raw ones.
PointWords ZEF_Point_readBlockWords(const std::uint8_t* record, bool shortForm, bool unscramble);
PointWords ZEF_Point_readRawWords(const std::uint8_t* record, bool shortForm);
// Any stored form, whichever decoder it needs.
int ZEF_Point_readStored(std::span<const std::uint8_t> record, PointRecord* out,
                         PointStoredForm form);

// Writes exactly `recordSize` bytes into `out`: the record's words as they
// are, in the given form, then recordSize - base bytes of extra data (zero
// past the 50 kept). 0, and nothing written, when recordSize is below the
// base or above out.size().
int ZEF_Point_writeStored(std::span<std::uint8_t> out, const PointRecord& r,
                          std::uint32_t recordSize, PointStoredForm form);
// The same from the words and the extra bytes (zero past their end).
int ZEF_Point_writeStored(std::span<std::uint8_t> out, const PointWords& r,
                          std::span<const std::uint8_t> extra, std::uint32_t recordSize,
                          PointStoredForm form);
// The device forms: the record converted to extended (12) or legacy (9) first.
int ZEF_Point_writeBlock12(std::span<std::uint8_t> out, const PointRecord& r,
                           std::uint32_t recordSize);
int ZEF_Point_writeBlock9(std::span<std::uint8_t> out, const PointRecord& r,
                          std::uint32_t recordSize);
// The device forms from the words and the extra bytes (zero past their end):
// block9 when `shortForm`, else block12.
int ZEF_Point_writeBlock(std::span<std::uint8_t> out, const PointWords& r,
                         std::span<const std::uint8_t> extra, std::uint32_t recordSize,
                         bool shortForm);
