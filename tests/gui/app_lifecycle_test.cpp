// Start-up and the end of the run around the real window: the Jieli
// driver's re-check hook carried to the window thread while the flash
// waits, the dashcam tools closed at start-up and at closing, and closing,
// which deletes the tool folder the program unpacked and this run's own
// folder, and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

#include "machine/disk/jieli_driver.h"
#include "machine/machine_manager.h"
#include "support/gui_app.h"
#include "zef_common/path.h"

namespace {

using guitest::GuiApp;
using guitest::GuiOptions;
using guitest::waitFor;

// A flash with no verified tool ends at once and asks the window for a
// re-check; the flash's thread waits until the window thread has handled
// it. The re-check finds the drive gone and marks the machine so, without
// a refresh.
TEST(AppLifecycle, TheJieliRecheckRunsOnTheWindowThreadWhileTheFlashWaits) {
  GuiApp gui;
  std::shared_ptr<ZEF_SimDiskDevice> drive = gui.addDisk("jieli");
  ASSERT_TRUE(gui.start());
  ASSERT_EQ(ZEF_Machine_isConnected(gui.devices()), 1);
  const QString title = gui.title();
  drive->eject();

  const std::vector<std::uint8_t> bundle = {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0};
  auto flash = std::async(std::launch::async, [&bundle, &gui] {
    const int result = ZEF_Jieli_flash(nullptr, bundle, nullptr, nullptr);
    return std::make_pair(result, ZEF_Machine_isConnected(gui.devices()));
  });
  ASSERT_TRUE(waitFor(
      [&] { return flash.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
  const auto [result, connectedAfter] = flash.get();
  EXPECT_EQ(result, ZEF_JIELI_TOOL_MISSING);
  EXPECT_EQ(connectedAfter, 0);   // closed before the flash went on
  EXPECT_EQ(gui.title(), title);  // the re-check does not refresh
}

TEST(AppLifecycle, DashcamToolsAreClosedAtStartUpAndAtClosing) {
  int atStart = 0;
  int atClose = 0;
  GuiOptions options;
  options.closeDashcamTools = [&atStart] { ++atStart; };
  options.closeDashcam = [&atClose] { ++atClose; };
  GuiApp gui(options);
  ASSERT_TRUE(gui.start());
  EXPECT_EQ(atStart, 1);
  EXPECT_EQ(atClose, 0);
  EXPECT_TRUE(gui.view()->close());
  EXPECT_EQ(atStart, 1);
  EXPECT_EQ(atClose, 1);
}

// Closing deletes the folder the Update job unpacked a tool bundle into, and
// never the temporary folder it lies in, nor a folder reached through a link.
TEST(AppLifecycle, ClosingDeletesOnlyTheUnpackedToolFolder) {
  struct Case {
    const char* what;
    bool link;        // the recorded folder is a link to another folder
    bool tempItself;  // the recorded folder is the temporary folder
    bool deleted;
  };
  const Case cases[] = {
      {"the unpacked folder", false, false, true},
      {"a link to a folder", true, false, false},
      {"the temporary folder itself", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuiApp gui;
    ASSERT_TRUE(gui.start());
    const std::filesystem::path temp = gui.folder() / "tmp";
    const std::filesystem::path elsewhere = gui.folder() / "elsewhere";
    std::filesystem::create_directories(temp / "Sevrin" / "CodeRes");
    std::filesystem::create_directories(elsewhere);
    gui.folder().put("tmp/Sevrin/CodeRes/tool.bin", "tool");
    gui.folder().put("tmp/other.txt", "someone else's");
    gui.folder().put("elsewhere/keep.txt", "keep");
    std::filesystem::path recorded = temp / "Sevrin";
    if (c.link) {
      recorded = temp / "linked";
      std::filesystem::create_directory_symlink(elsewhere, recorded);
    }
    if (c.tempItself) recorded = temp;
    gui.app().state().setUnpackedToolFolder(recorded);

    EXPECT_TRUE(gui.view()->close());
    EXPECT_EQ(std::filesystem::exists(recorded), !c.deleted);
    EXPECT_TRUE(std::filesystem::exists(temp / "other.txt"));
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "keep.txt"));
  }
}

// This run's own folder (downloads, staged copies, unpacked tools) goes with
// the window; what the runs share in the temporary folder stays.
TEST(AppLifecycle, ClosingRemovesThisRunsOwnFolder) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  const std::filesystem::path run = ZEF_Path_run();
  ASSERT_EQ(run.parent_path(), gui.folder() / "tmp");
  std::filesystem::create_directories(run / "kpx");
  std::ofstream(run / "kpx" / "tmp.kpx") << "this run's package";
  gui.folder().put("tmp/kpx/privince_bg.png", "shared");
  EXPECT_TRUE(gui.view()->close());
  EXPECT_FALSE(std::filesystem::exists(run));
  EXPECT_TRUE(std::filesystem::exists(gui.folder() / "tmp" / "kpx" / "privince_bg.png"));
}

}  // namespace
