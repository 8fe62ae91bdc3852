// Two ways a write could pass for done when it is not, through the whole
// stack on the simulator: a device that leaves or falls silent while its
// information is read at connection (the Update job must fail, not ask for
// regions on made-up records), and a device that acknowledges a write it
// did not keep (a verified write must fail naming the region).
#include <gtest/gtest.h>

#include <algorithm>

#include "hid_stack.h"
#include "machine/hid/hid_writer.h"
#include "package/package.h"
#include "package/roll.h"
#include "zef_common/str.h"

using namespace hidstack;

namespace {

// The host reports one clean open of a blank device sends, and the
// acknowledgements it reads, up to the end of the information query.
struct QueryShape {
  std::uint64_t reports = 0;
  std::uint64_t acks = 0;
};

QueryShape queryShape() {
  Stack stack;
  // A machine of its own, opened without the device check (which would
  // write the client id after the query).
  std::shared_ptr<ZEF_MachineHid> machine =
      ZEF_MachineHid_create(nullptr, ZEF_HidMachineDeps{stack.backend, 50});
  EXPECT_TRUE(machine->open(kPath));
  QueryShape shape;
  shape.reports = stack.tap.writes().size();
  // Every command of the query is one frame with one acknowledgement.
  shape.acks = stack.frames().size();
  return shape;
}

enum class Fault { unplug, stall, corruptAck };

const char* nameOf(Fault f) {
  return f == Fault::unplug ? "unplug-after" : f == Fault::stall ? "stall-after" : "corrupt-ack";
}

class DeviceLost : public testing::Test {
 protected:
  TempDir dir;
  LogCapture log;
};

TEST_F(DeviceLost, ADeviceThatLeavesWhileItIsReadFailsTheJobAndIsNeverWritten) {
  const QueryShape shape = queryShape();
  ASSERT_GE(shape.reports, 10u);
  const auto path = buildPackage(dir, PackageOptions{});
  int cases = 0;
  for (Fault fault : {Fault::unplug, Fault::stall, Fault::corruptAck}) {
    const std::uint64_t last = fault == Fault::corruptAck ? shape.acks : shape.reports - 1;
    // unplug-after=0 is a device that is not there at all (below).
    for (std::uint64_t n = fault == Fault::stall ? 0 : 1; n <= last; ++n) {
      SCOPED_TRACE(std::string(nameOf(fault)) + "=" + std::to_string(n));
      ++cases;
      ZEF_SimHidOptions options;
      if (fault == Fault::unplug) options.unplugAfter = n;
      if (fault == Fault::stall) options.stallAfter = n;
      if (fault == Fault::corruptAck) options.corruptAck = n;
      Stack stack(options);
      std::string refusal;
      EXPECT_EQ(ZEF_Machine_open(stack.devices(), ZEF_MACHINE_HID, kPath, {}, 0, &refusal), 0);
      EXPECT_TRUE(refusal.empty());
      EXPECT_EQ(ZEF_Machine_lostWhileRead(stack.devices()), 1);
      EXPECT_EQ(ZEF_Machine_isConnected(stack.devices()), 0);
      // The blank client area that could not be read was not taken for
      // blank: no client id went to the device.
      const Bytes client = stack.flash(kZEF_HidClientLower, 256);
      EXPECT_TRUE(std::all_of(client.begin(), client.end(), [](auto b) { return b == 0xFF; }));

      const std::size_t framesBefore = stack.frames().size();
      const ZEF_UpdateReport report = stack.update(path);
      EXPECT_EQ(report.outcome(), ZEF_UpdateOutcome::failed);
      EXPECT_EQ(report.message(), u"Update Failed!");
      EXPECT_NE(report.reason.find("stopped answering"), std::string::npos) << report.reason;
      // No dialog for a device that is gone, and nothing more was sent.
      EXPECT_TRUE(stack.window.calls(ZEF_FakeCall::Kind::provinceDialog).empty());
      EXPECT_TRUE(stack.window.calls(ZEF_FakeCall::Kind::dataDialog).empty());
      EXPECT_EQ(stack.frames().size(), framesBefore);
      EXPECT_EQ(stack.window.calls(ZEF_FakeCall::Kind::messageBox).size(), 1u);
    }
  }
  EXPECT_GE(cases, 30);
  RecordProperty("faultCases", cases);
  // After the fault a device that answers again is read as usual.
  Stack stack;
  EXPECT_EQ(stack.open(), 1);
  EXPECT_EQ(ZEF_Machine_lostWhileRead(stack.devices()), 0);
}

TEST_F(DeviceLost, ADeviceGoneBeforeItOpensFailsTheJobWithoutADialog) {
  ZEF_SimHidOptions options;
  options.unplugAfter = 0;
  Stack stack(options);
  EXPECT_EQ(stack.open(), 0);
  EXPECT_EQ(ZEF_Machine_lostWhileRead(stack.devices()), 0);
  // A package that would not fit and asks for regions on a connected device.
  PackageOptions big;
  big.gpsPoints = 600;
  big.regions = true;
  const ZEF_UpdateReport report = stack.update(buildPackage(dir, big));
  EXPECT_EQ(report.outcome(), ZEF_UpdateOutcome::failed);
  EXPECT_EQ(report.message(), u"Update Failed!");
  EXPECT_EQ(report.reason, "the device is not connected; nothing was written");
  EXPECT_TRUE(stack.window.calls(ZEF_FakeCall::Kind::provinceDialog).empty());
}

class Verify : public testing::Test {
 protected:
  TempDir dir;
  LogCapture log;
};

TEST_F(Verify, AVerifiedWriteReadsEveryRegionBackAndSucceeds) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  const auto path = buildPackage(dir, PackageOptions{});
  stack.tap.clear();
  stack.request.verify = true;
  const ZEF_UpdateReport report = stack.update(path);
  ASSERT_EQ(report.outcome(), ZEF_UpdateOutcome::succeeded) << ZEF_Str_toNarrow(report.message());
  EXPECT_TRUE(report.reason.empty());
  // Every write memory command is followed by a read of the same region.
  const auto frames = stack.frames();
  std::size_t writes = 0;
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
    if (frames[i].command != ZEF_HID_WRITE_MEMORY) continue;
    // The client id is fire and forget: not read back.
    if (frames[i].a * 256 == kZEF_HidClientUpper) continue;
    ++writes;
    EXPECT_EQ(frames[i + 1].command, ZEF_HID_READ_MEMORY) << "write at " << frames[i].a * 256;
    EXPECT_EQ(frames[i + 1].a, frames[i].a);
    EXPECT_EQ(frames[i + 1].b, frames[i].b);
    EXPECT_EQ(frames[i + 1].option, frames[i].option);
  }
  EXPECT_GE(writes, 7u);  // main, gps, voice, radar mute, app flag, app, boot
  // The read-backs are counted in the progress, which ends at 100 %.
  EXPECT_EQ(stack.window.progressPosition(), stack.window.progressMaximum());
}

TEST_F(Verify, AWriteTheDeviceDidNotKeepFailsNamingItsRegionAndAddress) {
  const auto path = buildPackage(dir, PackageOptions{});
  // The region writes of one update of a blank device, in order (after the
  // client id of the device check): what each is called and its code.
  struct Step {
    const char* name;
    int code;
  };
  const Step steps[] = {
      {"main settings", 16}, {"gps data", -7}, {"voice data", -4}, {"radar mute data", -5},
      {"program flag", -3},  {"program", -3},  {"boot", -2}};
  std::uint32_t writeNumber = 1;  // the device check's client id is write 1
  for (const Step& step : steps) {
    ++writeNumber;
    SCOPED_TRACE(step.name);
    ZEF_SimHidOptions options;
    options.corruptWrite = writeNumber;
    // Unverified, the spoiled write passes for done.
    {
      Stack unverified(options);
      ASSERT_EQ(unverified.open(), 1);
      EXPECT_EQ(unverified.update(path).outcome(), ZEF_UpdateOutcome::succeeded);
    }
    Stack stack(options);
    ASSERT_EQ(stack.open(), 1);
    stack.request.verify = true;
    const ZEF_UpdateReport report = stack.update(path);
    EXPECT_EQ(report.outcome(), ZEF_UpdateOutcome::failed);
    EXPECT_EQ(report.message(), u"Update Failed!  " + ZEF_Str_toWide(std::to_string(step.code)));
    EXPECT_EQ(report.resultCode, step.code);
    // Named with its address and where the device differs.
    EXPECT_EQ(report.reason.rfind(std::string("verify: the ") + step.name + " at 0x", 0), 0u)
        << report.reason;
    EXPECT_NE(report.reason.find("does not hold what was written (first difference at 0x"),
              std::string::npos)
        << report.reason;
    // The write stopped there: no completion was sent.
    EXPECT_NE(stack.frames().back().command, ZEF_HID_COMPLETE);
  }
}

TEST_F(Verify, TheExpectedBytesAreThePlainDataInWholePages) {
  Bytes plain = pattern(1001, 0x5A);
  Bytes stored = plain;
  ZEF_RollState state = ZEF_Roll_beginScramble();
  ZEF_Roll_scramble(&state, stored);
  for (const bool scrambled : {false, true}) {
    const auto expected = ZEF_MachineHid_expectedRegion(scrambled ? stored : plain, scrambled);
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->size(), 1024u);
    EXPECT_EQ(Bytes(expected->begin(), expected->begin() + 1001), plain) << scrambled;
    EXPECT_TRUE(std::all_of(expected->begin() + 1001, expected->end(),
                            [](std::uint8_t b) { return b == 0xFF; }));
  }
}

}  // namespace
