/*
 * Pins down the 27-byte command frame without a device. A frame is built with its tag and checksum
 * in place, then read back through the field functions or checked as a whole. Frames taken from a
 * report payload go through the same functions, and spoiled or short ones show what makes a frame
 * invalid.
 */
#include "machine/hid/hid_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "machine/hid/hid_backend.h"

namespace {

TEST(HidFrame, ReadOf512BytesAtUpperMainSector) {
  // Address and length travel in units of 256, low byte first: 0x1E000 / 256 = 0x1E0 gives E0 01
  // from byte 2 on, and 512 / 256 = 2 gives 02 at byte 6.
  const ZEF_HidFrame f = ZEF_HidFrame_make(ZEF_HID_READ_MEMORY, 0x1E000 / 256, 512 / 256, 0, 0, 0);
  const std::vector<std::uint8_t> head = {0xF2, 0x17, 0xE0, 0x01, 0,    0,    0x02, 0,
                                          0,    0,    0,    0,    0,    0,    0,    0,
                                          0,    0,    0,    0x48, 0x49, 0x44, 0x43};
  ASSERT_EQ(std::vector<std::uint8_t>(f.bytes.begin(), f.bytes.begin() + 23), head);
  std::uint32_t sum = 0;
  // The sum takes in the 23 bytes before the checksum: here 772, or 0x304, so byte 23 holds 04 and
  // byte 24 holds 03.
  for (std::uint8_t b : head) sum += b;
  EXPECT_EQ(ZEF_HidFrame_checksum(f), sum);
  EXPECT_EQ(f.bytes[23], sum & 0xFF);
  EXPECT_EQ(f.bytes[24], (sum >> 8) & 0xFF);
  EXPECT_TRUE(ZEF_HidFrame_isValid(f));
}

TEST(HidFrame, FieldsRoundTrip) {
  const ZEF_HidFrame f =
      ZEF_HidFrame_make(ZEF_HID_WRITE_MEMORY, 0x11223344, 0x55667788, 0x99AABBCC, 1, 0xDDEEFF00);
  EXPECT_EQ(ZEF_HidFrame_command(f), ZEF_HID_WRITE_MEMORY);
  EXPECT_EQ(ZEF_HidFrame_a(f), 0x11223344u);
  EXPECT_EQ(ZEF_HidFrame_b(f), 0x55667788u);
  EXPECT_EQ(ZEF_HidFrame_c(f), 0x99AABBCCu);
  EXPECT_EQ(ZEF_HidFrame_option(f), 1);
  EXPECT_EQ(ZEF_HidFrame_d(f), 0xDDEEFF00u);
  EXPECT_EQ(ZEF_HidFrame_tag(f), ZEF_HidFrame::kTag);
  EXPECT_EQ(ZEF_HidFrame_checksum(f), ZEF_HidFrame_sum(f));
}

TEST(HidFrame, ValidityNeedsLengthTagAndChecksum) {
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  };
  // The checksum is four bytes wide, yet 23 bytes add up to 5865 at most, so its upper half is 0
  // in a good frame; one case shows that this half is compared too.
  const Case cases[] = {
      {"length byte", ZEF_HidFrame::kLengthAt, 22},
      {"tag", ZEF_HidFrame::kTagAt + 3, 'X'},
      {"checksum", ZEF_HidFrame::kChecksumAt, 0x00},
      {"checksum's upper half", ZEF_HidFrame::kChecksumAt + 2, 0x01},
      {"covered byte", ZEF_HidFrame::kAAt, 0x77},
      {"last covered byte", ZEF_HidFrame::kCovered - 1, 0x00},
  };
  for (const Case& c : cases) {
    ZEF_HidFrame f = ZEF_HidFrame_make(ZEF_HID_PING, 0, 0x069F6A4D, 0, 0, 0);
    ASSERT_NE(f.bytes[c.at], c.value) << c.what;  // the case must change the frame
    f.bytes[c.at] = c.value;
    EXPECT_FALSE(ZEF_HidFrame_isValid(f)) << c.what;
  }
}

// The report bytes after the frame's 27 are not part of it: neither its
// fields nor its sum take them in.
TEST(HidFrame, ReportBytesPastTheFrameAreNotPartOfIt) {
  const ZEF_HidFrame sent = ZEF_HidFrame_make(ZEF_HID_PING, 0, 1, 0, 0, 0);
  std::array<std::uint8_t, kHidPayloadSize> payload;
  payload.fill(0xA5);
  std::copy(sent.bytes.begin(), sent.bytes.end(), payload.begin());
  const ZEF_HidFrame read = ZEF_HidFrame_fromPayload(payload);
  EXPECT_EQ(read.bytes, sent.bytes);
  EXPECT_TRUE(ZEF_HidFrame_isValid(read));
}

TEST(HidFrame, FromShortPayloadLeavesZeros) {
  const std::uint8_t payload[3] = {0xF8, 0x17, 0x05};
  // Bytes the payload lacks stay 0, so a short report has neither tag nor checksum and fails the
  // check.
  const ZEF_HidFrame f = ZEF_HidFrame_fromPayload(payload);
  EXPECT_EQ(f.bytes[0], 0xF8);
  EXPECT_EQ(f.bytes[2], 0x05);
  EXPECT_EQ(f.bytes[3], 0);
  EXPECT_FALSE(ZEF_HidFrame_isValid(f));
}

}  // namespace
