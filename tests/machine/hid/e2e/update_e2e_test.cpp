// Packages built by the builder, written by the Update job through the HID
// machine, the transport and the simulated device; the flash is checked
// afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "hid_stack.h"
#include "machine/hid/hid_writer.h"
#include "package/package.h"
#include "package/point_format.h"
#include "package/point_set.h"
#include "package/roll.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

using namespace hidstack;

namespace {

using Info = ZEF_DeviceInfo;

using testsupport::allFF;
using testsupport::Expected;
using testsupport::plainOf;
using testsupport::planFor;

// Runs whole updates on simulated devices and compares what arrived with values worked out apart
// from the job. A test opens a Stack, builds a package with chosen options and calls update;
// planFor lays out the same package to give the expected addresses and data, and descrambled()
// gives the boot as the device keeps it. Frames from the tap, window calls and log lines show the
// order of the steps and what the user saw. Small capacities force the region dialog, and the
// parameterised suites cover interrupted regions, early refusals and preselected regions.
Bytes descrambled(std::span<const std::uint8_t> stored) {
  Bytes bytes(stored.begin(), stored.end());
  ZEF_RollState state = ZEF_Roll_beginDescramble();
  ZEF_Roll_descramble(&state, bytes);
  return bytes;
}

class UpdateE2E : public testing::Test {
 protected:
  TempDir dir;
  LogCapture log;
};

TEST_F(UpdateE2E, ABlankDeviceGetsItsClientIdAndThenTheWholePackage) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  // The device check wrote the brand into the blank client area (lower layout).
  Bytes client = stack.flash(kZEF_HidClientLower, 512);
  EXPECT_EQ(std::string(client.begin(), client.begin() + 4), zef_settings::kBrandCode);
  EXPECT_TRUE(allFF(Bytes(client.begin() + 4, client.end())));

  PackageOptions options;
  const auto path = buildPackage(dir, options);
  Expected e;
  planFor(stack.devices(), path, e);
  ASSERT_EQ(e.plan.deviceInfo.platform(), ZEF_Platform::hidUpper);
  const Info& planned = e.plan.deviceInfo;

  const ZEF_UpdateReport report = stack.update(path);
  EXPECT_EQ(report.outcome(), ZEF_UpdateOutcome::succeeded);
  EXPECT_EQ(report.message(), u"Update Successfully!");
  EXPECT_EQ(stack.updating.load(), 0);

  // The main settings sector: the information with its sum and marker.
  const Bytes main = stack.flash(kZEF_HidMainUpper, 4096);
  const std::span<const std::uint8_t> m = main;
  EXPECT_EQ(zef::bytes::le32(m, 0), ZEF_Mem_byteSum(m.subspan(4, Info::kSize)));
  EXPECT_EQ(zef::bytes::le32(m, 4 + Info::kMarkerAt), kZEF_RecordMarker);
  EXPECT_EQ(Bytes(main.begin() + 4, main.begin() + 4 + Info::kSize),
            Bytes(planned.bytes.begin(), planned.bytes.end()));

  // The program flag record and the program in its plain form.
  const Bytes image = programImage(options);
  const Bytes flag = stack.flash(kZEF_HidProgramFlagAddr, 256);
  EXPECT_EQ(zef::bytes::le32(flag, 0), kZEF_RecordMarker);
  EXPECT_EQ(zef::bytes::le32(flag, 4), image.size());
  EXPECT_EQ(zef::bytes::le32(flag, 8), ZEF_Mem_byteSum(image));
  EXPECT_TRUE(allFF(Bytes(flag.begin() + 12, flag.end())));
  EXPECT_EQ(stack.flash(kZEF_HidProgramAddr, image.size()), image);

  // The data regions where the layout put them, as the device stores them.
  struct Region {
    const ZEF_PlanData* data;
    std::size_t addrAt;
  };
  for (const Region& r :
       {Region{&e.plan.gps, Info::kGpsAddrAt}, Region{&e.plan.voice, Info::kVoiceAddrAt},
        Region{&e.plan.radarMute, Info::kRadarMuteAddrAt}}) {
    ASSERT_FALSE(r.data->empty());
    EXPECT_EQ(stack.flash(planned.word(r.addrAt), r.data->size()), plainOf(*r.data))
        << "region at info offset " << r.addrAt;
  }
  // The boot, descrambled by the device; the settings record reset.
  EXPECT_EQ(stack.flash(kZEF_HidBootAddr, e.package->boot.size()),
            descrambled(e.package->boot.data));
  EXPECT_TRUE(allFF(stack.flash(kZEF_HidSettingsUpper, 4096)));

  // The machine now holds the device's new state, and the device was told.
  ZEF_MachineHid* machine = stack.machine();
  ASSERT_NE(machine, nullptr);
  EXPECT_TRUE(machine->upperLayout());
  EXPECT_FALSE(machine->noStoredInfo());
  EXPECT_EQ(machine->info().modelText(), "RQ17");
  EXPECT_EQ(ZEF_Machine_dateText(stack.devices()), "20210615");
  EXPECT_EQ(stack.frames().back().command, ZEF_HID_COMPLETE);

  // The window: the box, the caption, the buttons back, a refresh.
  const auto boxes = stack.window.calls(ZEF_FakeCall::Kind::messageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Update Successfully!");
  EXPECT_EQ(boxes[0].caption, u"Tarnlo");
  EXPECT_EQ(boxes[0].id, ZEF_MB_INFORMATION);
  EXPECT_EQ(stack.window.text(ZEF_ID_PROGRESS_TEXT), u"Update Successfully!");
  for (int id : {ZEF_ID_OPEN, ZEF_ID_SETTING, ZEF_ID_ONLY_GPS, ZEF_ID_UPDATE}) {
    EXPECT_TRUE(stack.window.isEnabled(id)) << id;
  }
  EXPECT_EQ(stack.window.calls(ZEF_FakeCall::Kind::refresh).size(), 1u);
  EXPECT_EQ(stack.window.progressPosition(), stack.window.progressMaximum());

  // Every step was logged, in order.
  const std::vector<std::string> lines = log.lines();
  const std::vector<std::string> starts = {"write main setting[0x1E000]",
                                           "reset server data[",
                                           "write gps data[",
                                           "write voice data[",
                                           "write radar mute data[",
                                           "write app flag data[0x8000][0xC]",
                                           "write app data[0x9000][0x2000]",
                                           "write boot data[0x0][0x1000]",
                                           "reset setting data[0x19000][0x1000]"};
  ASSERT_EQ(lines.size(), starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(starts[i], 0), 0u) << lines[i];
  }
  ZEF_UpdatePlan_release(&e.plan);
}

TEST_F(UpdateE2E, OnlyGpsDataGoesWhereTheDeviceKeepsIt) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  const auto path = buildPackage(dir, PackageOptions{});
  ASSERT_EQ(stack.update(path).outcome(), ZEF_UpdateOutcome::succeeded);
  const Bytes boot = stack.flash(kZEF_HidBootAddr, 4096);
  log.lines().clear();
  stack.tap.clear();
  const std::size_t linesBefore = log.lines().size();

  EXPECT_EQ(stack.update(path, true).outcome(), ZEF_UpdateOutcome::succeeded);
  const std::vector<std::string> all = log.lines();
  const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(linesBefore),
                                       all.end());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "write main setting[0x1E000]");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("write gps data["); }));
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("write voice") || l.starts_with("write boot");
  }));
  EXPECT_EQ(stack.flash(kZEF_HidBootAddr, 4096), boot);
  EXPECT_EQ(stack.frames().back().command, ZEF_HID_COMPLETE);
}

TEST_F(UpdateE2E, OnlyGpsDataOnABlankDeviceNeverLandsOnTheBoot) {
  // Nothing places the regions anew, and a blank device reports them at 0.
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  const auto path = buildPackage(dir, PackageOptions{});
  EXPECT_EQ(stack.update(path, true).message(), u"Update Failed!  -7");
  EXPECT_TRUE(allFF(stack.flash(kZEF_HidBootAddr, 0x11000)));
}

// The simulator's unplug-after option placed a few reports into one region's
// data: the write ends with that region's code and nothing after it happens.
struct UnplugCase {
  const char* name;
  // Where the device information keeps the region's address; the address itself is known only
  // after planning.
  std::size_t infoAddrAt;
  const char16_t* message;
};

class UnplugDuring : public UpdateE2E, public testing::WithParamInterface<UnplugCase> {};

TEST_P(UnplugDuring, EndsWithTheRegionsCode) {
  const auto path = buildPackage(dir, PackageOptions{});
  std::uint64_t unplugAt = 0;
  {
    // A dry run on a blank device finds the report that starts the region.
    Stack dry;
    ASSERT_EQ(dry.open(), 1);
    Expected e;
    planFor(dry.devices(), path, e);
    const std::uint32_t at = e.plan.deviceInfo.word(GetParam().infoAddrAt);
    ASSERT_EQ(dry.update(path).outcome(), ZEF_UpdateOutcome::succeeded);
    unplugAt = dry.frameReport(ZEF_HID_WRITE_MEMORY, at / 256);
    ASSERT_NE(unplugAt, 0u);
    ZEF_UpdatePlan_release(&e.plan);
  }
  ZEF_SimHidOptions options;
  options.unplugAfter = unplugAt + 3;
  Stack stack(options);
  ASSERT_EQ(stack.open(), 1);
  const ZEF_UpdateReport report = stack.update(path);
  EXPECT_EQ(report.outcome(), ZEF_UpdateOutcome::failed);
  EXPECT_EQ(report.message(), GetParam().message);
  const auto boxes = stack.window.calls(ZEF_FakeCall::Kind::messageBox);
  ASSERT_EQ(boxes.size(), 1u);
  // The fixed text first; the step below it, with what it means for the device.
  const std::u16string& box = boxes[0].text;
  const std::size_t newline = box.find(u'\n');
  ASSERT_NE(newline, std::u16string::npos);
  EXPECT_EQ(box.substr(0, newline), GetParam().message);
  EXPECT_EQ(box.substr(newline + 1, 8), u"Writing ");
  EXPECT_NE(box.find(u"the device stopped answering"), std::u16string::npos);
  EXPECT_EQ(boxes[0].caption, u"tarnlo(V2.0.15)");
  EXPECT_EQ(boxes[0].id, ZEF_MB_ERROR);
  EXPECT_EQ(stack.window.text(ZEF_ID_PROGRESS_TEXT), u"Update Failed!");
  EXPECT_EQ(stack.frameReport(ZEF_HID_COMPLETE, zef_settings::kHidGuard1), 0u);
  EXPECT_TRUE(allFF(stack.flash(kZEF_HidProgramFlagAddr, 256)));
  EXPECT_EQ(stack.updating.load(), 0);
}

// The codes belong to the regions and do not follow the writing order, which is gps, voice, radar
// mute.
INSTANTIATE_TEST_SUITE_P(
    Regions, UnplugDuring,
    testing::Values(UnplugCase{"gps", Info::kGpsAddrAt, u"Update Failed!  -7"},
                    UnplugCase{"voice", Info::kVoiceAddrAt, u"Update Failed!  -4"},
                    UnplugCase{"radarMute", Info::kRadarMuteAddrAt, u"Update Failed!  -5"}),
    [](const testing::TestParamInfo<UnplugCase>& info) { return std::string(info.param.name); });

TEST_F(UpdateE2E, ARemovalDuringTheGpsDataClosesTheLinkAfterTheRunningReport) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  const auto path = buildPackage(dir, PackageOptions{});
  Expected e;
  planFor(stack.devices(), path, e);
  const std::uint32_t gpsAt = e.plan.deviceInfo.word(Info::kGpsAddrAt);
  ZEF_UpdatePlan_release(&e.plan);
  // The removal arrives on another thread while the write frame is in flight.
  stack.onFrame([gpsAt, &stack](const SentFrame& f) {
    if (f.command == ZEF_HID_WRITE_MEMORY && f.a == gpsAt / 256) {
      std::thread([&stack] { ZEF_Machine_close(stack.devices()); }).join();
    }
  });
  const ZEF_UpdateReport report = stack.update(path);
  EXPECT_EQ(report.message(), u"Update Failed!  -7");
  // The report in flight still reached the device; nothing after it did.
  EXPECT_EQ(stack.sim->hostReports(), stack.frameReport(ZEF_HID_WRITE_MEMORY, gpsAt / 256));
  EXPECT_EQ(ZEF_Machine_isConnected(stack.devices()), 0);
  // No machine answers, so the buttons stay off until a refresh finds one.
  EXPECT_TRUE(stack.window.calls(ZEF_FakeCall::Kind::enabled).empty());
  EXPECT_EQ(stack.window.calls(ZEF_FakeCall::Kind::refresh).size(), 1u);
}

TEST_F(UpdateE2E, AnotherBrandsDeviceIsRejectedButStaysConnected) {
  Stack stack;
  // Give the device a client id of another brand first.
  ZEF_MachineHid* probe = nullptr;
  ASSERT_EQ(stack.open(), 1);
  probe = stack.machine();
  Bytes other(512, 0xFF);
  std::copy_n("ABCD", 4, other.begin());
  ASSERT_TRUE(probe->writeRegion(kZEF_HidClientLower, other.data(), 512, false, 0));
  stack.tap.clear();

  EXPECT_EQ(stack.open(), 0);
  EXPECT_NE(stack.frameReport(ZEF_HID_REJECT, zef_settings::kHidGuard1), 0u);
  EXPECT_EQ(ZEF_Machine_isConnected(stack.devices()), 1);
  EXPECT_EQ(stack.flash(kZEF_HidClientLower, 4), Bytes({'A', 'B', 'C', 'D'}));
}

TEST_F(UpdateE2E, AClientAreaOfSpacesIsAcceptedUnchanged) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  Bytes spaces(512, 0x20);
  ASSERT_EQ(stack.machine()->writeRegion(kZEF_HidClientLower, spaces.data(), 512, false, 0), 1);
  EXPECT_EQ(stack.open(), 1);
  EXPECT_EQ(stack.flash(kZEF_HidClientLower, 512), spaces);
}

// Failures before the write: the texts, and no number where the code is 0.
struct EarlyCase {
  const char* name;
  PackageOptions options;
  const char16_t* message;
};

class EarlyFailure : public UpdateE2E, public testing::WithParamInterface<EarlyCase> {};

TEST_P(EarlyFailure, ShowsItsText) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  const auto path = buildPackage(dir, GetParam().options);
  stack.tap.clear();
  const ZEF_UpdateReport report = stack.update(path);
  EXPECT_EQ(report.outcome(), ZEF_UpdateOutcome::failed);
  EXPECT_EQ(report.message(), GetParam().message);
  // Nothing was written.
  for (const SentFrame& f : stack.frames()) EXPECT_NE(f.command, ZEF_HID_WRITE_MEMORY);
}

PackageOptions otherBrand() {
  PackageOptions o;
  o.client = "ABCD";
  return o;
}
PackageOptions noGpsAtAll() {
  // Without gps data and without country data to choose from, there is nothing to ask the user
  // for.
  PackageOptions o;
  o.gpsData = false;
  return o;
}

// Another brand's package fails with code 0 and shows the bare text, while missing gps data adds
// its code 4.
INSTANTIATE_TEST_SUITE_P(
    Texts, EarlyFailure,
    testing::Values(EarlyCase{"otherBrand", otherBrand(), u"Please choose the file to update!"},
                    EarlyCase{"noGpsData", noGpsAtAll(), u"Please choose the file to update!  4"}),
    [](const testing::TestParamInfo<EarlyCase>& info) { return std::string(info.param.name); });

TEST_F(UpdateE2E, WithoutAFileOrAnIndexUrlNothingIsSetUp) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  const std::size_t framesBefore = stack.frames().size();
  stack.window.clearCalls();
  const ZEF_UpdateReport report = stack.update("");
  EXPECT_EQ(report.message(), u"Can not Find Update File!");
  EXPECT_EQ(report.resultCode, 0);
  EXPECT_EQ(stack.window.text(ZEF_ID_PROGRESS_TEXT), u"Update Failed!");
  // No download began (no timer, no bar range), no write (no frame, the bar untouched).
  using Kind = ZEF_FakeCall::Kind;
  for (Kind kind : {Kind::timerStart, Kind::progressRange, Kind::progressPosition}) {
    EXPECT_TRUE(stack.window.calls(kind).empty()) << static_cast<int>(kind);
  }
  EXPECT_EQ(stack.frames().size(), framesBefore);
}

TEST_F(UpdateE2E, AFileThatIsNoPackageIsRefused) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  std::ofstream(dir / "junk.kpx") << "not a package";
  EXPECT_EQ(stack.update(dir / "junk.kpx").message(), u"Please choose the file to update!");
}

TEST_F(UpdateE2E, DataThatDoesNotFitAsksForRegionsAndWritesTheChosenOne) {
  // Room for gps data: 0x34000 - 0x33000 once the fixed parts are placed.
  Stack stack(capacity(0x34000));
  ASSERT_EQ(stack.open(), 1);
  PackageOptions options;
  options.gpsPoints = 600;
  options.regions = true;
  const auto path = buildPackage(dir, options);
  int asked = 0;
  stack.window.onProvince = [&asked](ZEF_ProvinceChoice& choice) {
    ++asked;
    EXPECT_EQ(choice.limit, 0x1000u);
    EXPECT_GT(choice.sizes[0], 0u);
    EXPECT_LT(choice.sizes[0], choice.limit);
    choice.states.fill(0);
    choice.states[0] = 1;
    return kZEF_DialogConfirmed;
  };
  const ZEF_UpdateReport report = stack.update(path);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(report.message(), u"Update Successfully!");

  // The device's gps data is the chosen region's points, and only those:
  // the first region has 24 points 130 apart (hid_package.h), the others 224
  // and 424; and its stamp is the region data's.
  ZEF_MachineHid* machine = stack.machine();
  ASSERT_NE(machine, nullptr);
  const Info info = machine->info();
  const Bytes gps = stack.flash(info.word(Info::kGpsAddrAt), info.word(Info::kGpsSizeAt));
  PointSetPtr set(ZEF_PointSet_create());
  ASSERT_EQ(ZEF_PointSet_parse(gps, set.get(), nullptr, true), 1);
  std::vector<std::int32_t> written;
  for (const PointWords& p : set->points) written.push_back(ZEF_Point_coordinate1(p));
  std::sort(written.begin(), written.end());
  ASSERT_EQ(written.size(), 24u);
  for (std::size_t i = 1; i < written.size(); ++i) EXPECT_EQ(written[i] - written[i - 1], 130);
  EXPECT_EQ(ZEF_Machine_dateText(stack.devices()), "20210701");
}

TEST_F(UpdateE2E, ClosingTheProvinceDialogShowsNothing) {
  Stack stack(capacity(0x34000));
  ASSERT_EQ(stack.open(), 1);
  PackageOptions options;
  options.gpsPoints = 600;
  options.regions = true;
  const auto path = buildPackage(dir, options);
  stack.window.onProvince = [](ZEF_ProvinceChoice&) { return kZEF_DialogClosed; };
  const ZEF_UpdateReport report = stack.update(path);
  EXPECT_EQ(report.outcome(), ZEF_UpdateOutcome::dialogClosed);
  EXPECT_TRUE(stack.window.calls(ZEF_FakeCall::Kind::messageBox).empty());
  for (const ZEF_FakeCall& call : stack.window.calls(ZEF_FakeCall::Kind::text)) {
    EXPECT_NE(call.id, ZEF_ID_PROGRESS_TEXT);
  }
  EXPECT_TRUE(stack.window.isEnabled(ZEF_ID_UPDATE));
}

TEST_F(UpdateE2E, TooMuchDataWithoutRegionDataIsAnError) {
  Stack stack(capacity(0x34000));
  ASSERT_EQ(stack.open(), 1);
  PackageOptions options;
  options.gpsPoints = 600;
  EXPECT_EQ(stack.update(buildPackage(dir, options)).message(), u"Error  1");
}

TEST_F(UpdateE2E, MissingGpsDataAsksForCountriesAndWritesThem) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  PackageOptions options;
  options.gpsData = false;
  options.countries = true;
  const auto path = buildPackage(dir, options);
  stack.window.onData = [](ZEF_DataChoice& choice) {
    EXPECT_EQ(choice.countries, (std::vector<std::string>{"Japan", "Korea"}));
    choice.chosenCountries = {"Japan"};
    return kZEF_DialogConfirmed;
  };
  EXPECT_EQ(stack.update(path).message(), u"Update Successfully!");
  EXPECT_EQ(stack.window.calls(ZEF_FakeCall::Kind::dataDialog).size(), 1u);
  EXPECT_EQ(ZEF_Machine_dateText(stack.devices()), "20210801");
}

}  // namespace

namespace {

// The profile's region bytes preselect regions in the Province dialog unless
// they mark every region or do not fit together.
struct PreselectCase {
  const char* name;
  std::vector<int> marked;  // regions whose preselection byte is set; -1: all 34
  std::vector<int> ticked;  // what the dialog opens with
};

class Preselect : public testing::TestWithParam<PreselectCase> {
 protected:
  TempDir dir;
  LogCapture log;
};

TEST_P(Preselect, TicksWhatTheProfileAsksWhenItFits) {
  Stack stack(capacity(0x34000));
  ASSERT_EQ(stack.open(), 1);
  PackageOptions options;
  options.gpsPoints = 600;
  options.regions = true;
  PackagePtr package = ZEF_Package_load(buildPackage(dir, options));
  ASSERT_TRUE(package);
  ZEF_UpdatePlan plan;
  ZEF_UpdateJob_setSectionFlags(plan, false);
  ASSERT_EQ(ZEF_Machine_checkPackage(stack.devices(), package.get(), &plan), kZEF_CheckDoesNotFit);
  ProgramEntry profile = *plan.profile;
  std::fill_n(profile.bytes.begin() + ProgramEntry::kRegionPreselectAt,
              ProgramEntry::kRegionPreselectSize,
              GetParam().marked == std::vector<int>{-1} ? 1 : 0);
  for (int r : GetParam().marked) {
    if (r >= 0) profile.bytes[ProgramEntry::kRegionPreselectAt + static_cast<std::size_t>(r)] = 1;
  }
  plan.profile = &profile;

  std::vector<int> ticked;
  stack.window.onProvince = [&ticked](ZEF_ProvinceChoice& choice) {
    for (std::size_t i = 0; i < choice.states.size(); ++i)
      if (choice.states[i] != 0) ticked.push_back(static_cast<int>(i));
    return kZEF_DialogClosed;
  };
  int result = -100;
  EXPECT_EQ(
      ZEF_UpdateJob_chooseRegions(stack.request, stack.devices(), &plan, package.get(), &result),
      0);
  EXPECT_EQ(result, -100);
  EXPECT_EQ(ticked, GetParam().ticked);
  ZEF_UpdatePlan_release(&plan);
}

// Regions 1 and 2 exceed the 0x1000 bytes of room together, and then neither is ticked, rather
// than just the first of them.
INSTANTIATE_TEST_SUITE_P(Regions, Preselect,
                         testing::Values(PreselectCase{"oneThatFits", {0}, {0}},
                                         PreselectCase{"twoThatDoNotFit", {1, 2}, {}},
                                         PreselectCase{"everyRegion", {-1}, {}},
                                         PreselectCase{"none", {}, {}}),
                         [](const testing::TestParamInfo<PreselectCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
