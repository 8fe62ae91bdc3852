// Reports, frames and acknowledgements against the simulated device.
#include "machine/hid/hid_device.h"

#include <gtest/gtest.h>

#include "sim_fixture.h"
#include "tarnlo_settings.h"

namespace {

using hidtest::SimHid;

TEST(HidDevice, SendFillsShortPayloadWithCC) {
  SimHid hid;
  const std::uint8_t payload[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::size_t sent = 0;
  ASSERT_EQ(ZEF_HidDevice_send(hid.get(), payload, sizeof payload, &sent), 1);
  // The count is the whole 64-byte payload of the report, filler included, and not the 10 bytes
  // given.
  EXPECT_EQ(sent, 64u);
  ASSERT_EQ(hid.tap.sent().size(), 1u);
  const hidtest::Report r = hid.tap.sent()[0];
  EXPECT_EQ(r[0], 0);
  // Byte 0 is the report id, and each payload byte equals its own index in the report, so a shift
  // by one would show.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(r[i], i);
  for (std::size_t i = 11; i < r.size(); ++i) EXPECT_EQ(r[i], 0xCC) << i;
}

// One call sends one report: the first 64 of the 100 bytes go out and the other 36 are left to the
// caller.
TEST(HidDevice, SendCarriesAtMost64Bytes) {
  SimHid hid;
  const std::vector<std::uint8_t> payload = hidtest::pattern(100);
  std::size_t sent = 0;
  ASSERT_EQ(ZEF_HidDevice_send(hid.get(), payload.data(), payload.size(), &sent), 1);
  EXPECT_EQ(sent, 64u);
  EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + 64, hid.tap.sent()[0].begin() + 1));
}

TEST(HidDevice, ReceiveCutsToCapacity) {
  SimHid hid;
  ASSERT_EQ(ZEF_HidDevice_sendFrame(hid.get(), ZEF_HID_VERSION, zef_settings::kHidGuard1,
                                    zef_settings::kHidGuard2, 0, 0, 0),
            1);
  std::uint8_t head[5] = {};
  std::size_t got = 0;
  // The report holds more than 5 bytes, but a small buffer is no error: it gets the first 5 and
  // the call succeeds. The second of them is the frame's length byte, 23.
  ASSERT_EQ(ZEF_HidDevice_receive(hid.get(), head, sizeof head, &got), 1);
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(head[0], ZEF_HID_VERSION);
  EXPECT_EQ(head[1], 23);
}

TEST(HidDevice, AcknowledgementCarriesStatusAndValue) {
  SimHid hid;
  ASSERT_EQ(ZEF_HidDevice_sendFrame(hid.get(), ZEF_HID_CAPACITY, zef_settings::kHidGuard1,
                                    zef_settings::kHidGuard2, 0, 0, 0),
            1);
  ZEF_HidFrame ack;
  ASSERT_EQ(ZEF_HidDevice_receiveAck(hid.get(), &ack), 1);
  EXPECT_EQ(ZEF_HidFrame_command(ack), ZEF_HID_CAPACITY);
  EXPECT_EQ(ZEF_HidFrame_status(ack), 0u);
  EXPECT_EQ(ZEF_HidFrame_b(ack), kSimHidDefaultCapacity);
}

// A wrong guard word gets status 1; whether the host refuses it depends on
// the firmware version it knows.
TEST(HidDevice, StatusIsCheckedFromFirmware1046) {
  struct Case {
    // What the host believes, set apart from the simulated device's own version, so the same
    // refusal meets both sides of the limit: 1045 lets it pass, 1046 does not.
    std::uint32_t hostFirmware;
    int accepted;
  };
  for (const Case c : {Case{0, 1}, Case{1045, 1}, Case{1046, 0}, Case{2000, 0}}) {
    SimHid hid;
    hid->firmwareVersion = c.hostFirmware;
    ASSERT_EQ(ZEF_HidDevice_sendFrame(hid.get(), ZEF_HID_COMPLETE, 0x1234, 0x5678, 0, 0, 0), 1);
    ZEF_HidFrame ack;
    EXPECT_EQ(ZEF_HidDevice_receiveAck(hid.get(), &ack), c.accepted) << c.hostFirmware;
    // The frame is filled in even when receiveAck returns 0, so a caller can still read why the
    // command was refused.
    EXPECT_EQ(ZEF_HidFrame_status(ack), ZEF_HID_STATUS_BAD_GUARD);
  }
}

TEST(HidDevice, BadFrameIsIgnoredAndTheAckTimesOut) {
  SimHid hid;
  ZEF_HidFrame f = ZEF_HidFrame_make(ZEF_HID_PING, 0, zef_settings::kHidGuard2, 0, 0, 0);
  // Flipping one bit after the checksum was stored leaves a frame that is right except for its
  // sum.
  f.bytes[ZEF_HidFrame::kChecksumAt] ^= 1;
  ASSERT_EQ(ZEF_HidDevice_send(hid.get(), f.bytes.data(), f.bytes.size(), nullptr), 1);
  EXPECT_EQ(ZEF_HidDevice_receiveAck(hid.get(), nullptr), 0);
  // The device is still there for the next command.
  EXPECT_EQ(ZEF_HidDevice_ping(hid.get()), 1);
}

TEST(HidDevice, OpenCloseAndNullDevice) {
  SimHid hid;
  EXPECT_EQ(ZEF_HidDevice_isOpen(hid.get()), 1);
  // Closing twice is allowed, and the simulated device stays registered, so its path opens again
  // further down. The failed open in between leaves the handle closed.
  ZEF_HidDevice_close(hid.get());
  ZEF_HidDevice_close(hid.get());
  EXPECT_EQ(ZEF_HidDevice_isOpen(hid.get()), 0);
  EXPECT_EQ(ZEF_HidDevice_ping(hid.get()), 0);
  EXPECT_EQ(ZEF_HidDevice_open(hid.get(), "sim-hid:nothing-here"), 0);
  EXPECT_EQ(ZEF_HidDevice_isOpen(hid.get()), 0);
  EXPECT_EQ(ZEF_HidDevice_open(hid.get(), hidtest::kPath), 1);
  EXPECT_EQ(ZEF_HidDevice_ping(hid.get()), 1);

  std::uint8_t buffer[256];
  // Starts at a value other than 0 to show that a failed send still writes the count.
  std::size_t n = 7;
  EXPECT_EQ(ZEF_HidDevice_open(nullptr, hidtest::kPath), 0);
  EXPECT_EQ(ZEF_HidDevice_isOpen(nullptr), 0);
  ZEF_HidDevice_close(nullptr);
  EXPECT_EQ(ZEF_HidDevice_send(nullptr, buffer, 1, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(ZEF_HidDevice_receive(nullptr, buffer, 1, nullptr), 0);
  EXPECT_EQ(ZEF_HidDevice_receiveAck(nullptr, nullptr), 0);
  // Address and length are well aligned here, so SEND_FAILED comes from the missing device and not
  // from the argument checks.
  EXPECT_EQ(ZEF_HidDevice_erase(nullptr, 0, 4096), ZEF_HID_SEND_FAILED);
  EXPECT_EQ(ZEF_HidDevice_readMemory(nullptr, 0, buffer, 256, 0), ZEF_HID_SEND_FAILED);
  EXPECT_EQ(ZEF_HidDevice_writeMemory(nullptr, 0, buffer, 256, 0, 0, 0), ZEF_HID_SEND_FAILED);
  EXPECT_EQ(ZEF_HidDevice_complete(nullptr), 0);
  EXPECT_EQ(ZEF_HidDevice_ping(nullptr), 0);
  EXPECT_EQ(ZEF_HidDevice_reject(nullptr), 0);
  EXPECT_EQ(ZEF_HidDevice_version(nullptr), 0u);
  EXPECT_EQ(ZEF_HidDevice_capacity(nullptr), 0u);
  // A device without a backend opens nothing.
  ZEF_HidDevice bare;
  EXPECT_EQ(ZEF_HidDevice_open(&bare, hidtest::kPath), 0);
}

}  // namespace
