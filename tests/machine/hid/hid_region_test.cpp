/*
 * Checks how data is prepared for a HID memory write and that the simulated device takes the
 * result. ZEF_HidRegion_prepare pads the bytes with 0xFF and, for scrambled input, also gives the
 * plain length and the checksum of the plain form. The device tests hand such values to
 * ZEF_HidDevice_writeMemory on a SimHid and read the simulated flash back with flashCopy, so host
 * and device must agree on length, padding and checksum.
 */
#include "machine/hid/hid_region.h"

#include <gtest/gtest.h>

#include "machine/hid/hid_commands.h"
#include "package/roll.h"
#include "sim_fixture.h"
#include "zef_common/mem.h"

namespace {

using hidtest::pattern;
using hidtest::SimHid;

// Takes its argument by value, so the caller keeps the plain bytes to compare against. Each call
// begins a new scramble state, which matches a device that starts fresh for each write.
std::vector<std::uint8_t> scrambled(std::vector<std::uint8_t> plain) {
  ZEF_RollState st = ZEF_Roll_beginScramble();
  ZEF_Roll_scramble(&st, plain.data(), plain.size());
  return plain;
}

TEST(HidRegion, PlainDataIsPaddedAndSummedWhole) {
  const std::vector<std::uint8_t> data = pattern(12);
  const std::optional<ZEF_HidRegion> r = ZEF_HidRegion_prepare(data, false);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->bytes.size(), 256u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), r->bytes.begin()));
  EXPECT_TRUE(std::all_of(r->bytes.begin() + 12, r->bytes.end(), [](auto b) { return b == 0xFF; }));
  // A plain length of 0 goes with data that is not scrambled; the checksum then covers all 256
  // bytes, 244 of them padding.
  EXPECT_EQ(r->plainLength, 0u);
  EXPECT_EQ(r->checksum, ZEF_Mem_byteSum(r->bytes.data(), 256));
}

TEST(HidRegion, ScrambledDataIsSentAsStoredWithThePlainChecksum) {
  const std::vector<std::uint8_t> plain = pattern(1000, 9);
  const std::vector<std::uint8_t> stored = scrambled(plain);
  const std::optional<ZEF_HidRegion> r = ZEF_HidRegion_prepare(stored, true);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->bytes.size(), 1024u);
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), r->bytes.begin()));
  EXPECT_TRUE(
      std::all_of(r->bytes.begin() + 1000, r->bytes.end(), [](auto b) { return b == 0xFF; }));
  EXPECT_EQ(r->plainLength, 1000u);
  // 1000 bytes grow to 1024, so 24 bytes of 0xFF add 24 * 255 = 6120 to the sum of the plain
  // bytes.
  EXPECT_EQ(r->checksum, ZEF_Mem_byteSum(plain.data(), plain.size()) + 24u * 255u);
}

TEST(HidRegion, EmptySourceGivesNothing) {
  EXPECT_FALSE(ZEF_HidRegion_prepare({}, false));
  EXPECT_FALSE(ZEF_HidRegion_prepare({}, true));
}

// The device descrambles the first C bytes itself from a fresh start, pads
// with 0xFF, and keeps the result only when it sums to D.
TEST(HidRegion, DeviceStoresThePlainForm) {
  struct Case {
    std::size_t length;
  };
  // The lengths cover an exact fit, a padded tail, a length that is not a multiple of 4 and a
  // large block.
  for (const Case c : {Case{256}, Case{1000}, Case{4099}, Case{70000}}) {
    SimHid hid;
    const std::vector<std::uint8_t> plain = pattern(c.length, 3);
    const std::optional<ZEF_HidRegion> r = ZEF_HidRegion_prepare(scrambled(plain), true);
    ASSERT_TRUE(r);
    const auto size = static_cast<std::uint32_t>(r->bytes.size());
    ASSERT_EQ(ZEF_HidDevice_writeMemory(hid.get(), 0x9000, r->bytes.data(), size, r->plainLength, 1,
                                        r->checksum),
              ZEF_HID_OK)
        << c.length;
    const std::vector<std::uint8_t> now = hid.sim->flashCopy(0x9000, size);
    // Bytes past the last whole word stay as the package stores them, on both sides.
    const std::size_t words = c.length / 4 * 4;
    // For 4099 bytes, words is 4096: the last 3 bytes are left out of this comparison, and the
    // padding check starts at 4099.
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + words, now.begin())) << c.length;
    EXPECT_TRUE(std::all_of(now.begin() + c.length, now.end(), [](auto b) { return b == 0xFF; }));
  }
}

TEST(HidRegion, DeviceRefusesAPlainLengthBeyondTheData) {
  SimHid hid;
  const std::vector<std::uint8_t> data(256, 0x11);
  EXPECT_EQ(ZEF_HidDevice_writeMemory(hid.get(), 0, data.data(), 256, 257, 0, 0),
            ZEF_HID_ACK_FAILED);
  // The refused write must leave the flash in its erased state.
  EXPECT_EQ(hid.sim->flashCopy(0, 256), std::vector<std::uint8_t>(256, 0xFF));
}

TEST(HidRegion, DeviceChecksTheChecksumOfThePlainForm) {
  SimHid hid;
  // 512 bytes are sent without padding, so the two sums below differ through the scrambling alone.
  const std::vector<std::uint8_t> plain = pattern(512, 5);
  std::optional<ZEF_HidRegion> r = ZEF_HidRegion_prepare(scrambled(plain), true);
  ASSERT_TRUE(r);
  // The sum of the bytes as sent is not what the device compares.
  const std::uint32_t asSent = ZEF_Mem_byteSum(r->bytes.data(), r->bytes.size());
  ASSERT_NE(asSent, r->checksum);
  EXPECT_EQ(ZEF_HidDevice_writeMemory(hid.get(), 0, r->bytes.data(), 512, 512, 0, asSent),
            ZEF_HID_ACK_FAILED);
  EXPECT_EQ(hid.sim->flashCopy(0, 512), std::vector<std::uint8_t>(512, 0xFF));
}

}  // namespace
