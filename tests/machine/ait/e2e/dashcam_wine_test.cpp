// tarnlo-cli update on a dashcam under Wine and Xvfb: the stand-in tool
// installed in the user's tool folder, the real window helper, the
// program's own prefix (the session's), and the stand-in's image checked
// to the byte; a tool that never shows its window, and one that never
// writes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "dashcam_expected.h"
#include "dashcam_stack.h"
#include "machine/ait/ait_machine.h"
#include "machine/ait/ait_tool.h"
#include "machine/machine_manager.h"
#include "support/ait_standin.h"
#include "support/child_process.h"
#include "support/fake_tool_windows.h"
#include "support/update_harness.h"
#include "support/wine_session.h"
#include "zef_common/sha256.h"

namespace {

using namespace dashcamstack;
namespace fs = std::filesystem;

struct CliRun {
  testsupport::ChildRun child;
  double seconds = 0;
  // The message box's text, after its caption.
  std::string message() const {
    const std::string line = lastLine();
    const std::size_t colon = line.find(": ");
    return colon == std::string::npos ? line : line.substr(colon + 2);
  }
  std::string lastLine() const {
    std::string out = child.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
  }
};

class DashcamWine : public testing::Test {
 protected:
  void SetUp() override {
    session = testsupport::wineSession();
    if (!session.ready()) GTEST_SKIP() << "no Wine session (run through ctest -L wine)";
    // The test's own data folder, whose Wine prefix is the session's: the
    // tool folder is the test's alone, the prefix is made only once.
    fs::create_directories(dataHome() / "tarnlo");
    fs::create_directory_symlink(session.prefix(), dataHome() / "tarnlo" / "wine");
    fs::create_directories(tmp / "tmp");
    makeDrive(drive());
    package = buildPackage(tmp, "");
  }

  fs::path dataHome() const { return tmp / "xdg"; }
  fs::path userTool() const { return dataHome() / "tarnlo" / "tools" / "dashcam"; }
  fs::path drive() const { return tmp / "drive"; }
  fs::path work() const { return tmp / "tmp" / "Sevrin"; }

  void installTool(const testsupport::StandinOptions& options) {
    writeBundleFolder(userTool(), {});
    testsupport::installStandin(session.standin, userTool(), options);
  }

  CliRun update(std::vector<std::string> unset = {}) {
    CliRun run;
    testsupport::ChildOptions options;
    options.env = {"XDG_DATA_HOME=" + dataHome().string(), "TMPDIR=" + (tmp / "tmp").string()};
    options.unset = std::move(unset);
    const auto start = std::chrono::steady_clock::now();
    run.child = testsupport::runChild(tmp.path(),
                                      {TARNLO_CLI_PATH, "update", "-v", "--device",
                                       "ait:" + drive().string(), "--package", package.string()},
                                      options);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("tarnlo-cli update took %.1f s\n", run.seconds);
    return run;
  }

  // What the job writes for this package.
  void planned(testsupport::Expected& e) { planWithScriptedTool(drive(), userTool(), package, e); }
  // A plan cut short leaves the scripted tool configured.
  void TearDown() override { ZEF_Ait_configure({}); }

  testsupport::WineSession session;
  TempDir tmp;
  fs::path package;
};

TEST_F(DashcamWine, UpdateWritesThePackagesDataThroughTheTool) {
  installTool({});
  testsupport::Expected e;
  planned(e);
  ASSERT_TRUE(e.plan.display.scrambled());

  const CliRun run = update();
  EXPECT_EQ(run.child.exitCode, 0) << run.child.err;
  EXPECT_EQ(run.message(), "Update Successfully!") << run.child.err;

  expectTheCardHoldsThePackage(drive(), e, run.child.err);
  // The tool ran from the program's copy, which is gone with the command;
  // the user's folder is as it was.
  EXPECT_FALSE(fs::exists(work()));
  EXPECT_FALSE(fs::exists(userTool() / "CodeRes" / "Photo.dat"));
  EXPECT_FALSE(fs::exists(userTool() / "standin.log"));
}

// A window that does not show up fails after the twenty looks, and the
// reason tells a tool that showed none from a session without a display.
TEST_F(DashcamWine, AToolThatShowsNoWindowFailsAfterTheTwentyLooks) {
  struct Case {
    const char* what;
    bool window;  // the stand-in makes its window
    std::vector<std::string> unset;
    const char* said;
  };
  const Case cases[] = {
      {"no window",
       false,
       {},
       "the dashcam's vendor tool started, but its window did not show up within 10 seconds "
       "(512)"},
      {"no display",
       true,
       {"DISPLAY", "WAYLAND_DISPLAY"},
       "the dashcam's vendor tool started, but its window cannot show: there is no display to "
       "show it on (DISPLAY is not set) (512)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    installTool({.window = c.window});
    const CliRun run = update(c.unset);
    EXPECT_EQ(run.child.exitCode, 1);
    EXPECT_EQ(run.message(), "Please choose the file to update!  512") << run.child.err;
    EXPECT_NE(run.child.err.find("the dashcam tool's window did not show up"), std::string::npos)
        << run.child.err;
    EXPECT_NE(run.child.err.find(c.said), std::string::npos) << run.child.err;
    // The job waited its 20 looks half a second apart, and not much longer.
    EXPECT_GE(run.seconds, 10.0);
    EXPECT_LT(run.seconds, 60.0);
    EXPECT_FALSE(fs::exists(drive() / "SD_UpdateDV.bin"));
  }
}

// A folder where the tool's image goes: the tool is never asked to write
// over it, and the reason says so.
TEST_F(DashcamWine, AFolderInTheImagesPlaceIsSaid) {
  installTool({});
  fs::create_directories(drive() / "SD_UpdateDV.bin" / "kept");
  const CliRun run = update();
  EXPECT_EQ(run.child.exitCode, 1);
  EXPECT_EQ(run.message(), "Update Failed!  -3") << run.child.err;
  EXPECT_NE(run.child.err.find("writing SD_UpdateDV.bin on the drive failed: a folder is in its "
                               "place"),
            std::string::npos)
      << run.child.err;
  EXPECT_NE(run.child.err.find("nothing was written to the device"), std::string::npos)
      << run.child.err;
  EXPECT_EQ(run.child.err.find("out of memory"), std::string::npos) << run.child.err;
  EXPECT_TRUE(fs::is_directory(drive() / "SD_UpdateDV.bin" / "kept"));
}

TEST_F(DashcamWine, AToolThatNeverWritesGivesMinus3) {
  installTool({.write = false});
  const CliRun run = update();
  EXPECT_EQ(run.child.exitCode, 1);
  EXPECT_EQ(run.message(), "Update Failed!  -3") << run.child.err;
  // Three rounds two seconds apart.
  EXPECT_GE(run.seconds, 6.0);
  EXPECT_FALSE(fs::exists(drive() / "SD_UpdateDV.bin"));
}

}  // namespace
