// The Linux backend's side of the helper, against scripted helpers run as real processes through
// a shell launcher: what it asks, what it makes of the answers, and that a helper which hangs,
// dies or talks nonsense costs a failed call and a fresh start, never a hang.

#include "platform/toolwindow/wine_tool_windows.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/env_override.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::EnvOverride;

namespace {

// Answers like the real helper and notes its starts, its requests and its environment.
constexpr const char* kGoodHelper = R"sh(here=$(dirname "$0")
echo "$$" >> "$here/starts"
echo "$WINEPREFIX|$WINEDEBUG|$WINEDLLOVERRIDES|$(pwd)" > "$here/env"
echo "ready tarnlo-toolwin 1"
while IFS= read -r line; do
  printf '%s\n' "$line" >> "$here/requests"
  case "$line" in
    "find AIT%0020DownloadTool%0020%00204.2.4.3") echo "ok 7 9" ;;
    "find "*) echo "ok" ;;
    "child 7 1039") echo "ok 11" ;;
    "child "*) echo "ok 0" ;;
    "exists 7"|"hide 7"|"settext 11 "*|"click 12 1038"|"close 7") echo "ok 1" ;;
    quit) echo ok; exit 0 ;;
    *) echo "ok 0" ;;
  esac
done
)sh";

// A line counts once its newline is there; text after the last newline is dropped, so "a\nb" gives
// just "a". An empty line is kept as an empty string.
std::vector<std::string> lines(const fs::path& file) {
  std::vector<std::string> out;
  std::string text = testsupport::slurp(file), line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  return out;
}

// The helper is a shell script run by /bin/sh as the launcher, so no Wine is needed. Its starts,
// requests and env files in the helper folder are what the tests read back. The three variables
// are overridden first, because values from the developer's shell would otherwise reach the helper
// or choose another one.
class WineToolWindowsTest : public ::testing::Test {
 protected:
  WineToolWindowsTest()
      : debug_("WINEDEBUG", std::nullopt),
        overrides_("WINEDLLOVERRIDES", std::nullopt),
        named_("TARNLO_TOOLWIN", std::nullopt) {}

  // The helper script: `firstStart` (which ends with an exit or an exec) on its first start,
  // the good helper on every later one; the good helper alone when it is empty.
  fs::path helper(const std::string& firstStart = "") {
    std::string script = kGoodHelper;
    if (!firstStart.empty()) {
      // A missing or empty starts file means this is the first start. The process id is noted
      // before the failing part runs, so even a helper that exits at once is counted. An exec
      // keeps that id, so it still names the process when the shell has become sleep.
      script =
          "here=$(dirname \"$0\")\nif [ ! -s \"$here/starts\" ]; then\necho \"$$\" >> "
          "\"$here/starts\"\n" +
          firstStart + "\nfi\n" + script;
    }
    return tmp.put("helper/tarnlo-toolwin.exe", script);
  }
  fs::path goodHelper() { return helper(); }

  // Nothing is created here: the prefix stays unmade unless a test calls makePrefix() first. That
  // choice decides between a first start and a plain one.
  ZEF_WineToolConfig config(const fs::path& helperPath) {
    ZEF_WineToolConfig c;
    c.helper = helperPath;
    c.launcher = "/bin/sh";
    c.prefix = tmp / "data" / "tarnlo" / "wine";
    c.firstStartLimit = 3000ms;
    c.startLimit = 3000ms;
    c.answerLimit = 3000ms;
    return c;
  }
  // The timestamp file alone makes the prefix count as ready.
  void makePrefix() { tmp.put("data/tarnlo/wine/.update-timestamp", "1\n"); }
  int starts() { return static_cast<int>(lines(tmp / "helper" / "starts").size()); }

  EnvOverride debug_, overrides_, named_;
  testsupport::TempDir tmp;
};

TEST_F(WineToolWindowsTest, SpeaksTheProtocolToOneHelperForTheRun) {
  makePrefix();
  pid_t pid = 0;
  {
    ZEF_WineToolWindows windows(config(goodHelper()));
    EXPECT_FALSE(windows.needsFirstStart());
    // A blank inside an argument is sent as %0020, since plain blanks part the words of a request.
    // The two blanks in this title so become two escapes, and the answer "ok 7 9" becomes the list
    // 7, 9.
    EXPECT_EQ(windows.findByTitle(u"AIT DownloadTool  4.2.4.3"),
              (std::vector<ZEF_ToolWindow>{7, 9}));
    // The helper answers a bare "ok" here, which is a good answer with no windows in it.
    EXPECT_TRUE(windows.findByTitle(u"Other").empty());
    EXPECT_TRUE(windows.exists(7));
    EXPECT_FALSE(windows.exists(8));
    EXPECT_TRUE(windows.hide(7));
    EXPECT_EQ(windows.child(7, 1039), 11u);
    // "ok 0" stands for no such child and comes back as 0.
    EXPECT_EQ(windows.child(7, 1038), 0u);
    EXPECT_TRUE(windows.setText(11, u"Z:\\a b\\SD_UpdateDV.bin"));
    EXPECT_TRUE(windows.postClick(12, 1038));
    EXPECT_FALSE(windows.postClick(12, 1037));
    EXPECT_TRUE(windows.close(7));
    // No window, no question.
    EXPECT_FALSE(windows.exists(0));
    EXPECT_FALSE(windows.hide(0));
    EXPECT_EQ(windows.child(0, 1039), 0u);
    EXPECT_FALSE(windows.setText(0, u"x"));
    EXPECT_FALSE(windows.postClick(0, 1038));
    EXPECT_FALSE(windows.close(0));
    ASSERT_EQ(starts(), 1);
    // The id is read while the helper still runs and is used after the block, once the destructor
    // has ended it.
    pid = std::stoi(lines(tmp / "helper" / "starts")[0]);
  }
  // The list must match exactly, so a question asked about window 0 would show up as an extra
  // line. The closing "quit" comes from the destructor at the end of the block.
  EXPECT_EQ(lines(tmp / "helper" / "requests"),
            (std::vector<std::string>{"find AIT%0020DownloadTool%0020%00204.2.4.3", "find Other",
                                      "exists 7", "exists 8", "hide 7", "child 7 1039",
                                      "child 7 1038", "settext 11 Z:\\a%0020b\\SD_UpdateDV.bin",
                                      "click 12 1038", "click 12 1037", "close 7", "quit"}));
  // The helper runs in its own folder, in the program's prefix, with Wine's debug output off.
  EXPECT_EQ(testsupport::slurp(tmp / "helper" / "env"),
            (tmp / "data/tarnlo/wine").string() + "|-all||" + (tmp / "helper").string() + "\n");
  // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
  // has waited for still exists, so this also checks that the helper was reaped.
  EXPECT_NE(::kill(pid, 0), 0) << "the helper was left running";
}

// makePrefix() is left out, so this start has to make the prefix. Empty overrides for mscoree and
// mshtml turn those two libraries off, which keeps Wine from offering to download Mono and Gecko.
// With a ready prefix the override field is empty.
TEST_F(WineToolWindowsTest, TheFirstStartMakesThePrefixWithoutWinesDownloadOffers) {
  testsupport::LogCapture log;
  ZEF_WineToolWindows windows(config(goodHelper()));
  EXPECT_TRUE(windows.needsFirstStart());
  EXPECT_EQ(windows.findByTitle(u"AIT DownloadTool  4.2.4.3").size(), 2u);
  // The scripted helper makes no folders, so the prefix's parent must have been made by the code
  // under test.
  EXPECT_TRUE(fs::is_directory(tmp / "data" / "tarnlo"));
  EXPECT_EQ(testsupport::slurp(tmp / "helper" / "env"), (tmp / "data/tarnlo/wine").string() +
                                                            "|-all|mscoree=;mshtml=|" +
                                                            (tmp / "helper").string() + "\n");
  bool told = false;
  for (const std::string& line : log.lines()) {
    told = told || line.find("the first start takes some seconds") != std::string::npos;
  }
  EXPECT_TRUE(told);
}

TEST_F(WineToolWindowsTest, AHelperThatFailsCostsTheCallAndIsStartedAfresh) {
  makePrefix();
  struct Case {
    const char* name;
    std::string body;  // before it behaves
  };
  // The first two never give the expected ready line, the third ends before it, and the fourth
  // ends after taking a request. The last one keeps its pipes open in silence, so there is no end
  // of file to notice and the answer limit has to end the wait.
  const Case cases[] = {
      {"never ready", "exec sleep 60\n"},
      {"ready with another text", "echo 'ready something 2'\nexec sleep 60\n"},
      {"dies at once", "exit 3\n"},
      {"dies at the first request", "echo 'ready tarnlo-toolwin 1'\nread line\nexit 3\n"},
      {"stops answering", "echo 'ready tarnlo-toolwin 1'\nread line\nexec sleep 60\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one helper folder. Without this the script would find the earlier ids and
    // behave well from its first start.
    fs::remove(tmp / "helper" / "starts");
    helper(c.body);
    ZEF_WineToolConfig cfg = config(tmp / "helper" / "tarnlo-toolwin.exe");
    cfg.startLimit = 500ms;
    cfg.answerLimit = 500ms;
    ZEF_WineToolWindows windows(cfg);
    const auto begin = std::chrono::steady_clock::now();
    // An empty result also shows that the call was not repeated behind the scenes: a second start
    // would have answered 7 and 9.
    EXPECT_TRUE(windows.findByTitle(u"AIT DownloadTool  4.2.4.3").empty());
    // The bound is half of the 60 seconds the stuck helpers sleep, so a call that waited for them
    // to end would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 30s) << "a failing helper held the call";
    const int pid = std::stoi(lines(tmp / "helper" / "starts").at(0));
    EXPECT_NE(::kill(pid, 0), 0) << "the failed helper was left running";
    // The next call starts a new helper, which answers.
    EXPECT_EQ(windows.findByTitle(u"AIT DownloadTool  4.2.4.3"),
              (std::vector<ZEF_ToolWindow>{7, 9}));
    EXPECT_EQ(starts(), 2);
  }
}

// Each request still gets exactly one line, but with a word where a number belongs, or two numbers
// for a single window. The calls fail without a restart, as the single start shows.
TEST_F(WineToolWindowsTest, AnAnswerThatMakesNoSenseIsAFailureNotAValue) {
  makePrefix();
  helper(
      "echo 'ready tarnlo-toolwin 1'\nwhile read -r line; do printf '%s\\n' \"$line\" >> "
      "\"$here/requests\"; case \"$line\" in quit) echo ok; exit 0;; child*) echo 'ok 11 "
      "12';; *) echo 'ok x';; esac; done\n");
  ZEF_WineToolWindows windows(config(tmp / "helper" / "tarnlo-toolwin.exe"));
  EXPECT_TRUE(windows.findByTitle(u"AIT").empty());
  EXPECT_FALSE(windows.exists(7));
  EXPECT_EQ(windows.child(7, 1039), 0u);  // two values are no window
  EXPECT_EQ(starts(), 1);                 // it still keeps step, so it is kept
}

// The tool is a script too, and writes its folder, its prefix and its argument count. The expected
// 0 means it is started without arguments.
TEST_F(WineToolWindowsTest, LaunchStartsTheToolInItsFolderAndThePrefixAfterTheHelper) {
  const fs::path tool = tmp.put("tool/DownloadTool.exe",
                                "echo \"$(pwd)|$WINEPREFIX|$#\" > \"$(dirname \"$0\")/ran\"\n");
  const fs::path helperPath = goodHelper();
  ZEF_WineToolWindows windows(config(helperPath));
  ASSERT_TRUE(windows.launch(tool, tmp / "tool"));
  EXPECT_EQ(starts(), 1) << "the helper makes the prefix before the tool starts";
  ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(tmp / "tool" / "ran"); }));
  // The shell creates the file before echo writes to it, so existence alone could mean an empty
  // file. The newline shows that the line is complete.
  ASSERT_TRUE(testsupport::eventually(
      [&] { return testsupport::slurp(tmp / "tool" / "ran").find('\n') != std::string::npos; }));
  EXPECT_EQ(testsupport::slurp(tmp / "tool" / "ran"),
            (tmp / "tool").string() + "|" + (tmp / "data/tarnlo/wine").string() + "|0\n");
  // A program that cannot start is a plain failure.
  EXPECT_FALSE(windows.launch(tmp / "tool" / "missing.exe", tmp / "tool"));
}

TEST_F(WineToolWindowsTest, WithoutWineNothingStartsAndTheLogSaysWhy) {
  testsupport::TempDir empty;
  // With the launcher cleared, Wine is looked for on the PATH, and this PATH holds one empty
  // folder.
  EnvOverride path("PATH", empty.path().string());
  testsupport::LogCapture log;
  ZEF_WineToolConfig cfg = config(goodHelper());
  cfg.launcher.clear();
  ZEF_WineToolWindows windows(cfg);
  const fs::path tool = tmp.put("tool/DownloadTool.exe", "exit 0\n");
  EXPECT_FALSE(windows.launch(tool, tmp / "tool"));
  EXPECT_TRUE(windows.findByTitle(u"AIT").empty());
  EXPECT_EQ(starts(), 0);
  int said = 0;
  for (const std::string& line : log.lines()) {
    said += line.find("no wine on the PATH") != std::string::npos;
  }
  // One message for launch() and one for findByTitle(): the second failure is logged as well, not
  // only the first.
  EXPECT_EQ(said, 2);
}

TEST_F(WineToolWindowsTest, FindsTheHelperByNameOrBesideTheProgramAndSaysWhenItIsMissing) {
  const fs::path helperPath = goodHelper();
  ZEF_WineToolConfig cfg = config("");
  {
    // The configured helper path is empty here, so the variable names the helper. It ends with the
    // block, and the next part sets a path in the configuration.
    EnvOverride named("TARNLO_TOOLWIN", helperPath.string());
    ZEF_WineToolWindows windows(cfg);
    EXPECT_EQ(windows.helperPath(), helperPath);
    EXPECT_EQ(windows.findByTitle(u"AIT DownloadTool  4.2.4.3").size(), 2u);
  }
  testsupport::LogCapture log;
  cfg.helper = tmp / "nowhere" / "tarnlo-toolwin.exe";
  ZEF_WineToolWindows windows(cfg);
  EXPECT_TRUE(windows.findByTitle(u"AIT").empty());
  ASSERT_FALSE(log.lines().empty());
  EXPECT_NE(log.lines().back().find("nowhere/tarnlo-toolwin.exe is missing"), std::string::npos);
}

TEST_F(WineToolWindowsTest, ToolPathsUseThePrefixsDrives) {
  fs::create_directories(tmp / "data/tarnlo/wine/dosdevices");
  fs::create_symlink("/", tmp / "data/tarnlo/wine/dosdevices/z:");
  ZEF_WineToolWindows windows(config(goodHelper()));
  EXPECT_EQ(windows.toolPath("/media/card/SD_UpdateDV.bin"), u"Z:\\media\\card\\SD_UpdateDV.bin");
  // The drive links are read straight from the prefix, so a path can be converted before any
  // helper runs.
  EXPECT_EQ(starts(), 0);  // no helper needed for that
}

}  // namespace
