// Writing a plan to a dashcam: the resource files in plain form, the tool's
// path field and its click rounds, and the write's codes.
#include <gtest/gtest.h>

#include "ait_fixture.h"
#include "package/roll.h"

namespace {

using namespace aittest;

// The plain bytes come in by value and are scrambled in place, so the caller's copy stays as it
// was. Each call begins a new roll state, which makes one resource's stored form independent of
// what was scrambled before it.
Bytes scrambled(Bytes plain) {
  ZEF_RollState state = ZEF_Roll_beginScramble();
  ZEF_Roll_scramble(&state, plain);
  return plain;
}

// i * 13 modulo 256 repeats after 256 bytes, so without i >> 9 the 512-byte pieces would all be
// alike. With it, seed 1 gives 1 at offset 0 and 2 at offset 512, and a piece repeated or left out
// shows in a comparison.
Bytes pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 9));
  return b;
}

// Gives each test a prepared tool and a plan with all seven parts chosen, so a test only has to
// switch off or break what it is about.
class DashcamWrite : public Dashcam {
 protected:
  void SetUp() override {
    Dashcam::SetUp();
    machine = openMachine();
    ASSERT_EQ(ZEF_Ait_prepareTool(tool, machine.get()), 1);
    // Added after the preparation, so the room measured there does not include these 64 bytes.
    tmp.put("tool/CodeRes/base.bin", Bytes(64, 9));
    plan.writeDisplay = plan.writeVoice = plan.writeGps = true;
    plan.writeBoot = plan.writeProgram = plan.writeRadarMute = plan.writeTarnloCopy = true;
    plan.display.borrow(displayStored, true);  // kept scrambled, as a package does
    plan.voice.adopt(voicePlain);
    plan.gps.borrow(gpsStored, true);
    plan.boot.adopt(Bytes(100, 1));
    plan.program.adopt(Bytes(200, 1));
    plan.radarMute.adopt(Bytes(300, 1));
    // This size is the seventh part of the progress total, the 400 that closes the sums below.
    plan.deviceInfo.setWord(Info::kServerSizeAt, 400);
    // Preparing the tool already used up clock time; from here elapsed() shows the write alone.
    restartClock();
  }
  std::filesystem::path target() const { return drive / "SD_UpdateDV.bin"; }
  Bytes resource(const char* name) const { return testsupport::readFile(tool / "CodeRes" / name); }

  // Members are initialised in the order they are declared, so each plain form must stand before
  // the stored form made from it. The plan comes last and is therefore destroyed before the bytes
  // it borrows.
  const Bytes displayPlain = pattern(1300, 1);  // pieces of 512, 512 and 276
  const Bytes displayStored = scrambled(displayPlain);
  const Bytes voicePlain = pattern(2048, 2);
  const Bytes gpsPlain = pattern(5000, 3);
  const Bytes gpsStored = scrambled(gpsPlain);
  std::unique_ptr<ZEF_MachineAit> machine;
  ZEF_UpdatePlan plan;
};

TEST_F(DashcamWrite, ResourcesGoInPlainAndTheFirstClickThatWritesEndsTheRounds) {
  ASSERT_EQ(ZEF_Ait_write(machine.get(), plan), ZEF_AIT_WRITE_OK);
  EXPECT_EQ(resource("Photo.dat"), displayPlain);
  EXPECT_EQ(resource("Voice.dat"), voicePlain);
  EXPECT_EQ(resource("ComPort.dat"), gpsPlain);
  // The tool's image was built from them, at the path given in its form.
  EXPECT_EQ(testsupport::readFile(target()), FakeToolWindows::imageOf(tool / "CodeRes"));
  // The image is there after the first round, so the two seconds of that one round are all the
  // write takes.
  EXPECT_EQ(windows->count("click"), 1);
  EXPECT_EQ(elapsed(), 2000u);
  const auto& set = *std::find_if(windows->calls.begin(), windows->calls.end(),
                                  [](const auto& c) { return c.what == "settext"; });
  // The fake's control handles carry the control's id in their last four digits: 1039 is the path
  // field, 1038 the button.
  EXPECT_EQ(set.window % 10000, 1039u);
  EXPECT_EQ(set.text, u"TOOL:" + target().u16string());
  // The click being the last recorded call shows that the tool is asked nothing more once its
  // image exists.
  const auto& click = windows->calls.back();
  EXPECT_EQ(click.what, "click");
  EXPECT_EQ(click.id, 1038);
  EXPECT_EQ(click.window % 10000, 1038u);

  // Every byte of the plan counted, written or not; the finish says 100 %.
  EXPECT_EQ(sink.mode, ZEF_PROGRESS_PER_PACKAGE);
  // Adds up to 9348 bytes, of which only the first 8348 went into resource files.
  EXPECT_EQ(sink.total, 1300u + 2048 + 5000 + 100 + 200 + 300 + 400);
  EXPECT_EQ(sink.done, sink.total);
  EXPECT_EQ(sink.lastValue, 10000u);
}

TEST_F(DashcamWrite, ResourceFilesAdvanceTheSinkByWhatTheyWrite) {
  ZEF_Progress progress;
  ZEF_Progress_start(&progress, 100000);
  ASSERT_TRUE(ZEF_Ait_writeResource(tmp / "r.dat", displayStored, true, &progress));
  EXPECT_EQ(progress.done, 1300u);
  EXPECT_EQ(testsupport::readFile(tmp / "r.dat"), displayPlain);
  // An existing file is replaced whole, not overwritten in front.
  ASSERT_TRUE(ZEF_Ait_writeResource(tmp / "r.dat", Bytes(3, 7), false, &progress));
  EXPECT_EQ(testsupport::readFile(tmp / "r.dat"), Bytes(3, 7));
  EXPECT_EQ(progress.done, 1303u);
}

// The answer at a fourth click guards the upper limit: a loop with one round too many would return
// 0 there instead of -3.
TEST_F(DashcamWrite, ClickRoundsUntilTheToolAnswers) {
  struct Case {
    int answerClick;
    int result;
    int clicks;
    std::uint64_t ms;
  };
  for (const Case& c :
       {Case{1, 0, 1, 2000}, Case{2, 0, 2, 4000}, Case{3, 0, 3, 6000},
        // Never: exactly three clicks two seconds apart, then -3.
        Case{0, ZEF_AIT_WRITE_NO_OUTPUT, 3, 6000}, Case{4, ZEF_AIT_WRITE_NO_OUTPUT, 3, 6000}}) {
    SCOPED_TRACE(c.answerClick);
    // A new fake starts its click count at zero. Only the windows are exchanged in the copied
    // configuration, and the tool is prepared again before the clock restarts, so its start does
    // not add to ms.
    auto fresh = std::make_shared<FakeToolWindows>();
    fresh->answerClick = c.answerClick;
    ZEF_AitToolConfig config = ZEF_Ait_config();
    config.windows = fresh;
    ZEF_Ait_configure(config);
    ASSERT_EQ(ZEF_Ait_prepareTool(tool, machine.get()), 1);
    restartClock();
    EXPECT_EQ(ZEF_Ait_write(machine.get(), plan), c.result);
    EXPECT_EQ(fresh->count("click"), c.clicks);
    EXPECT_EQ(elapsed(), c.ms);
    // The order of the cases matters: the third leaves an image on the drive, and the fourth
    // expects it gone although its tool never answers.
    EXPECT_EQ(std::filesystem::exists(target()), c.result == 0);
  }
}

TEST_F(DashcamWrite, AnImageLeftFromBeforeIsDeletedAndDoesNotCount) {
  windows->answerClick = 0;
  tmp.put("drive/SD_UpdateDV.bin", "old image");
  EXPECT_EQ(ZEF_Ait_write(machine.get(), plan), ZEF_AIT_WRITE_NO_OUTPUT);
  EXPECT_FALSE(std::filesystem::exists(target()));
  // Had the old file been taken for the tool's answer, the rounds would have ended after the first
  // click with success.
  EXPECT_EQ(windows->count("click"), 3);
}

TEST_F(DashcamWrite, AToolWithoutItsControlsOrWindowGetsNoClick) {
  windows->hasControls = false;
  EXPECT_EQ(ZEF_Ait_write(machine.get(), plan), ZEF_AIT_WRITE_NO_OUTPUT);
  EXPECT_EQ(windows->count("click"), 0);
  EXPECT_EQ(windows->count("settext"), 0);
  // The resource files were written before; they stay.
  EXPECT_EQ(resource("ComPort.dat"), gpsPlain);

  // With the controls back, the closed window is the only reason left for the second failure. A
  // write does not start the tool again; that is left to the next preparation.
  windows->hasControls = true;
  windows->closeByUser(FakeToolWindows::kFirstWindow);
  EXPECT_EQ(ZEF_Ait_write(machine.get(), plan), ZEF_AIT_WRITE_NO_OUTPUT);
  EXPECT_EQ(windows->count("click"), 0);
}

TEST_F(DashcamWrite, EachResourceFileThatCannotBeWrittenHasItsCode) {
  struct Case {
    const char* blocked;  // made a folder, so the file cannot be created
    int result;
  };
  for (const Case& c : {Case{"Photo.dat", ZEF_AIT_WRITE_DISPLAY_FILE},
                        Case{"Voice.dat", ZEF_AIT_WRITE_VOICE_OR_GPS_FILE},
                        Case{"ComPort.dat", ZEF_AIT_WRITE_VOICE_OR_GPS_FILE}}) {
    // Clears the folder that blocked the case before, which would otherwise fail this write first
    // and hide the code being tested.
    std::filesystem::remove_all(tool / "CodeRes");
    std::filesystem::create_directories(tool / "CodeRes" / c.blocked);
    EXPECT_EQ(ZEF_Ait_write(machine.get(), plan), c.result) << c.blocked;
  }
  // A resource that cannot be written ends the write before the tool is touched.
  EXPECT_EQ(windows->count("click"), 0);
}

TEST_F(DashcamWrite, OnlyTheChosenDataIsWritten) {
  // "Only gps data": display and voice are left as the tool has them.
  tmp.put("tool/CodeRes/Photo.dat", "the tool's own");
  plan.writeDisplay = plan.writeVoice = false;
  ASSERT_EQ(ZEF_Ait_write(machine.get(), plan), ZEF_AIT_WRITE_OK);
  EXPECT_EQ(testsupport::slurp(tool / "CodeRes" / "Photo.dat"), "the tool's own");
  // The plan still carries voice data; the write flag alone decides, and the file is not even
  // created empty.
  EXPECT_FALSE(std::filesystem::exists(tool / "CodeRes" / "Voice.dat"));
  EXPECT_EQ(resource("ComPort.dat"), gpsPlain);
  // Parts not chosen leave the total too: 9348 less 1300 and 2048 gives 6000.
  EXPECT_EQ(sink.total, 5000u + 100 + 200 + 300 + 400);
}

}  // namespace
