// Preparing the dashcam tool (its room, its start and window), closing it,
// and the private folder it runs from.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "ait_fixture.h"
#include "machine/ait/ait_ini.h"
#include "machine/ait/ait_layout.h"
#include "support/platform.h"
#include "zef_common/path_text.h"

namespace {

using namespace aittest;

TEST_F(Dashcam, PrepareStartsTheToolOnceAndHidesItsWindow) {
  windows->looksBeforeWindow = 3;
  tmp.put("tool/CodeRes/a.bin", Bytes(1000, 1));
  auto machine = openMachine();
  restartClock();
  ASSERT_EQ(ZEF_Ait_prepareTool(tool, machine.get()), 1);
  // Four looks half a second apart, then half a second before the hide.
  EXPECT_EQ(elapsed(), 4u * 500 + 500);
  EXPECT_EQ(windows->count("find"), 4);
  EXPECT_EQ(windows->launchedProgram, tool / "DownloadTool.exe");
  ASSERT_EQ(windows->count("hide"), 1);
  EXPECT_EQ(windows->calls.back().what, "hide");
  EXPECT_EQ(windows->calls.back().window, FakeToolWindows::kFirstWindow);
  EXPECT_TRUE(ZEF_Ait_toolWindowOpen());
  EXPECT_EQ(ZEF_Ait_toolFolder(), tool);

  Info info = machine->info();
  EXPECT_EQ(info.capacity(), 0xE0000u);
  EXPECT_EQ(info.word(Info::kAreaBaseAt), 1000u);
  EXPECT_EQ(info.word(Info::kUsedEndAt), 1000u);

  // A second preparation only measures again.
  tmp.put("tool/CodeRes/b.bin", Bytes(24, 2));
  writeDiskInfo("[Part_0]\nSize=4096\n");
  restartClock();
  ASSERT_EQ(ZEF_Ait_prepareTool(tool, machine.get()), 1);
  EXPECT_EQ(windows->count("launch"), 1);
  EXPECT_EQ(elapsed(), 0u);
  info = machine->info();
  EXPECT_EQ(info.capacity(), 4096u * 512 - 0x20000);
  EXPECT_EQ(info.word(Info::kAreaBaseAt), 1024u);
}

// After the twenty looks, the failure says whether the system knows why:
// a window cannot show without a display.
TEST_F(Dashcam, AToolWhoseWindowNeverShowsFailsAfterTwentyLooks) {
  struct Case {
    const char* trouble;  // what the tool-window backend knows against a window
    ZEF_ToolFault fault;
  };
  for (const Case& c : {Case{"", ZEF_ToolFault::noWindow},
                        Case{"there is no display to show it on", ZEF_ToolFault::noDisplay}}) {
    SCOPED_TRACE(c.trouble);
    windows->looksBeforeWindow = -1;
    windows->windowTrouble = c.trouble;
    const int finds = windows->count("find");
    auto machine = openMachine();
    restartClock();
    ZEF_ToolFailure failure;
    EXPECT_EQ(ZEF_Ait_prepareTool(tool, machine.get(), &failure), 0);
    EXPECT_EQ(windows->count("find") - finds, 20);
    EXPECT_EQ(elapsed(), 20u * 500);
    EXPECT_EQ(windows->count("hide"), 0);
    EXPECT_FALSE(ZEF_Ait_toolWindowOpen());
    EXPECT_EQ(failure.fault, c.fault);
    EXPECT_EQ(failure.detail, c.trouble);
  }
}

TEST_F(Dashcam, AWindowTheUserClosedIsFoundAgain) {
  auto machine = openMachine();
  ASSERT_EQ(ZEF_Ait_prepareTool(tool, machine.get()), 1);
  windows->closeByUser(FakeToolWindows::kFirstWindow);
  // Kept for ever, the gone window would fail every later write with -3.
  ASSERT_EQ(ZEF_Ait_prepareTool(tool, machine.get()), 1);
  EXPECT_EQ(windows->count("launch"), 2);
  EXPECT_EQ(windows->openWindows(), std::vector<ZEF_ToolWindow>{FakeToolWindows::kFirstWindow + 1});
  EXPECT_TRUE(ZEF_Ait_toolWindowOpen());
}

// What is wrong with the tool's description is said, and nothing is started.
TEST_F(Dashcam, PrepareFailsBeforeStartingWhatCannotBeMeasured) {
  struct Case {
    const char* ini;  // null: no file; "FIFO": a FIFO in its place
    const char* why;
  };
  for (const Case& c :
       {Case{nullptr, "DiskInfo.ini is missing"},
        Case{"FIFO", "DiskInfo.ini is not a plain file: refused"},
        Case{"", "DiskInfo.ini is empty"},
        Case{"[Part_1]\nSize=1\n", "DiskInfo.ini has no [Part_0] section"},
        Case{"[Part_0]\nName=1\n", "DiskInfo.ini has no Size in its [Part_0] section"},
        Case{"[Part_0]\nSize=\n",
             "DiskInfo.ini gives no value for Size in its [Part_0] section"}}) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(tool / "DiskInfo.ini");
    if (c.ini != nullptr && std::string_view(c.ini) == "FIFO") {
#if defined(_WIN32)
      continue;  // the system has no FIFO to put there
#else
      ASSERT_EQ(::mkfifo((tool / "DiskInfo.ini").c_str(), 0644), 0);
#endif
    } else if (c.ini != nullptr) {
      writeDiskInfo(c.ini);
    }
    const auto room = ZEF_Ait_measureTool(tool);
    ASSERT_FALSE(room);
    EXPECT_EQ(room.error(), c.why);
    auto machine = openMachine();
    ZEF_ToolFailure failure;
    EXPECT_EQ(ZEF_Ait_prepareTool(tool, machine.get(), &failure), 0);
    EXPECT_EQ(failure.fault, ZEF_ToolFault::description);
    EXPECT_EQ(failure.detail, c.why);
  }
  EXPECT_EQ(windows->count("launch"), 0);
}

TEST_F(Dashcam, PrepareFailsWhenTheToolDoesNotStartOrNothingCanStartIt) {
  windows->launchWorks = false;
  auto machine = openMachine();
  EXPECT_EQ(ZEF_Ait_prepareTool(tool, machine.get()), 0);
  EXPECT_EQ(windows->count("launch"), 1);
  EXPECT_EQ(windows->count("find"), 0);

  ZEF_Ait_configure({});
  EXPECT_EQ(ZEF_Ait_prepareTool(tool, machine.get()), 0);
  EXPECT_FALSE(ZEF_Ait_toolWindowOpen());
}

TEST_F(Dashcam, ResourcesAlreadyInTheToolCountInFrontOfTheData) {
  // 3 MiB in files and a subfolder; folders add nothing.
  tmp.put("tool/CodeRes/font.bin", Bytes(2 * 1024 * 1024, 1));
  tmp.put("tool/CodeRes/ui/menu.bin", Bytes(1024 * 1024, 2));
  std::filesystem::create_directories(tool / "CodeRes" / "empty");
  writeDiskInfo("[Part_0]\nSize=0x4000\n");  // 8 MiB
  auto machine = openMachine();
  ASSERT_EQ(ZEF_Ait_prepareTool(tool, machine.get()), 1);
  constexpr std::uint32_t kResources = 3 * 1024 * 1024;
  constexpr std::uint32_t kCapacity = 0x4000 * 512 - 0x20000;
  ASSERT_EQ(machine->info().word(Info::kAreaBaseAt), kResources);

  // Voice, display, track and radar mute take 0x10000; gps data the rest.
  auto layout = [&](std::uint32_t gps) {
    ZEF_UpdatePlan plan;
    plan.voice.adopt(Bytes(0x4000, 1));
    plan.display.adopt(Bytes(0x4000, 1));
    plan.radarMute.adopt(Bytes(0x4000, 1));
    plan.gps.adopt(Bytes(gps, 1));
    Info info = machine->info();
    return ZEF_Ait_layout(info, plan, 0x4000);
  };
  const std::uint32_t room = kCapacity - kResources - 0x10000;
  EXPECT_EQ(layout(room), 0);
  EXPECT_EQ(layout(room + 1), 1);
}

TEST_F(Dashcam, ASizeBelowTheReservedAreaLeavesNoRoom) {
  writeDiskInfo("[Part_0]\nSize=255\n");
  auto machine = openMachine();
  ASSERT_EQ(ZEF_Ait_prepareTool(tool, machine.get()), 1);
  Info info = machine->info();
  EXPECT_EQ(info.capacity(), 0u);
  ZEF_UpdatePlan plan;
  plan.gps.adopt(Bytes(16, 1));
  EXPECT_EQ(ZEF_Ait_layout(info, plan, 0), 1);
  EXPECT_EQ(plan.gpsRoom, 0u);
}

TEST_F(Dashcam, TheToolsFilesAreFoundWhateverTheirCase) {
  std::filesystem::remove_all(tool);
  tmp.put("tool/diskinfo.INI", "[Part_0]\nSize=2048\n");
  tmp.put("tool/downloadtool.exe", "MZ");
  tmp.put("tool/CODERES/x.bin", Bytes(10, 1));
  auto machine = openMachine();
  ASSERT_EQ(ZEF_Ait_prepareTool(tool, machine.get()), 1);
  // (Windows's own names ignore case: the name asked for is that file already.)
  EXPECT_TRUE(std::filesystem::equivalent(windows->launchedProgram, tool / "downloadtool.exe"));
  EXPECT_EQ(machine->info().word(Info::kAreaBaseAt), 10u);
  EXPECT_TRUE(std::filesystem::equivalent(ZEF_Ait_entry(tool, "CodeRes"), tool / "CODERES"));
  if (!testsupport::kWindows) {
    EXPECT_EQ(ZEF_Ait_entry(tool, "CodeRes"), tool / "CODERES");
  }
  EXPECT_EQ(ZEF_Ait_entry(tool, "Missing.txt"), tool / "Missing.txt");
}

TEST_F(Dashcam, CloseAsksEveryToolWindowToClose) {
  windows->openLeftover();
  windows->openLeftover();
  EXPECT_EQ(ZEF_Ait_closeTool(), 2);
  EXPECT_EQ(windows->count("close"), 2);
  EXPECT_TRUE(windows->openWindows().empty());

  // The prepared tool's window goes too, and the next update starts it again.
  auto machine = openMachine();
  ASSERT_EQ(ZEF_Ait_prepareTool(tool, machine.get()), 1);
  EXPECT_EQ(ZEF_Ait_closeTool(), 1);
  EXPECT_FALSE(ZEF_Ait_toolWindowOpen());
}

TEST_F(Dashcam, CloseWithoutAToolEnvironmentLooksForNothing) {
  // Looking would make the environment (a new Wine prefix) just to find nothing.
  windows->firstStart = true;
  EXPECT_EQ(ZEF_Ait_closeTool(), 0);
  EXPECT_TRUE(windows->calls.empty());
}

TEST_F(Dashcam, LeftoversAreLookedForOnlyWhileTheToolEnvironmentRuns) {
  // A user who flashes only other devices has the environment made but not running: starting
  // it to look costs seconds at every start-up and finds nothing.
  windows->openLeftover();
  windows->environmentRuns = false;
  EXPECT_EQ(ZEF_Ait_closeLeftoverTool(), 0);
  EXPECT_TRUE(windows->calls.empty());

  windows->environmentRuns = true;
  EXPECT_EQ(ZEF_Ait_closeLeftoverTool(), 1);
  EXPECT_EQ(windows->count("close"), 1);
  EXPECT_TRUE(windows->openWindows().empty());

  windows->openLeftover();
  windows->firstStart = true;
  EXPECT_EQ(ZEF_Ait_closeLeftoverTool(), 0);
}

TEST_F(Dashcam, OnlyThePrivateCopyOfTheToolIsDeleted) {
  // A folder the tool was merely prepared in (a user's own) stays.
  auto machine = openMachine();
  ASSERT_EQ(ZEF_Ait_prepareTool(tool, machine.get()), 1);
  EXPECT_TRUE(ZEF_Ait_deleteToolFolder());
  EXPECT_TRUE(std::filesystem::exists(tool / "DownloadTool.exe"));

  const auto work = tmp / "work";
  tmp.put("work/CodeRes/Photo.dat", "x");
  ZEF_Ait_setPrivateFolder(work);
  EXPECT_TRUE(ZEF_Ait_deleteToolFolder());
  EXPECT_FALSE(std::filesystem::exists(work));
  EXPECT_TRUE(std::filesystem::exists(tool));
  EXPECT_TRUE(ZEF_Ait_deleteToolFolder());  // forgotten: nothing more to delete
}

}  // namespace
