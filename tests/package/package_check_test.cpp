/*
 * Builds small packages in memory, checks them against a device description, and examines both the
 * returned code and the plan the check fills in. A result of 0 means the plan is complete; 32, 64
 * and 512 each stop the check, 2, 4 and 8 add up for missing voice, gps and display data, and a
 * layout callback's own result is passed on. The plan is input and output at once: its write
 * flags, region marks and countries say what is wanted, and its sections receive the data.
 * Sections may point into the loaded package, so the package has to outlive their use. Layout
 * callbacks are replaced by probes that record how they were called.
 */
#include "package/package_check.h"

#include <gtest/gtest.h>

#include "check_fixture.h"
#include "package/update_plan.h"

namespace {

using namespace check_test;

// A HID package: boot, one profile per model given, voice, gps data.
PackageSpec hidPackage(std::initializer_list<std::string_view> models,
                       ZEF_Platform platform = ZEF_Platform::hidUpper) {
  // The sections have different sizes (boot 256, voice 100, radar mute 40), so a test can tell
  // from a size which one was selected. An empty model list leaves the package without a profile,
  // for tests that add and adjust their own.
  PackageSpec p;
  for (std::string_view m : models) p.profile(m, platform);
  p.section(Section::boot, filler(256, 1));
  p.section(Section::voice, filler(100, 2));
  p.section(Section::gpsData, gpsSection(pointsOfTypes({1, 2, 3}), false));
  p.section(Section::gpsData2, gpsSection(pointsOfTypes({1, 2, 3}), true));
  p.section(Section::voiceBank, voiceBank({1, 2, 3}));
  p.section(Section::radarMute, filler(40, 3));
  return p;
}

// Shortens the common call: no APN content, an erase default of 0 and, unless given, no callbacks.
// The platform k is separate from the one inside info, and its default is hidLower, so tests on
// another layout pass both.
int check(ZEF_UpdatePlan& plan, const PackagePtr& package, const Info& info,
          ZEF_Platform k = ZEF_Platform::hidLower, const ZEF_CheckOps& ops = {}) {
  return ZEF_Package_check(info, &plan, package.get(), ZEF_ApnRecord{}, k, 0, ops);
}

// Either pointer may be null; the answer is then the ordinary "nothing to write" code.
TEST(PackageCheck, NullPlanOrPackageHasNothingToWrite) {
  PackagePtr package = hidPackage({"RQ20"}).load();
  ZEF_UpdatePlan plan = fullPlan();
  EXPECT_EQ(ZEF_Package_check(Info{}, nullptr, package.get(), {}, ZEF_Platform::hidLower, 0), 32);
  EXPECT_EQ(ZEF_Package_check(Info{}, &plan, nullptr, {}, ZEF_Platform::hidLower, 0), 32);
}

TEST(PackageCheck, UnmatchedModelClearsProgramBootAndReset) {
  // Two profiles are needed here, because a HID package with a single profile accepts any model,
  // as the next test shows.
  PackagePtr package = hidPackage({"RQ20", "RQ21"}).load();
  ZEF_UpdatePlan plan = fullPlan();
  EXPECT_EQ(check(plan, package, device("RQ99", ZEF_Platform::hidUpper)), 32);
  EXPECT_FALSE(plan.writeProgram);
  EXPECT_FALSE(plan.writeBoot);
  EXPECT_FALSE(plan.resetSettings);
  EXPECT_EQ(plan.profile, nullptr);
  // Nothing was selected past the profile step.
  EXPECT_TRUE(plan.voice.empty());
  EXPECT_TRUE(plan.gps.empty());
}

// When the package holds a single HID profile, the model and the HID layout reported by the device
// do not matter. The device ZZZZ is accepted on both layouts, and the plan then carries the
// profile's identity, RQ20 on hidUpper, instead of the device's.
TEST(PackageCheck, OneProfileOfPlatform1MatchesEitherHidLayoutWithAnyModel) {
  PackagePtr package = hidPackage({"RQ20"}).load();
  for (ZEF_Platform platform : {ZEF_Platform::hidLower, ZEF_Platform::hidUpper}) {
    ZEF_UpdatePlan plan = fullPlan();
    EXPECT_EQ(check(plan, package, device("ZZZZ", platform), platform), 0)
        << int{ZEF_Platform_code(platform)};
    ASSERT_NE(plan.profile, nullptr);
    EXPECT_EQ(plan.deviceInfo.modelText(), "RQ20");
    EXPECT_EQ(plan.deviceInfo.platform(), ZEF_Platform::hidUpper);  // the profile's platform
  }
  // A disk device does not match a HID profile.
  ZEF_UpdatePlan plan = fullPlan();
  EXPECT_EQ(check(plan, package, device("RQ20", ZEF_Platform::disk), ZEF_Platform::disk), 32);
}

// Clearing writeProgram ends the check with 32 even though the device matches and the other write
// flags are still set; resetSettings is cleared along with it.
TEST(PackageCheck, WithoutWriteProgramThereIsNothingToWrite) {
  PackagePtr package = hidPackage({"RQ20"}).load();
  ZEF_UpdatePlan plan = fullPlan();
  plan.writeProgram = false;
  EXPECT_EQ(check(plan, package, device("RQ20", ZEF_Platform::hidUpper)), 32);
  EXPECT_FALSE(plan.resetSettings);
}

// Erasing follows from the profile's model or from its erase flag. RQ11, RQ13 and RQ16 are erased
// with the flag at 0, other models need a flag that is not 0, and the model comparison respects
// case, so "rq11" does not count.
TEST(PackageCheck, EraseRule) {
  struct Case {
    std::string_view model;
    std::uint32_t eraseFlag;
    bool erase;
  };
  for (const Case& c :
       {Case{"RQ11", 0, true}, Case{"RQ13", 0, true}, Case{"RQ16", 0, true}, Case{"RQ17", 0, false},
        Case{"RQ10", 0, false}, Case{"RQ17", 1, true}, Case{"rq11", 0, false}}) {
    // Starts without profiles so that the case's own is the single one, which lets the device
    // model "ANY" match it.
    PackageSpec recipe = hidPackage({});
    setWord(recipe.profile(c.model, ZEF_Platform::hidUpper), Entry::kEraseFlagAt, c.eraseFlag);
    PackagePtr package = recipe.load();
    ZEF_UpdatePlan plan = fullPlan();
    // The device's own "no stored information" default gives way to the profile.
    ASSERT_EQ(ZEF_Package_check(device("ANY", ZEF_Platform::hidUpper), &plan, package.get(), {},
                                ZEF_Platform::hidUpper, !c.erase),
              0);
    // The call passed the opposite of the expected value as its default, so this can hold only if
    // the profile's rule overwrote it.
    EXPECT_EQ(plan.eraseInfo, c.erase) << c.model;
  }
}

// The APN record, device information and erase default are put into the plan before a profile is
// looked for. RQ99 matches neither profile and the result is 32, yet the three values are there,
// and eraseInfo keeps the 1 passed in because no profile replaced it.
TEST(PackageCheck, RecordsAreCopiedAndTheEraseDefaultStandsWithoutAProfile) {
  PackagePtr package = hidPackage({"RQ20", "RQ21"}).load();
  ZEF_UpdatePlan plan = fullPlan();
  ZEF_ApnRecord apn;
  apn.bytes.fill(0x61);
  const Info info = device("RQ99", ZEF_Platform::hidLower);
  EXPECT_EQ(ZEF_Package_check(info, &plan, package.get(), apn, ZEF_Platform::hidLower, 1), 32);
  EXPECT_EQ(plan.apn, apn);
  EXPECT_EQ(plan.deviceInfo, info);
  EXPECT_TRUE(plan.eraseInfo);
}

TEST(PackageCheck, BootIsNeededForHidOnly) {
  PackageSpec recipe;
  // Clearing this word makes the plan take its voice from the plain voice section; the recipe has
  // no voice bank, which would otherwise count as missing voice data.
  setWord(recipe.profile("RQ20", ZEF_Platform::disk), Entry::kVoiceBankAt, 0);
  recipe.section(Section::voice, filler(100, 2));
  recipe.section(Section::gpsData2, gpsSection(pointsOfTypes({1}), true));
  PackagePtr noBoot = recipe.load();
  for (ZEF_Platform k : {ZEF_Platform::hidLower, ZEF_Platform::hidUpper}) {
    ZEF_UpdatePlan plan = fullPlan();
    plan.writeVoice = false;  // even with data missing elsewhere, 64 comes alone
    // The device information stays hidLower while the platform argument runs through both HID
    // layouts; the missing boot must be reported each time.
    EXPECT_EQ(check(plan, noBoot, device("RQ20", ZEF_Platform::hidLower), k), 64)
        << int{ZEF_Platform_code(k)};
  }
  ZEF_UpdatePlan plan = fullPlan();
  EXPECT_EQ(check(plan, noBoot, device("RQ20", ZEF_Platform::disk), ZEF_Platform::disk), 0);
  EXPECT_TRUE(plan.boot.empty());
  // Without write boot the plan's boot stays empty even when there is one.
  PackagePtr withBoot = hidPackage({"RQ20"}).load();
  ZEF_UpdatePlan noBootWanted = fullPlan();
  noBootWanted.writeBoot = false;
  EXPECT_EQ(
      check(noBootWanted, withBoot, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
      0);
  EXPECT_TRUE(noBootWanted.boot.empty());
  ZEF_UpdatePlan bootWanted = fullPlan();
  EXPECT_EQ(
      check(bootWanted, withBoot, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
      0);
  EXPECT_EQ(bootWanted.boot.size(), 256u);
  // Boot data is handed over as stored, still scrambled, so whoever writes the plan has to look at
  // this flag.
  EXPECT_TRUE(bootWanted.boot.scrambled());
}

// A dashcam update depends on its tool's window being open. While it is closed the check returns
// 512 before voice or gps are selected and before the layout callback is asked.
TEST(PackageCheck, DashcamWithoutItsToolStopsBeforeAnySelection) {
  PackageSpec recipe = hidPackage({});
  recipe.profile("CAM1", ZEF_Platform::dashcam);
  PackagePtr package = recipe.load();
  bool open = false;
  LayoutProbe probe;
  ZEF_CheckOps ops;
  // Captures open by reference, so setting it to true further down changes the answer without
  // building ops again.
  ops.toolWindowOpen = [&open] { return open; };
  // The dashcam callback takes fewer arguments than the probe's, so false and 0 fill the two
  // places it has no value for.
  ops.dashcamLayout = [&probe](ZEF_DeviceInfo& i, ZEF_UpdatePlan& p, std::uint32_t t) {
    return probe.layout()(i, p, false, 0, t);
  };
  ZEF_UpdatePlan plan = fullPlan();
  EXPECT_EQ(check(plan, package, device("CAM1", ZEF_Platform::dashcam), ZEF_Platform::dashcam, ops),
            512);
  EXPECT_TRUE(plan.voice.empty());
  EXPECT_TRUE(plan.gps.empty());
  EXPECT_EQ(probe.calls, 0);

  open = true;
  ZEF_UpdatePlan again = fullPlan();
  EXPECT_EQ(
      check(again, package, device("CAM1", ZEF_Platform::dashcam), ZEF_Platform::dashcam, ops), 0);
  EXPECT_FALSE(again.voice.empty());
  EXPECT_EQ(probe.calls, 1);
  // A missing tool-window test counts as an open window.
  ZEF_UpdatePlan noTest = fullPlan();
  EXPECT_EQ(check(noTest, package, device("CAM1", ZEF_Platform::dashcam), ZEF_Platform::dashcam),
            0);
}

// Missing data is collected over all selections instead of stopping at the first: voice 2, gps 4
// and display 8 give 14 here. The profile wants display 3, and the package has just display 1.
TEST(PackageCheck, MissingDataBitsCombine) {
  PackageSpec recipe;
  ProgramEntrySpec& e = recipe.profile("RQ20", ZEF_Platform::hidUpper);
  e.record[Entry::kDisplayKindAt] = 3;
  setWord(e, Entry::kVoiceBankAt, 0);
  recipe.section(Section::boot, filler(64, 1));
  recipe.section(Section::display1, filler(64, 1));  // another kind's display does not do
  PackagePtr package = recipe.load();
  LayoutProbe probe;
  ZEF_CheckOps ops;
  ops.hidLayout = probe.layout();

  ZEF_UpdatePlan plan = fullPlan();
  EXPECT_EQ(
      check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper, ops),
      2 | 4 | 8);
  EXPECT_EQ(probe.calls, 0);  // the layout is not asked while data is missing

  // With voice and gps no longer wanted, their absence stops counting and just the display's 8
  // remains.
  ZEF_UpdatePlan displayOnly = fullPlan();
  displayOnly.writeVoice = displayOnly.writeGps = false;
  EXPECT_EQ(check(displayOnly, package, device("RQ20", ZEF_Platform::hidUpper),
                  ZEF_Platform::hidUpper, ops),
            8);
}

// Section n is 10 * n bytes long, so the size in the plan proves which one was picked: kind 3 must
// give 30 bytes.
TEST(PackageCheck, DisplayKindsPickTheirSection) {
  for (std::uint8_t kind : {1, 2, 3, 4}) {
    PackageSpec recipe = hidPackage({});
    recipe.profile("RQ20", ZEF_Platform::hidUpper).record[Entry::kDisplayKindAt] = kind;
    recipe.section(Section::display1, filler(10, 1));
    recipe.section(Section::display2, filler(20, 2));
    recipe.section(Section::display3, filler(30, 3));
    recipe.section(Section::display4, filler(40, 4));
    PackagePtr package = recipe.load();
    ZEF_UpdatePlan plan = fullPlan();
    ASSERT_EQ(check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
              0)
        << int(kind);
    EXPECT_EQ(plan.display.size(), 10u * kind);
    // Displays 1 and 3 are stored scrambled, 2 and 4 are plain; the flag has to follow the section
    // chosen.
    EXPECT_EQ(plan.display.scrambled(), kind == 1 || kind == 3);
    EXPECT_EQ(plan.deviceInfo.byte(Info::kDisplayKindAt), kind);
  }
  // A kind beyond 4 has no section: missing display.
  PackageSpec recipe = hidPackage({});
  recipe.profile("RQ20", ZEF_Platform::hidUpper).record[Entry::kDisplayKindAt] = 5;
  recipe.section(Section::display1, filler(10, 1));
  PackagePtr package = recipe.load();
  ZEF_UpdatePlan plan = fullPlan();
  EXPECT_EQ(check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
            8);
}

// The matched profile overwrites much of the device information. Profile words become single 0 or
// 1 bytes there, so the values 5, 2 and 9 are used to show that anything other than 0 turns into 1
// and is not copied as it is.
TEST(PackageCheck, ProfileIsWrittenIntoTheDeviceInformation) {
  PackageSpec recipe = hidPackage({});
  ProgramEntrySpec& e = recipe.profile("RQ21", ZEF_Platform::hidLower);
  setWord(e, Entry::kAltVoiceAt, 5);
  setWord(e, Entry::kDeviceWordAt, 0xCAFEF00D);
  setWord(e, Entry::kVoiceCAt, 2);
  setWord(e, Entry::kFlatGpsAt, 1);
  setWord(e, Entry::kGpsFormat2At, 0);
  setWord(e, Entry::kVoiceBankAt, 0);
  setWord(e, Entry::kWriteOptionAt, 0);
  setWord(e, Entry::kApnRecordAt, 9);
  e.record[Entry::kDisplayKindAt] = 0;
  setWord(e, Entry::kServerSizeAt, 0x1234);
  setWord(e, Entry::kTrackSizeAt, 0x5678);
  recipe.section(Section::tarnloCopy, filler(50, 6));
  recipe.section(Section::voiceCAlt, filler(70, 7));
  recipe.section(Section::gpsDataFlat, filler(80, 8));
  PackagePtr package = recipe.load();

  Info info = device("XXXX", ZEF_Platform::hidUpper);
  // Fills fields that the check is expected to clear with a value that is not 0, so that the zeros
  // found later must have been written by it.
  for (std::size_t at : {Info::kByte12At, Info::kByte17At, Info::kByte20At}) info.setByte(at, 0xEE);
  info.setWord(Info::kWord0At, 0xEEEEEEEE);
  info.setWord(Info::kWord13At, 0xEEEEEEEE);
  LayoutProbe probe;
  ZEF_CheckOps ops;
  ops.hidLayout = probe.layout();
  ZEF_UpdatePlan plan = fullPlan();
  ASSERT_EQ(check(plan, package, info, ZEF_Platform::hidUpper, ops), 0);

  const Info& out = plan.deviceInfo;
  EXPECT_EQ(out.platform(), ZEF_Platform::hidLower);
  EXPECT_EQ(out.byte(Info::kAltVoiceAt), 1);
  EXPECT_EQ(out.byte(Info::kVoiceCAt), 1);
  EXPECT_EQ(out.byte(Info::kFlatGpsAt), 1);
  EXPECT_EQ(out.byte(Info::kGpsFormat2At), 0);
  EXPECT_EQ(out.byte(Info::kVoiceBankAt), 0);
  EXPECT_EQ(out.byte(Info::kWriteOptionAt), 0);
  EXPECT_EQ(out.byte(Info::kSoundKind3At), 0);
  EXPECT_EQ(out.byte(Info::kKeepsApnAt), 1);
  EXPECT_EQ(out.byte(Info::kNoVoiceAt), 0);
  EXPECT_EQ(out.modelText(), "RQ21");
  // Unlike the flags, this word is carried over whole.
  EXPECT_EQ(out.word(Info::kModelWordAt), 0xCAFEF00Du);
  EXPECT_EQ(out.word(Info::kWord0At), 0u);
  EXPECT_EQ(out.word(Info::kWord13At), 0u);
  for (std::size_t at : {Info::kByte12At, Info::kByte17At, Info::kByte20At})
    EXPECT_EQ(out.byte(at), 0);
  EXPECT_EQ(out.byte(Info::kHasTarnloCopyAt), 1);
  EXPECT_EQ(out.word(Info::kMarkerAt), kZEF_RecordMarker);  // the rest is the device's

  // Voice C (alternative), flat gps data as stored, the Tarnlo copy of HID.
  EXPECT_EQ(plan.voice.size(), 70u);
  EXPECT_EQ(plan.gps.size(), 80u);
  EXPECT_TRUE(plan.gps.scrambled());
  EXPECT_FALSE(plan.gps.rebuilt());
  EXPECT_EQ(plan.tarnloCopy.size(), 50u);
  EXPECT_EQ(plan.program.size(), 600u);
  EXPECT_TRUE(plan.program.scrambled());
  EXPECT_TRUE(plan.programImageRead);

  EXPECT_EQ(probe.calls, 1);
  EXPECT_TRUE(probe.relayout);
  // The layout callback gets its two sizes from the profile entry, not from the device.
  EXPECT_EQ(probe.serverSize, 0x1234u);
  EXPECT_EQ(probe.trackSize, 0x5678u);
}

// The matched platform decides which layout callback runs, and whatever that callback returns
// becomes the result of the check: both probes answer 1, and 1 comes back.
TEST(PackageCheck, LayoutByPlatformAndItsResult) {
  for (ZEF_Platform platform :
       {ZEF_Platform::hidLower, ZEF_Platform::hidUpper, ZEF_Platform::disk}) {
    const bool hidKind = platform != ZEF_Platform::disk;
    PackagePtr package = hidPackage({"RQ20"}, platform).load();
    // Two separate probes, so that a call to the wrong callback shows up as well as a missing call
    // to the right one.
    LayoutProbe hid, disk;
    hid.answer = disk.answer = 1;
    ZEF_CheckOps ops;
    ops.hidLayout = hid.layout();
    ops.diskLayout = disk.layout();
    ZEF_UpdatePlan plan = fullPlan();
    EXPECT_EQ(check(plan, package, device("RQ20", platform), platform, ops), 1);
    EXPECT_EQ(hid.calls, hidKind ? 1 : 0);
    EXPECT_EQ(disk.calls, hidKind ? 0 : 1);
    // Voice is written: the regions in front of the radar mute data move.
    EXPECT_TRUE(hidKind ? hid.relayout : disk.relayout);
  }
  // A gps-only update keeps the device's regions.
  PackagePtr package = hidPackage({"RQ20"}).load();
  LayoutProbe probe;
  ZEF_CheckOps ops;
  ops.hidLayout = probe.layout();
  ZEF_UpdatePlan onlyGps = fullPlan();
  // Voice, radar mute and the other data that could move regions are switched off, leaving gps as
  // the selected data; the probe must then be told to keep the existing layout.
  onlyGps.writeBoot = onlyGps.writeVoice = onlyGps.writeRadarMute = false;
  onlyGps.writeTarnloCopy = onlyGps.writeDisplay = false;
  EXPECT_EQ(
      check(onlyGps, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper, ops),
      0);
  EXPECT_FALSE(probe.relayout);
  EXPECT_TRUE(onlyGps.voice.empty());
  EXPECT_TRUE(onlyGps.radarMute.empty());
  EXPECT_FALSE(onlyGps.gps.empty());
}

// HID takes tarnloCopy (50 bytes) and disk takes tarnloCopy2 (70 bytes). A dashcam takes neither,
// and the result is still 0, so an unused copy is not reported as missing.
TEST(PackageCheck, TarnloCopyByPlatform) {
  struct Case {
    ZEF_Platform platform;
    std::size_t size;
  };
  for (const Case& c : {Case{ZEF_Platform::hidUpper, 50}, Case{ZEF_Platform::disk, 70},
                        Case{ZEF_Platform::dashcam, 0}}) {
    PackagePtr package = [&] {
      PackageSpec recipe = hidPackage({"RQ20"}, c.platform);
      recipe.section(Section::tarnloCopy, filler(50, 1));
      recipe.section(Section::tarnloCopy2, filler(70, 2));
      return recipe.load();
    }();
    ZEF_UpdatePlan plan = fullPlan();
    EXPECT_EQ(check(plan, package, device("RQ20", c.platform), c.platform), 0);
    EXPECT_EQ(plan.tarnloCopy.size(), c.size) << int{ZEF_Platform_code(c.platform)};
  }
}

// The profile's byte decides this, not the package: with 0 there, the radar mute section is
// present and wanted but left out, and the check still succeeds.
TEST(PackageCheck, RadarMuteOnlyForModelsThatTakeIt) {
  PackageSpec recipe = hidPackage({});
  recipe.profile("RQ20", ZEF_Platform::hidUpper).record[Entry::kRadarMuteAt] = 0;
  PackagePtr without = recipe.load();
  ZEF_UpdatePlan plan = fullPlan();
  EXPECT_EQ(check(plan, without, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
            0);
  EXPECT_TRUE(plan.radarMute.empty());
  PackagePtr with = hidPackage({"RQ20"}).load();
  ZEF_UpdatePlan other = fullPlan();
  EXPECT_EQ(check(other, with, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper), 0);
  EXPECT_EQ(other.radarMute.size(), 40u);
}

// For a model without voice, the skipped voice does not count as missing data. The check also
// clears writeClientBlock in the plan, although the caller had set it.
TEST(PackageCheck, NoVoiceModelTakesNoVoiceAndNoClientBlock) {
  PackageSpec recipe = hidPackage({});
  setWord(recipe.profile("RQ20", ZEF_Platform::hidUpper), Entry::kNoVoiceAt, 1);
  PackagePtr package = recipe.load();
  LayoutProbe probe;
  ZEF_CheckOps ops;
  ops.hidLayout = probe.layout();
  ZEF_UpdatePlan plan = fullPlan();
  plan.writeClientBlock = true;
  // Switched off so that neither can account for a new layout; with the voice dropped too, the
  // probe must see relayout false.
  plan.writeTarnloCopy = plan.writeDisplay = false;
  EXPECT_EQ(
      check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper, ops), 0);
  EXPECT_TRUE(plan.voice.empty());
  EXPECT_FALSE(plan.writeClientBlock);
  EXPECT_FALSE(probe.relayout);
}

TEST(PackageCheck, EverythingKeptMeansNothingIsRebuilt) {
  PackagePtr package = hidPackage({"RQ20"}).load();  // default filters: all 0xFF
  ZEF_UpdatePlan plan = fullPlan();
  ASSERT_EQ(check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
            0);
  EXPECT_FALSE(plan.voice.rebuilt());
  // Equal addresses show that nothing was copied: an unfiltered section borrows the package's
  // bytes, which is why the package must stay alive as long as the plan is read.
  EXPECT_EQ(plan.voice.data(), package->voiceBank.data.data());  // points into the package
  EXPECT_FALSE(plan.gps.rebuilt());
  EXPECT_EQ(plan.gps.data(), package->gpsData2.data.data());
  EXPECT_EQ(plan.gps.scrambled(), package->gpsData2.storedScrambled);
}

// A type filter that excludes something forces new gps data to be built. The result belongs to the
// plan and is plain, whereas borrowed data keeps the scrambling it was stored with.
TEST(PackageCheck, TypeFilterRebuildsTheWholeGpsData) {
  for (bool format2 : {true, false}) {
    PackageSpec recipe = hidPackage({});
    ProgramEntrySpec& e = recipe.profile("RQ20", ZEF_Platform::hidUpper);
    setWord(e, Entry::kGpsFormat2At, format2 ? 1 : 0);
    // Filters start as all 0xFF, which keeps everything, so the field is cleared before single
    // bits are set.
    fillField(e, Entry::kTypeFilterAt, Entry::kTypeFilterSize, 0);
    // A type's number is its bit position, counted from the lowest bit: 0x0A is 1010 in binary,
    // bits 1 and 3, so type 2 of the stored 1, 2, 3 drops out.
    e.record[Entry::kTypeFilterAt] = 0x0A;  // types 1 and 3
    PackagePtr package = recipe.load();
    ZEF_UpdatePlan plan = fullPlan();
    ASSERT_EQ(check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
              0)
        << format2;
    EXPECT_TRUE(plan.gps.rebuilt());
    EXPECT_FALSE(plan.gps.scrambled());
    EXPECT_EQ(outputTypes(plan.gps.bytes(), format2), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(outputStamp(plan.gps.bytes(), format2), 1600000000u);
    // The voice bank went through the voice filter too (ids 1..127 share the bitmap).
    EXPECT_TRUE(plan.voice.rebuilt());
    EXPECT_EQ(bankIds(plan.voice.bytes()), (std::vector<std::uint16_t>{1, 3}));
  }
}

// Region choice and type filter work together: the marked regions supply the points, and the
// filter then removes types. Region 0 holds types 1, 2 and 3, the filter 0x06 allows 1 and 2, and
// those two remain.
TEST(PackageCheck, RegionChoiceRebuildsOnlyTheChosenRegions) {
  PackageSpec recipe = hidPackage({});
  ProgramEntrySpec& e = recipe.profile("RQ20", ZEF_Platform::hidUpper);
  setWord(e, Entry::kGpsFormat2At, 0);
  fillField(e, Entry::kTypeFilterAt, Entry::kTypeFilterSize, 0);
  e.record[Entry::kTypeFilterAt] = 0x06;  // types 1 and 2
  recipe.section(Section::regionGps, regionSection({{0, pointsOfTypes({1, 2, 3})},
                                                    {5, pointsOfTypes({1, 1})},
                                                    {27, pointsOfTypes({2}, 200000)}},
                                                   false));
  PackagePtr package = recipe.load();

  ZEF_UpdatePlan plan = fullPlan();
  plan.regionsChosen = true;
  plan.regionMarks[0] = 1;
  ASSERT_EQ(check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
            0);
  EXPECT_TRUE(plan.gps.rebuilt());
  EXPECT_EQ(outputTypes(plan.gps.bytes(), false), (std::vector<std::uint32_t>{1, 2}));
  // Differs from the 1600000000 of the whole gps data, which shows that the stamp comes from the
  // region section.
  EXPECT_EQ(outputStamp(plan.gps.bytes(), false), 1650000000u);

  // The province choice changes; the repeat releases the rebuild first.
  ZEF_UpdatePlan_release(&plan);
  EXPECT_TRUE(plan.gps.empty());
  EXPECT_FALSE(plan.gps.rebuilt());
  EXPECT_TRUE(plan.voice.empty());       // the filtered voice bank went too
  EXPECT_FALSE(plan.radarMute.empty());  // borrowed from the package: untouched
  EXPECT_FALSE(plan.program.empty());
  plan.regionMarks[0] = 0;
  plan.regionMarks[5] = 1;
  plan.regionMarks[27] = 1;
  ASSERT_EQ(check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
            0);
  // Region 5 gives two points of type 1 and region 27 one of type 2; equal types are not merged
  // into one.
  EXPECT_EQ(outputTypes(plan.gps.bytes(), false), (std::vector<std::uint32_t>{1, 1, 2}));

  // Marked regions the package has no entry for: nothing to write.
  ZEF_UpdatePlan_release(&plan);
  plan.regionMarks.fill(0);
  // Region 33 has no entry, and the check answers 4 for missing gps data instead of falling back
  // to the whole gps section.
  plan.regionMarks[33] = 1;
  EXPECT_EQ(check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
            4);
}

TEST(PackageCheck, RegionChoiceInFormat2) {
  PackageSpec recipe = hidPackage({"RQ20"});
  recipe.section(Section::regionGps2,
                 regionSection({{3, pointsOfTypes({4, 5})}, {4, pointsOfTypes({6})}}, true));
  PackagePtr package = recipe.load();
  ZEF_UpdatePlan plan = fullPlan();
  plan.regionsChosen = true;
  plan.regionMarks[4] = 1;
  plan.regionMarks[3] = 1;
  ASSERT_EQ(check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
            0);
  EXPECT_TRUE(plan.gps.rebuilt());
  std::vector<std::uint32_t> types = outputTypes(plan.gps.bytes(), true);
  // Sorted before comparing, so the test does not depend on the order in which the points of the
  // two regions are merged.
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<std::uint32_t>{4, 5, 6}));
  // Format 2 with a version header.
  EXPECT_EQ(zef::bytes::le32(plan.gps.bytes(), 0), 1u);
}

// Countries are chosen by name, and a name the package lacks is passed over as long as another one
// matches. Points are ordered by coordinate and not by their place in the section: Italia starts
// at 100 and France at 500, giving 8, 9, 7 although France is stored first.
TEST(PackageCheck, CountryChoiceTakesTheNamedCountriesInOrder) {
  for (bool format2 : {true, false}) {
    PackageSpec recipe = hidPackage({});
    setWord(recipe.profile("RQ20", ZEF_Platform::hidUpper), Entry::kGpsFormat2At, format2 ? 1 : 0);
    recipe.section(format2 ? Section::countryGps2 : Section::countryGps,
                   countrySection({{"France", pointsOfTypes({7}, 500)},
                                   {"Italia", pointsOfTypes({8, 9}, 100)},
                                   {"Deutschland", pointsOfTypes({10}, 300)}},
                                  format2));
    PackagePtr package = recipe.load();
    ZEF_UpdatePlan plan = fullPlan();
    plan.countries = std::vector<std::string>{"Italia", "Nowhere", "France"};
    // A region choice does not count while countries are chosen.
    plan.regionsChosen = true;
    plan.regionMarks[0] = 1;
    ASSERT_EQ(check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
              0)
        << format2;
    EXPECT_TRUE(plan.gps.rebuilt());
    // Sorted by the second coordinate: Italia's points come first.
    EXPECT_EQ(outputTypes(plan.gps.bytes(), format2), (std::vector<std::uint32_t>{8, 9, 7}));

    ZEF_UpdatePlan_release(&plan);
    plan.countries = std::vector<std::string>{"france"};  // matched exactly, not ignoring case
    EXPECT_EQ(check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
              4);
    // An empty list still counts as a choice. It matches no country and gives 4; the whole gps
    // data is not used in its place.
    plan.countries = std::vector<std::string>{};
    EXPECT_EQ(check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
              4);
  }
}

// Covers a caller that skips the release between two checks. The second rebuild must replace the
// first, so region 1 alone yields type 2, with no type 1 left over from region 0.
TEST(PackageCheck, RepeatedCheckWithoutReleaseReplacesTheRebuild) {
  PackageSpec recipe = hidPackage({});
  // Format 2 is switched off so that the choice is served from regionGps, the section this recipe
  // adds, and not from regionGps2.
  setWord(recipe.profile("RQ20", ZEF_Platform::hidUpper), Entry::kGpsFormat2At, 0);
  recipe.section(Section::regionGps,
                 regionSection({{0, pointsOfTypes({1})}, {1, pointsOfTypes({2})}}, false));
  PackagePtr package = recipe.load();
  ZEF_UpdatePlan plan = fullPlan();
  plan.regionsChosen = true;
  plan.regionMarks[0] = 1;
  ASSERT_EQ(check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
            0);
  plan.regionMarks[0] = 0;
  plan.regionMarks[1] = 1;
  ASSERT_EQ(check(plan, package, device("RQ20", ZEF_Platform::hidUpper), ZEF_Platform::hidUpper),
            0);
  EXPECT_EQ(outputTypes(plan.gps.bytes(), false), (std::vector<std::uint32_t>{2}));
}

}  // namespace
