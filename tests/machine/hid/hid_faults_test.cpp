// Devices that stop answering, vanish, or send broken acknowledgements: every
// command fails clearly and in bounded time.
#include <gtest/gtest.h>

#include <thread>

#include "machine/hid/hid_commands.h"
#include "machine/progress.h"
#include "sim_fixture.h"
#include "zef_common/mem.h"

namespace {

using hidtest::pattern;
using hidtest::SimHid;

constexpr int kForever = 10 * 60 * 1000;  // a test that waited this long would be killed

int write1K(ZEF_HidDevice* device) {
  const std::vector<std::uint8_t> data = pattern(1024);
  return ZEF_HidDevice_writeMemory(device, 0, data.data(), 1024, 0, 0,
                                   ZEF_Mem_byteSum(data.data(), data.size()));
}

TEST(HidFaults, CorruptAcknowledgementFailsOnlyThatCommand) {
  ZEF_SimHidOptions o;
  o.corruptAck = 2;
  SimHid hid(o);
  EXPECT_EQ(ZEF_HidDevice_version(hid.get()), 1046u);
  EXPECT_EQ(ZEF_HidDevice_version(hid.get()), 0u);
  EXPECT_EQ(ZEF_HidDevice_version(hid.get()), 1046u);
}

TEST(HidFaults, CorruptAcknowledgementOfAWrite) {
  ZEF_SimHidOptions o;
  o.corruptAck = 1;
  SimHid hid(o);
  EXPECT_EQ(write1K(hid.get()), ZEF_HID_ACK_FAILED);
  // The data itself arrived; only the answer was spoiled.
  EXPECT_EQ(hid.sim->flashCopy(0, 1024), pattern(1024));
}

TEST(HidFaults, StalledDeviceTimesOut) {
  struct Case {
    std::uint64_t stallAfter;
    int expected;
  };
  // Report 1 is the frame, 2..17 the data: a stall before the data fails a
  // data report, a stall after it the acknowledgement.
  for (const Case c :
       {Case{1, ZEF_HID_DATA_FAILED}, Case{5, ZEF_HID_DATA_FAILED}, Case{17, ZEF_HID_ACK_FAILED}}) {
    ZEF_SimHidOptions o;
    o.stallAfter = c.stallAfter;
    SimHid hid(o, 20);
    EXPECT_EQ(write1K(hid.get()), c.expected) << c.stallAfter;
    EXPECT_EQ(ZEF_HidDevice_ping(hid.get()), 0);
  }
  ZEF_SimHidOptions o;
  o.stallAfter = 0;
  SimHid hid(o, 20);
  EXPECT_EQ(ZEF_HidDevice_version(hid.get()), 0u);
  EXPECT_EQ(ZEF_HidDevice_erase(hid.get(), 0, 4096), ZEF_HID_SEND_FAILED);
  // A stalled device is still listed: it is there, it just does not answer.
  EXPECT_EQ(hid.backend.enumerate().size(), 1u);
}

TEST(HidFaults, UnpluggedDeviceFailsAtOnce) {
  ZEF_SimHidOptions o;
  o.unplugAfter = 3;
  SimHid hid(o, kForever);
  EXPECT_EQ(write1K(hid.get()), ZEF_HID_DATA_FAILED);
  EXPECT_EQ(hid.tap.sent().size(), 4u);  // three taken, the fourth failed
  EXPECT_EQ(ZEF_HidDevice_ping(hid.get()), 0);
  std::vector<std::uint8_t> back(256);
  EXPECT_EQ(ZEF_HidDevice_readMemory(hid.get(), 0, back.data(), 256, 0), ZEF_HID_SEND_FAILED);
  EXPECT_TRUE(hid.backend.enumerate().empty());
  EXPECT_EQ(ZEF_HidDevice_open(hid.get(), hidtest::kPath), 0);
}

TEST(HidFaults, UnplugBetweenFrameAndAcknowledgement) {
  ZEF_SimHidOptions o;
  o.unplugAfter = 1;
  SimHid hid(o, kForever);
  EXPECT_EQ(ZEF_HidDevice_ping(hid.get()), 0);
}

TEST(HidFaults, FailedDataReportEndsTheReadWithoutAck) {
  SimHid hid;
  std::vector<std::pair<int, std::uint32_t>> ends;
  hid->transferHook = [](void* c, int event, std::uint32_t bytes, std::uint32_t) {
    if (event == ZEF_TRANSFER_END)
      static_cast<std::vector<std::pair<int, std::uint32_t>>*>(c)->push_back({event, bytes});
  };
  hid->hookContext = &ends;
  hid.tap.readOverride[3] = -1;
  std::vector<std::uint8_t> back(512);
  EXPECT_EQ(ZEF_HidDevice_readMemory(hid.get(), 0, back.data(), 512, 0), ZEF_HID_DATA_FAILED);
  EXPECT_EQ(hid.tap.reads(), 3);
  EXPECT_EQ(ends, (std::vector<std::pair<int, std::uint32_t>>{{ZEF_TRANSFER_END, 0}}));
}

// A report without payload moves nothing; taking it as progress would spin.
TEST(HidFaults, EmptyReportInTheDataPhaseFails) {
  SimHid hid;
  hid.tap.readOverride[2] = 1;  // only the report id
  std::vector<std::uint8_t> back(256);
  EXPECT_EQ(ZEF_HidDevice_readMemory(hid.get(), 0, back.data(), 256, 0), ZEF_HID_DATA_FAILED);
}

TEST(HidFaults, ShortAckReportFailsTheCheck) {
  SimHid hid;
  hid.tap.readOverride[1] = 10;  // ten bytes: no tag, no checksum
  EXPECT_EQ(ZEF_HidDevice_ping(hid.get()), 0);
}

// The removal notice closes the device on another thread in the middle of a
// write: the report in flight completes, the next one fails, nothing crashes.
TEST(HidFaults, CloseDuringATransfer) {
  SimHid hid;
  struct Ctx {
    ZEF_HidDevice* device;
    int reports = 0;
  } ctx{hid.get()};
  hid->transferHook = [](void* c, int event, std::uint32_t, std::uint32_t) {
    auto* x = static_cast<Ctx*>(c);
    if (event == ZEF_TRANSFER_REPORT && ++x->reports == 4) {
      std::thread closer([d = x->device] { ZEF_HidDevice_close(d); });
      closer.join();
    }
  };
  hid->hookContext = &ctx;
  EXPECT_EQ(write1K(hid.get()), ZEF_HID_DATA_FAILED);
  EXPECT_EQ(ctx.reports, 4);
  EXPECT_EQ(ZEF_HidDevice_isOpen(hid.get()), 0);
}

}  // namespace
