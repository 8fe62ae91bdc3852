// Memory and control commands through the transport into the simulator.
#include "machine/hid/hid_commands.h"

#include <gtest/gtest.h>

#include "machine/progress.h"
#include "sim_fixture.h"
#include "tarnlo_settings.h"
#include "zef_common/mem.h"

namespace {

using hidtest::pattern;
using hidtest::SimHid;
using hidtest::withCapacity;

// Sums exactly the bytes it sends, so the checksum fits and a refusal must have another cause.
// Address and size must be multiples of 256, or the call returns an error code before anything is
// sent.
int writePlain(ZEF_HidDevice* device, std::uint32_t address,
               const std::vector<std::uint8_t>& data) {
  return ZEF_HidDevice_writeMemory(device, address, data.data(),
                                   static_cast<std::uint32_t>(data.size()), 0, 0,
                                   ZEF_Mem_byteSum(data.data(), data.size()));
}

TEST(HidCommands, ControlCommandsAnswer) {
  ZEF_SimHidOptions o = withCapacity(0x40000);
  o.firmware = 1100;
  SimHid hid(o);
  EXPECT_EQ(ZEF_HidDevice_version(hid.get()), 1100u);
  EXPECT_EQ(ZEF_HidDevice_capacity(hid.get()), 0x40000u);
  EXPECT_EQ(ZEF_HidDevice_ping(hid.get()), 1);
  EXPECT_EQ(ZEF_HidDevice_reject(hid.get()), 1);
  EXPECT_EQ(ZEF_HidDevice_complete(hid.get()), 1);
}

TEST(HidCommands, ControlFramesCarryTheGuardWords) {
  SimHid hid;
  ASSERT_EQ(ZEF_HidDevice_ping(hid.get()), 1);
  ASSERT_EQ(ZEF_HidDevice_version(hid.get()), 1046u);
  // Byte 0 of a sent report is its id, so the frame is parsed from byte 1 on.
  const ZEF_HidFrame ping = ZEF_HidFrame_fromPayload(std::span(hid.tap.sent()[0]).subspan(1));
  EXPECT_EQ(ZEF_HidFrame_a(ping), 0u);
  EXPECT_EQ(ZEF_HidFrame_b(ping), zef_settings::kHidGuard2);
  const ZEF_HidFrame version = ZEF_HidFrame_fromPayload(std::span(hid.tap.sent()[1]).subspan(1));
  EXPECT_EQ(ZEF_HidFrame_command(version), ZEF_HID_VERSION);
  EXPECT_EQ(ZEF_HidFrame_a(version), zef_settings::kHidGuard1);
  EXPECT_EQ(ZEF_HidFrame_b(version), zef_settings::kHidGuard2);
  // The id takes byte 0 and the 27-byte frame bytes 1 to 27, so the filler begins at 28 and runs
  // to the report's last byte.
  for (std::size_t i = 1 + ZEF_HidFrame::kSize; i < kHidReportSize; ++i)
    EXPECT_EQ(hid.tap.sent()[1][i], 0xCC);
}

TEST(HidCommands, WriteThenReadBack) {
  SimHid hid(withCapacity(0x10000));
  const std::vector<std::uint8_t> data = pattern(0x1200);
  ASSERT_EQ(writePlain(hid.get(), 0x2000, data), ZEF_HID_OK);
  EXPECT_EQ(hid.sim->flashCopy(0x2000, data.size()), data);
  std::vector<std::uint8_t> back(data.size());
  // Data that is read arrives as incoming reports, which are not among the sent ones, so the read
  // adds just its frame: 1 + 4608 / 64 + 1 = 74.
  ASSERT_EQ(ZEF_HidDevice_readMemory(hid.get(), 0x2000, back.data(), 0x1200, 1), ZEF_HID_OK);
  EXPECT_EQ(back, data);
  // Frame plus 72 data reports; nothing else went out.
  EXPECT_EQ(hid.tap.sent().size(), 1u + 0x1200 / 64 + 1u);
}

TEST(HidCommands, ReadPastCapacityGivesFF) {
  SimHid hid(withCapacity(0x1000));
  const std::vector<std::uint8_t> data = pattern(0x100);
  ASSERT_EQ(writePlain(hid.get(), 0xF00, data), ZEF_HID_OK);
  // The buffer starts as zeros, so any 0xFF in it was put there by the read: 0x100 bytes come from
  // the last page of flash and 0x200 from beyond 0x1000.
  std::vector<std::uint8_t> back(0x300, 0);
  ASSERT_EQ(ZEF_HidDevice_readMemory(hid.get(), 0xF00, back.data(), 0x300, 0), ZEF_HID_OK);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
  EXPECT_TRUE(std::all_of(back.begin() + 0x100, back.end(), [](auto b) { return b == 0xFF; }));
}

TEST(HidCommands, WritePastCapacityStoresNothing) {
  SimHid hid(withCapacity(0x1000));
  // From 0xF00 these 0x200 bytes would end at 0x1100, so the first page fits and the second does
  // not. The first is not stored either: the write is refused as a whole, not cut at the capacity.
  const std::vector<std::uint8_t> data = pattern(0x200);
  // Status 4 in the acknowledgement: refused from firmware 1046 on.
  EXPECT_EQ(writePlain(hid.get(), 0xF00, data), ZEF_HID_ACK_FAILED);
  EXPECT_EQ(hid.sim->flashCopy(0xF00, 0x100), std::vector<std::uint8_t>(0x100, 0xFF));
  // The whole data phase was still taken, so the device is in step.
  EXPECT_EQ(ZEF_HidDevice_ping(hid.get()), 1);
}

TEST(HidCommands, ChecksumMismatchStoresNothing) {
  SimHid hid(withCapacity(0x1000));
  const std::vector<std::uint8_t> data = pattern(0x100);
  const std::uint32_t wrong = ZEF_Mem_byteSum(data.data(), data.size()) + 1;
  EXPECT_EQ(ZEF_HidDevice_writeMemory(hid.get(), 0, data.data(), 0x100, 0, 0, wrong),
            ZEF_HID_ACK_FAILED);
  EXPECT_EQ(hid.sim->flashCopy(0, 0x100), std::vector<std::uint8_t>(0x100, 0xFF));
}

// Old firmware puts no status worth reading into its acknowledgements, so
// the host cannot see a refused write there.
TEST(HidCommands, StatusOfRefusedWriteByFirmware) {
  for (const auto& [firmware, expected] :
       {std::pair{1010u, ZEF_HID_OK}, std::pair{1046u, ZEF_HID_ACK_FAILED}}) {
    ZEF_SimHidOptions o = withCapacity(0x1000);
    o.firmware = firmware;
    SimHid hid(o);
    const std::vector<std::uint8_t> data = pattern(0x100);
    // A checksum of 0 does not fit the data, so the device refuses both writes. With 1010 the host
    // still returns OK; with 1046 it heeds the status and returns ACK_FAILED.
    EXPECT_EQ(ZEF_HidDevice_writeMemory(hid.get(), 0, data.data(), 0x100, 0, 0, 0), expected)
        << firmware;
  }
}

// The status the device puts into a write's acknowledgement, read by hand.
TEST(HidCommands, WriteStatusByCase) {
  struct Case {
    const char* what;
    std::uint32_t address, plainLength;
    int checksumDelta;
    std::uint32_t status;
  };
  const Case cases[] = {
      {"stored", 0x0F00, 0, 0, ZEF_HID_STATUS_DONE},
      {"checksum mismatch", 0x0F00, 0, 1, ZEF_HID_STATUS_CHECKSUM},
      {"past the capacity", 0x1000, 0, 0, ZEF_HID_STATUS_OUT_OF_RANGE},
      {"plain length beyond the data", 0x0F00, 257, 0, ZEF_HID_STATUS_BAD_PARAMETER},
  };
  for (const Case& c : cases) {
    SimHid hid(withCapacity(0x1000));
    const std::vector<std::uint8_t> data = pattern(256);
    const std::uint32_t sum = ZEF_Mem_byteSum(data.data(), data.size()) + c.checksumDelta;
    // Frame and data are sent by hand because writeMemory would reduce the acknowledgement to a
    // result code. A is the page number: 0x0F00 / 256 = 15 is the last page of 0x1000 bytes, 16
    // the first one past it. B is the count of pages.
    ASSERT_EQ(ZEF_HidDevice_sendFrame(hid.get(), ZEF_HID_WRITE_MEMORY, c.address / 256, 1,
                                      c.plainLength, 0, sum),
              1);
    // Four reports of 64 bytes complete the announced 256; they have to go out before the
    // acknowledgement is read, even for a write that gets refused.
    for (std::size_t at = 0; at < data.size(); at += 64)
      ASSERT_EQ(ZEF_HidDevice_send(hid.get(), data.data() + at, 64, nullptr), 1);
    hid->firmwareVersion = 0;  // read the status without refusing it
    ZEF_HidFrame ack;
    ASSERT_EQ(ZEF_HidDevice_receiveAck(hid.get(), &ack), 1) << c.what;
    EXPECT_EQ(ZEF_HidFrame_command(ack), ZEF_HID_WRITE_MEMORY) << c.what;
    EXPECT_EQ(ZEF_HidFrame_status(ack), c.status) << c.what;
    const bool stored = hid.sim->flashCopy(0x0F00, 256) == data;
    EXPECT_EQ(stored, c.status == ZEF_HID_STATUS_DONE) << c.what;
  }
}

// Four sectors of 0x1000 are filled and the middle two erased, so the outer ones show that the
// erase keeps to its range. A refused erase comes back as DATA_FAILED, where a refused write gives
// ACK_FAILED.
TEST(HidCommands, EraseClearsWholeSectors) {
  SimHid hid(withCapacity(0x4000));
  const std::vector<std::uint8_t> data = pattern(0x4000);
  ASSERT_EQ(writePlain(hid.get(), 0, data), ZEF_HID_OK);
  ASSERT_EQ(ZEF_HidDevice_erase(hid.get(), 0x1000, 0x2000), ZEF_HID_OK);
  const std::vector<std::uint8_t> now = hid.sim->flashCopy(0, 0x4000);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 0x1000, now.begin()));
  EXPECT_TRUE(
      std::all_of(now.begin() + 0x1000, now.begin() + 0x3000, [](auto b) { return b == 0xFF; }));
  EXPECT_TRUE(std::equal(data.begin() + 0x3000, data.end(), now.begin() + 0x3000));
  // Past the capacity the device refuses the erase.
  EXPECT_EQ(ZEF_HidDevice_erase(hid.get(), 0x3000, 0x2000), ZEF_HID_DATA_FAILED);
  EXPECT_EQ(hid.sim->flashCopy(0x3000, 0x1000)[0], data[0x3000]);
}

TEST(HidCommands, MisalignedRequestsSendNothing) {
  SimHid hid;
  std::vector<std::uint8_t> buffer(0x2000);
  struct Case {
    const char* what;
    int result;
    int expected;
  };
  // Erase takes steps of 0x1000, so 0x1800 is one and a half; reads and writes take steps of 256,
  // so 0x110 is one step and 16 bytes over. The calls run while this array is filled, before the
  // first comparison.
  const Case cases[] = {
      {"erase length 0x1800", ZEF_HidDevice_erase(hid.get(), 0x1000, 0x1800), ZEF_HID_BAD_LENGTH},
      {"erase address 0x1800", ZEF_HidDevice_erase(hid.get(), 0x1800, 0x1000), ZEF_HID_BAD_ADDRESS},
      {"read address 0x8010", ZEF_HidDevice_readMemory(hid.get(), 0x8010, buffer.data(), 0x100, 0),
       ZEF_HID_BAD_ADDRESS},
      {"read length 0x110", ZEF_HidDevice_readMemory(hid.get(), 0, buffer.data(), 0x110, 0),
       ZEF_HID_BAD_LENGTH},
      {"write address 0x8010",
       ZEF_HidDevice_writeMemory(hid.get(), 0x8010, buffer.data(), 0x100, 0, 0, 0),
       ZEF_HID_BAD_ADDRESS},
      {"write length 0x80", ZEF_HidDevice_writeMemory(hid.get(), 0, buffer.data(), 0x80, 0, 0, 0),
       ZEF_HID_BAD_LENGTH},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_TRUE(hid.tap.sent().empty());
}

struct HookEvent {
  int event;
  std::uint32_t bytes, size;
  bool operator==(const HookEvent&) const = default;
};

// The hook is a plain function with a context pointer, which must point to a live vector of
// HookEvent while the hook is installed.
void record(void* context, int event, std::uint32_t bytes, std::uint32_t size) {
  static_cast<std::vector<HookEvent>*>(context)->push_back({event, bytes, size});
}

TEST(HidCommands, TransferHookSeesEveryReport) {
  SimHid hid;
  std::vector<HookEvent> events;
  hid->transferHook = record;
  hid->hookContext = &events;
  const std::vector<std::uint8_t> data = pattern(256);
  ASSERT_EQ(writePlain(hid.get(), 0, data), ZEF_HID_OK);
  std::vector<HookEvent> expected = {{ZEF_TRANSFER_BEGIN, 0, 256}};
  // For a report, bytes is what this one carried and size the total so far: 64/64, 64/128, 64/192,
  // 64/256.
  for (std::uint32_t at = 64; at <= 256; at += 64)
    expected.push_back({ZEF_TRANSFER_REPORT, 64, at});
  // A write ends with 256 in bytes but the read below with 0, so a hook cannot take this field as
  // the amount moved.
  expected.push_back({ZEF_TRANSFER_END, 256, 256});
  EXPECT_EQ(events, expected);

  events.clear();
  std::vector<std::uint8_t> back(256);
  ASSERT_EQ(ZEF_HidDevice_readMemory(hid.get(), 0, back.data(), 256, 0), ZEF_HID_OK);
  expected.back() = {ZEF_TRANSFER_END, 0, 256};  // B of the read's acknowledgement
  EXPECT_EQ(events, expected);
  // Control commands move no data and say nothing.
  events.clear();
  ASSERT_EQ(ZEF_HidDevice_ping(hid.get()), 1);
  EXPECT_TRUE(events.empty());
}

// With length 0 there is no data phase, so a null buffer is accepted and 0 is the right checksum.
// Each call sends one report, its frame.
TEST(HidCommands, ZeroLengthTransfersAreJustFrameAndAck) {
  SimHid hid;
  EXPECT_EQ(ZEF_HidDevice_readMemory(hid.get(), 0, nullptr, 0, 0), ZEF_HID_OK);
  EXPECT_EQ(ZEF_HidDevice_writeMemory(hid.get(), 0, nullptr, 0, 0, 0, 0), ZEF_HID_OK);
  EXPECT_EQ(hid.tap.sent().size(), 2u);
}

}  // namespace
