// The real helper and the stand-in dashcam tool under Wine and Xvfb, through the Linux backend:
// launch, find by title, hide, the two controls, the output path, the click, the image, close;
// and the stand-in's test options (no window, the third click only, no output).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolwindow/wine_server.h"
#include "platform/toolwindow/wine_tool_windows.h"
#include "support/ait_standin.h"
#include "support/temp_dir.h"
#include "support/wine_session.h"
#include "zef_common/sha256.h"
#include "zef_common/str.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char16_t kTitle[] = u"AIT DownloadTool  4.2.4.3";

template <class Predicate>
bool within(std::chrono::milliseconds limit, Predicate predicate) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// What X says of the tool's window ("IsViewable", "IsUnMapped"), through xwininfo.
std::string mapState() {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(
      ::popen("xwininfo -name 'AIT DownloadTool  4.2.4.3' 2>/dev/null", "r"), ::pclose);
  if (!pipe) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  const std::size_t at = out.find("Map State: ");
  if (at == std::string::npos) return {};
  return out.substr(at + 11, out.find('\n', at) - at - 11);
}

class ToolWindowWine : public ::testing::Test {
 protected:
  void SetUp() override {
    session = testsupport::wineSession();
    if (!session.ready()) GTEST_SKIP() << "no Wine session (run through ctest -L wine)";
    ZEF_WineToolConfig config;
    config.helper = session.helper;
    config.prefix = session.prefix();
    windows = std::make_unique<ZEF_WineToolWindows>(config);
  }
  void TearDown() override {
    // Whatever a failed test left behind must not be found by the next one.
    if (windows) {
      for (ZEF_ToolWindow w : windows->findByTitle(kTitle)) windows->close(w);
      within(5s, [&] { return windows->findByTitle(kTitle).empty(); });
    }
  }

  fs::path startTool(const testsupport::StandinOptions& options) {
    const fs::path folder = tmp / "tool";
    testsupport::installStandin(session.standin, folder, options);
    EXPECT_FALSE(windows->needsFirstStart());
    EXPECT_TRUE(windows->launch(folder / "DownloadTool.exe", folder));
    return folder;
  }
  ZEF_ToolWindow findTool() {
    std::vector<ZEF_ToolWindow> found;
    within(20s, [&] {
      found = windows->findByTitle(kTitle);
      return !found.empty();
    });
    return found.size() == 1 ? found[0] : 0;
  }
  std::string standinLog() { return testsupport::slurp(tmp / "tool" / "standin.log"); }

  testsupport::WineSession session;
  testsupport::TempDir tmp;
  std::unique_ptr<ZEF_WineToolWindows> windows;
};

TEST_F(ToolWindowWine, DrivesTheStandInFromLaunchToClose) {
  const fs::path folder = tmp / "tool";
  std::vector<std::uint8_t> big(70000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  tmp.put("tool/CodeRes/Voice.dat", bytesOf(std::string("voice\n\0\r\nend", 12)));
  tmp.put("tool/CodeRes/ComPort.dat", big);
  tmp.put("tool/CodeRes/Photo.dat", bytesOf("photo"));
  tmp.put("tool/CodeRes/sub dir/Extra.bin", bytesOf(""));
  startTool({});
  const ZEF_ToolWindow tool = findTool();
  ASSERT_NE(tool, 0u) << standinLog();
  EXPECT_TRUE(windows->exists(tool));
  // Wine lists the window before the X server has mapped it; under load that shows.
  EXPECT_TRUE(within(5s, [] { return mapState() == "IsViewable"; })) << mapState();
  EXPECT_TRUE(windows->hide(tool));
  EXPECT_TRUE(within(5s, [] { return mapState() == "IsUnMapped"; })) << mapState();
  EXPECT_EQ(windows->findByTitle(u"DownloadTool  4.2").size(), 1u)
      << "a part of the title finds it";

  const ZEF_ToolWindow path = windows->child(tool, 1039);
  const ZEF_ToolWindow button = windows->child(tool, 1038);
  ASSERT_NE(path, 0u);
  ASSERT_NE(button, 0u);
  EXPECT_NE(path, button);
  EXPECT_EQ(windows->child(tool, 1040), 0u);

  const fs::path target = tmp / "drive root" / "SD_UpdateDV.bin";
  fs::create_directories(target.parent_path());
  const std::u16string shown = windows->toolPath(target);
  EXPECT_EQ(ZEF_Str_toNarrow(shown.substr(0, 3)), "Z:\\");
  ASSERT_TRUE(windows->setText(path, shown));
  ASSERT_TRUE(windows->postClick(button, 1038));
  ASSERT_TRUE(within(5s, [&] { return fs::exists(target); })) << standinLog();

  const auto image = testsupport::parseStandinImage(testsupport::readFile(target));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->click, 1);
  struct Expected {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Expected> expected = {
      {"ComPort.dat", big},
      {"Photo.dat", bytesOf("photo")},
      {"Voice.dat", bytesOf(std::string("voice\n\0\r\nend", 12))},
      {"sub dir\\Extra.bin", {}}};
  ASSERT_EQ(image->files.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(image->files[i].name, expected[i].name);
    EXPECT_EQ(image->files[i].size, expected[i].bytes.size());
    EXPECT_EQ(image->files[i].bytes, expected[i].bytes);
    EXPECT_EQ(image->files[i].sha256, ZEF_Sha256_hex(ZEF_Sha256_of(expected[i].bytes)));
  }
  EXPECT_EQ(standinLog(), "start\nclick 1\nwrote " + ZEF_Str_toNarrow(shown) + "\n");

  EXPECT_TRUE(windows->close(tool));
  EXPECT_TRUE(within(10s, [&] { return windows->findByTitle(kTitle).empty(); }));
  EXPECT_FALSE(windows->exists(tool));
  EXPECT_FALSE(windows->hide(tool));
  EXPECT_EQ(windows->child(tool, 1039), 0u);
  EXPECT_EQ(standinLog(), "start\nclick 1\nwrote " + ZEF_Str_toNarrow(shown) + "\nclose\n");
}

TEST_F(ToolWindowWine, AToolThatNeverShowsItsWindowIsNeverFound) {
  startTool({.window = false, .idleSeconds = 6});
  ASSERT_TRUE(within(20s, [&] { return standinLog() == "start without window\n"; }))
      << standinLog();
  for (int look = 0; look < 6; ++look) {
    EXPECT_TRUE(windows->findByTitle(kTitle).empty());
    std::this_thread::sleep_for(300ms);
  }
}

// The three click rounds of a write as the machine makes them, stopping once the output is
// there; the stand-in takes a click in milliseconds, so the rounds here are shorter than the
// machine's two seconds. Returns the clicks made.
int clickRounds(ZEF_WineToolWindows& windows, ZEF_ToolWindow button, const fs::path& target) {
  int clicks = 0;
  for (int round = 0; round < 3 && !fs::exists(target); ++round) {
    EXPECT_TRUE(windows.postClick(button, 1038));
    ++clicks;
    std::this_thread::sleep_for(400ms);
  }
  return clicks;
}

TEST_F(ToolWindowWine, TheStandInCanAnswerOnlyTheThirdClickOrNever) {
  struct Case {
    const char* name;
    testsupport::StandinOptions options;
    bool output;
  };
  const Case cases[] = {
      {"third click only", {.answerClick = 3}, true},
      {"never writes", {.write = false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tmp / "tool");
    tmp.put("tool/CodeRes/Photo.dat", bytesOf("photo"));
    startTool(c.options);
    const ZEF_ToolWindow tool = findTool();
    ASSERT_NE(tool, 0u) << standinLog();
    ASSERT_TRUE(windows->hide(tool));
    const fs::path target = tmp / "out" / "SD_UpdateDV.bin";
    fs::create_directories(target.parent_path());
    fs::remove(target);
    ASSERT_TRUE(windows->setText(windows->child(tool, 1039), windows->toolPath(target)));
    EXPECT_EQ(clickRounds(*windows, windows->child(tool, 1038), target), 3);
    ASSERT_TRUE(within(5s, [&] { return standinLog().find("click 3\n") != std::string::npos; }))
        << standinLog();
    // A click is done in milliseconds once logged: a second is ample to see nothing come.
    if (c.output) {
      within(5s, [&] { return fs::exists(target); });
    } else {
      std::this_thread::sleep_for(1s);
    }
    EXPECT_EQ(fs::exists(target), c.output) << standinLog();
    if (c.output) {
      const auto image = testsupport::parseStandinImage(testsupport::readFile(target));
      ASSERT_TRUE(image.has_value());
      EXPECT_EQ(image->click, 3);
    }
    EXPECT_EQ(standinLog().find("click 4"), std::string::npos);
    EXPECT_TRUE(windows->close(tool));
    EXPECT_TRUE(within(10s, [&] { return windows->findByTitle(kTitle).empty(); }));
  }
}

// The start-up look for leftover tool windows asks the prefix's server socket instead of
// starting Wine: a real wineserver in a scratch prefix is seen from its start to its end, and
// the program's prefix, with a tool running in it, is one where the look runs.
TEST_F(ToolWindowWine, TheServerOfAPrefixIsSeenWithoutStartingWine) {
  const fs::path prefix = tmp / "prefix";
  fs::create_directories(prefix);
  const auto wineserver = [&](const std::string& option) {
    const std::string command =
        "WINEPREFIX='" + prefix.string() + "' wineserver " + option + " </dev/null >/dev/null 2>&1";
    return std::system(command.c_str());
  };
  EXPECT_FALSE(ZEF_Wine_serverRunning(prefix));
  ASSERT_EQ(wineserver("-p"), 0);
  EXPECT_TRUE(within(10s, [&] { return ZEF_Wine_serverRunning(prefix); }));
  EXPECT_EQ(wineserver("-k"), 0);
  EXPECT_TRUE(within(10s, [&] { return !ZEF_Wine_serverRunning(prefix); }));

  startTool({});
  ASSERT_NE(findTool(), 0u);
  EXPECT_TRUE(windows->mayHaveOpenWindows());
}

}  // namespace
