/*
 * Point records are built from raw words or from fields, then decoded, converted between the
 * legacy and extended encodings, and passed through the stored forms. Bit 31 of w2 tells the
 * encodings apart, and the field readers choose their layout by it. Legacy holds coordinates and
 * speeds in tens and directions in twos, so converting to it can lose detail. The 9-byte forms
 * keep only the low byte of w2, while the 12-byte forms keep all three words.
 */
#include "package/point_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "package/builder/point_encoder.h"
#include "zef_common/bytes.h"

namespace {

PointRecord words(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2) {
  PointRecord r;
  r.w0 = w0;
  r.w1 = w1;
  r.w2 = w2;
  return r;
}

// Compares what the records mean, so two different encodings can be equal here. Extra bytes are
// not covered.
void expectSameFields(const PointFields& a, const PointFields& b) {
  EXPECT_EQ(a.coordinate1, b.coordinate1);
  EXPECT_EQ(a.coordinate2, b.coordinate2);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.span, b.span);
  EXPECT_EQ(a.direction, b.direction);
  EXPECT_EQ(a.speed, b.speed);
  EXPECT_EQ(a.secondSpeed, b.secondSpeed);
  EXPECT_EQ(a.flag, b.flag);
}

// In w0, speed takes the top 4 bits, type the next 7 and coordinate1 the low 21; in w1, the step
// takes 2 bits, span 10 and coordinate2 20. The second speed is the speed less the step, here 90 -
// 20 = 70, and the low byte 45 of w2 doubles to direction 90.
TEST(PointRecordFields, LegacyDecodesEachField) {
  // Coordinates are stored in tens; type 42; speed 9 tens.
  const std::uint32_t w0 = (9u << 28) | (42u << 21) | 12346u;
  // Span stored halved, step 2 tens.
  const std::uint32_t w1 = (2u << 30) | (150u << 20) | 654321u;
  const PointRecord r = words(w0, w1, 0x7FFFFF00u | 45u);  // only the low byte counts
  EXPECT_FALSE(ZEF_Point_isExtended(r));
  EXPECT_EQ(ZEF_Point_coordinate1(r), 123460);
  EXPECT_EQ(ZEF_Point_coordinate2(r), 6543210);
  EXPECT_EQ(ZEF_Point_type(r), 42u);
  EXPECT_EQ(ZEF_Point_span(r), 300u);
  EXPECT_EQ(ZEF_Point_direction(r), 90u);
  EXPECT_EQ(ZEF_Point_speed(r), 90);
  EXPECT_EQ(ZEF_Point_speedStep(r), 20);
  EXPECT_EQ(ZEF_Point_secondSpeed(r), 70);
  EXPECT_EQ(ZEF_Point_flag(r), 0u);
}

// Without a stored step the second speed falls back on a rule that changes at 100. The flag is
// worked out from the type.
TEST(PointRecordFields, LegacyEdgeRules) {
  struct Case {
    std::uint32_t w0, w1, w2;
    std::uint32_t direction;
    std::int32_t speed, secondSpeed;
    std::uint32_t flag;
  };
  const Case cases[] = {
      {0, 0, 179, 358, 0, 0, 1},                    // last real direction; type 0 sets the flag
      {0, 0, 180, kPointAnyDirection, 0, 0, 1},     // 180 and up mean any direction
      {0, 0, 255, kPointAnyDirection, 0, 0, 1},     //
      {9u << 28 | 1u << 21, 0, 0, 0, 90, 90, 0},    // no step below 100: second = speed
      {10u << 28 | 1u << 21, 0, 0, 0, 100, 80, 0},  // no step from 100: second = speed - 20
      {15u << 28 | 1u << 21, 3u << 30, 0, 0, 150, 120, 0},  // step wins
      {0xF0000000u | 1u << 21, 0, 0, 0, 150, 130, 0},       // w0 read unsigned for the speed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w0);
    const PointRecord r = words(c.w0, c.w1, c.w2);
    EXPECT_EQ(ZEF_Point_direction(r), c.direction);
    EXPECT_EQ(ZEF_Point_speed(r), c.speed);
    EXPECT_EQ(ZEF_Point_secondSpeed(r), c.secondSpeed);
    EXPECT_EQ(ZEF_Point_flag(r), c.flag);
  }
}

// Span is split over two words: 21 x 64 + 42 = 1386. In w2, bit 10 adds 5 to the speed, so 13 tens
// become 135, bits 7 to 9 hold the step in tens and bit 6 is the flag.
TEST(PointRecordFields, ExtendedDecodesEachField) {
  // Sign bit, magnitude in bits 6..30, span halves in bits 0..5.
  const std::uint32_t w0 = 0x80000000u | (1234567u << 6) | 0x15u;
  const std::uint32_t w1 = (7654321u << 6) | 0x2Au;
  const std::uint32_t w2 =
      0x80000000u | (99u << 24) | (13u << 20) | (300u << 11) | (1u << 10) | (3u << 7) | (1u << 6);
  const PointRecord r = words(w0, w1, w2);
  ASSERT_TRUE(ZEF_Point_isExtended(r));
  EXPECT_EQ(ZEF_Point_coordinate1(r), -1234567);
  EXPECT_EQ(ZEF_Point_coordinate2(r), 7654321);
  EXPECT_EQ(ZEF_Point_type(r), 99u);
  EXPECT_EQ(ZEF_Point_span(r), (0x15u << 6) | 0x2Au);
  EXPECT_EQ(ZEF_Point_direction(r), 300u);
  EXPECT_EQ(ZEF_Point_speed(r), 135);
  EXPECT_EQ(ZEF_Point_speedStep(r), 30);
  EXPECT_EQ(ZEF_Point_secondSpeed(r), 105);
  EXPECT_EQ(ZEF_Point_flag(r), 1u);
}

TEST(PointRecordFields, ExtendedSecondSpeedWithHalfStep) {
  // Speed bits 8 without the half bit, step bits 2 with it: 80 and 80 - 25.
  const std::uint32_t w2 = 0x80000000u | (8u << 20) | (2u << 7) | (1u << 5);
  const PointRecord r = words(0, 0, w2);
  EXPECT_EQ(ZEF_Point_speed(r), 80);
  EXPECT_EQ(ZEF_Point_speedStep(r), 25);
  EXPECT_EQ(ZEF_Point_secondSpeed(r), 55);
}

// The coordinates end at the largest value 21 bits can hold in tens, 2097151 x 10. Directions are
// even because legacy stores them halved, so no input is rounded and the conversions must give
// back exactly what went in.
TEST(PointRecordConversion, LegacyToExtendedToLegacyKeepsTheFields) {
  const std::int32_t coordinates[] = {0, 10, 1234560, 20971510};
  const std::uint32_t directions[] = {0, 2, 178, 358, kPointAnyDirection};
  for (std::uint32_t type : {0u, 1u, 64u, 127u}) {
    for (std::int32_t speed = 0; speed <= 150; speed += 10) {
      for (std::uint32_t direction : directions) {
        for (std::int32_t c : coordinates) {
          PointFields f;
          f.coordinate1 = c;
          // Halving and cutting to a multiple of ten turns 20971510 into 10485750, which is
          // 1048575 tens and fills the 20 bits exactly.
          f.coordinate2 = c / 2 / 10 * 10;  // 20 bits only
          f.type = type;
          // Legacy reports type 0 as flagged, so the input agrees with that from the start.
          f.flag = type == 0;
          f.span = 600;
          f.direction = direction;
          f.speed = speed;
          f.secondSpeed = speed >= 20 ? speed - 20 : 0;
          PointRecord legacy;
          ZEF_Point_encodeLegacy(f, &legacy);
          // The conversions are measured against the decoded legacy record. The direct comparisons
          // with the inputs at the end catch a loss in the first encoding, which both sides would
          // otherwise share.
          const PointFields before = ZEF_Point_fields(legacy);
          PointRecord r = legacy;
          ZEF_Point_toExtended(&r);
          ASSERT_TRUE(ZEF_Point_isExtended(r));
          expectSameFields(ZEF_Point_fields(r), before);
          ZEF_Point_toLegacy(&r);
          ASSERT_FALSE(ZEF_Point_isExtended(r));
          expectSameFields(ZEF_Point_fields(r), before);
          EXPECT_EQ(ZEF_Point_type(r), type);
          EXPECT_EQ(ZEF_Point_speed(r), speed);
          EXPECT_EQ(ZEF_Point_direction(r), direction);
          EXPECT_EQ(ZEF_Point_coordinate1(r), c);
        }
      }
    }
  }
}

// Starting from the extended form, each field shows one loss: 12345 becomes 12350, 12344 becomes
// 12340, direction 359 becomes 358 and speed 85 becomes 80. The second speed is 80 below the
// first, so no step is stored and the decoder falls back to the speed itself, as 80 is under 100.
TEST(PointRecordConversion, ToLegacyRoundsCoordinatesAndDropsWhatItCannotHold) {
  PointFields f;
  f.coordinate1 = 12345;  // remainder 5 rounds up
  f.coordinate2 = 12344;  // remainder 4 truncates
  f.type = 33;
  f.flag = 1;  // a flagged point is stored as type 0
  f.direction = 359;
  f.speed = 85;
  f.secondSpeed = 5;  // 80 below: more than the encodings carry
  PointRecord r;
  ZEF_Point_encodeExtended(f, &r);
  ZEF_Point_toLegacy(&r);
  EXPECT_EQ(ZEF_Point_coordinate1(r), 12350);
  EXPECT_EQ(ZEF_Point_coordinate2(r), 12340);
  EXPECT_EQ(ZEF_Point_type(r), 0u);
  EXPECT_EQ(ZEF_Point_flag(r), 1u);
  EXPECT_EQ(ZEF_Point_direction(r), 358u);
  EXPECT_EQ(ZEF_Point_speed(r), 80);
  EXPECT_EQ(ZEF_Point_secondSpeed(r), 80);  // no step kept
}

// Pushes fields to their widths: 25 bits of magnitude with a separate sign, 12 bits of span, and a
// speed of 15 tens plus the half bit.
TEST(PointRecordConversion, ExtendedEncodingOfHalfSpeeds) {
  PointFields f;
  f.coordinate1 = -500;
  f.coordinate2 = 33554431;  // the largest magnitude
  f.type = 127;
  f.span = 4095;
  f.direction = 510;
  f.speed = 155;
  f.secondSpeed = 85;  // diff 70: the largest kept
  f.flag = 0;
  PointRecord r;
  ZEF_Point_encodeExtended(f, &r);
  expectSameFields(ZEF_Point_fields(r), f);
  f.secondSpeed = 84;  // diff 71: dropped, the speed rule applies
  ZEF_Point_encodeExtended(f, &r);
  EXPECT_EQ(ZEF_Point_speedStep(r), 0);
  // With the step dropped, the rule for speeds from 100 up applies: 155 - 20 = 135.
  EXPECT_EQ(ZEF_Point_secondSpeed(r), 135);
}

TEST(PointRecordStored, BlockScrambleOfTheFirstTwoWords) {
  std::array<std::uint8_t, 12> out{};
  const PointRecord r = words(0x11223344u, 0x55667788u, 0x80000000u);
  ASSERT_EQ(ZEF_Point_writeStored(out, r, 12, PointStoredForm::block12), 1);
  // Fixed bytes pin the stored form itself. A write and a read that were wrong in the same way
  // would still pass the round trip below.
  const std::array<std::uint8_t, 8> expected = {0x2D, 0xFE, 0xF1, 0x73, 0x53, 0x08, 0x7E, 0xE9};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
  // w2 travels mixed with the plain w0.
  EXPECT_EQ(zef::bytes::loadLe32(out.data() + 8), 0x80000000u ^ 0x11223344u);
  PointRecord back;
  ASSERT_EQ(ZEF_Point_read(out, &back, false, true), 1);
  EXPECT_EQ(back.w0, r.w0);
  EXPECT_EQ(back.w1, r.w1);
  EXPECT_EQ(back.w2, r.w2);
}

TEST(PointRecordStored, EveryFormReadsBackWhatItWrote) {
  const PointStoredForm forms[] = {PointStoredForm::raw12,        PointStoredForm::raw9,
                                   PointStoredForm::block12,      PointStoredForm::block9,
                                   PointStoredForm::plainBlock12, PointStoredForm::plainBlock9};
  for (PointStoredForm form : forms) {
    const std::uint32_t base = ZEF_Point_baseSize(ZEF_Point_isShort(form));
    for (std::uint32_t extra : {0u, 3u, 50u, 60u}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(form) << " extra " << extra);
      PointRecord r =
          words(0xA1B2C3D4u, 0x01020304u, ZEF_Point_isShort(form) ? 0x7Fu : 0x8ABCDEF0u);
      for (std::uint32_t i = 0; i < kPointExtraMax; ++i)
        r.extra[i] = static_cast<std::uint8_t>(i + 1);
      const std::uint32_t size = base + extra;
      // Eight bytes of 0xEE behind the record show whether the writer runs past the given size.
      std::vector<std::uint8_t> out(size + 8, 0xEE);
      ASSERT_EQ(ZEF_Point_writeStored(out, r, size, form), 1);
      for (std::uint32_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "byte " << i;
      // Space beyond the extras a record can hold is filled with zeros, not left as it was.
      for (std::uint32_t i = base + kPointExtraMax; i < size; ++i) EXPECT_EQ(out[i], 0) << i;
      PointRecord back;
      ASSERT_EQ(ZEF_Point_readStored(std::span(out).first(size), &back, form), 1);
      EXPECT_EQ(back.w0, r.w0);
      EXPECT_EQ(back.w1, r.w1);
      EXPECT_EQ(back.w2, r.w2);
      // Extras the stored size has no room for must read back as zero, even though the source
      // record had them set.
      const std::uint32_t kept = std::min(extra, kPointExtraMax);
      for (std::uint32_t i = 0; i < kPointExtraMax; ++i) {
        EXPECT_EQ(back.extra[i], i < kept ? r.extra[i] : 0) << "extra " << i;
      }
    }
  }
}

// The first two words go out high byte first, but w2 stays little-endian and is not mixed with w0
// as in the scrambled block form.
TEST(PointRecordStored, PlainBlockIsBigEndianAndUnmixed) {
  std::array<std::uint8_t, 12> out{};
  ASSERT_EQ(ZEF_Point_writeStored(out, words(0x11223344u, 0x55667788u, 0x99AABBCCu), 12,
                                  PointStoredForm::plainBlock12),
            1);
  const std::array<std::uint8_t, 12> expected = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                                 0x77, 0x88, 0xCC, 0xBB, 0xAA, 0x99};
  EXPECT_EQ(out, expected);
}

// A refused write must leave the output untouched, so the buffer is filled with 0xEE and checked
// whole at the end. A refused read does the opposite and clears the record it was given.
TEST(PointRecordStored, SizesOutsideTheRecordAreRefused) {
  std::array<std::uint8_t, 16> out;
  out.fill(0xEE);
  const PointRecord r = words(1, 2, 3);
  EXPECT_EQ(ZEF_Point_writeStored(out, r, 11, PointStoredForm::raw12), 0);  // below the base
  EXPECT_EQ(ZEF_Point_writeStored(out, r, 17, PointStoredForm::raw12), 0);  // past the output
  EXPECT_EQ(ZEF_Point_writeBlock9(std::span(out).first(8), r, 9), 0);
  for (std::uint8_t b : out) EXPECT_EQ(b, 0xEE);

  PointRecord back = words(7, 7, 7);
  EXPECT_EQ(ZEF_Point_read(std::span(out).first(11), &back, false, true), 0);
  EXPECT_EQ(back.w0, 0u);  // cleared even on failure
  EXPECT_EQ(ZEF_Point_readRaw(std::span(out).first(8), &back, true), 0);
  EXPECT_EQ(ZEF_Point_read(out, nullptr, false, true), 0);
}

// ZEF_Point_writeStored keeps the words it is given, whereas these two convert first: the 12-byte
// writer to extended, the 9-byte writer to legacy. A record in the other encoding is used for each
// so the conversion really takes place.
TEST(PointRecordStored, DeviceWritersConvertToTheirEncoding) {
  PointSpec legacy;
  legacy.extended = false;
  legacy.coordinate1 = 1000;
  legacy.coordinate2 = 2000;
  legacy.type = 12;
  legacy.speed = 60;
  legacy.direction = 90;
  const PointRecord l = ZEF_PointEncoder_record(legacy);
  std::array<std::uint8_t, 12> out{};
  ASSERT_EQ(ZEF_Point_writeBlock12(out, l, 12), 1);
  PointRecord back;
  ASSERT_EQ(ZEF_Point_read(out, &back, false, true), 1);
  EXPECT_TRUE(ZEF_Point_isExtended(back));
  expectSameFields(ZEF_Point_fields(back), ZEF_Point_fields(l));

  // Type 0 without the flag, through the 9-byte form: legacy type 0 is flagged.
  PointSpec zero;
  zero.type = 0;
  zero.flag = 0;
  zero.speed = 40;
  const PointRecord z = ZEF_PointEncoder_record(zero);
  // Confirms the record starts unflagged, so the flag seen after reading can only come from the
  // conversion to legacy.
  ASSERT_EQ(ZEF_Point_flag(z), 0u);
  ASSERT_EQ(ZEF_Point_writeBlock9(out, z, 9), 1);
  ASSERT_EQ(ZEF_Point_read(std::span(out).first(9), &back, true, true), 1);
  EXPECT_FALSE(ZEF_Point_isExtended(back));
  EXPECT_EQ(ZEF_Point_type(back), 0u);
  EXPECT_EQ(ZEF_Point_flag(back), 1u);
  EXPECT_EQ(ZEF_Point_speed(back), 40);
}

}  // namespace
