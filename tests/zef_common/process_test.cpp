// Running real programs with captured output, and the plain start of a tool.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/env_override.h"
#include "support/log_capture.h"
#include "support/platform.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "zef_common/env.h"
#include "zef_common/log.h"
#include "zef_common/path_text.h"
#include "zef_common/process.h"
#include "zef_common/shell_execute.h"
#include "zef_common/stream.h"

namespace fs = std::filesystem;

namespace {

// Collects what was written and the size of each write.
class RecordingHandle final : public ZEF_StreamHandle {
 public:
  // The stream is opened for writing, so a read has nothing to give and reports failure.
  std::int32_t read(void*, std::int32_t) override { return -1; }
  // Accepts each piece whole and returns its full size, so the writing side sees no short write.
  // The separate sizes let a test check how the output was cut up as well as what it said.
  std::int32_t write(const void* data, std::int32_t n) override {
    text.append(static_cast<const char*>(data), static_cast<std::size_t>(n));
    pieces.push_back(n);
    return n;
  }
  std::string text;
  std::vector<std::int32_t> pieces;
};

struct Captured {
  int result = -1;
  int exitCode = -1;
  std::string text;
  std::vector<std::int32_t> pieces;
};

// Runs a program with its output going to a recording stream. The stream takes over the handle, so
// the raw pointer is taken before the move. It stays usable until the stream dies on return, which
// is why text and pieces are copied out first. Both numbers start at -1, so a value that was not
// set shows up in the checks.
Captured run(const fs::path& program, const std::vector<std::string>& args,
             const fs::path& folder = {}) {
  auto handle = std::make_unique<RecordingHandle>();
  RecordingHandle* recorder = handle.get();
  ZEF_StreamPtr stream(ZEF_Stream_openHandle(std::move(handle), ZEF_STREAM_WRITE));
  Captured c;
  c.result = ZEF_Process_run(program, args, folder, stream.get(), &c.exitCode);
  c.text = recorder->text;
  c.pieces = recorder->pieces;
  return c;
}

using testsupport::eventually;

using testsupport::slurp;

using testsupport::LogCapture;

// The test helper program, standing in for the shell commands a program under test might run.
fs::path helper() { return testsupport::childProgram(); }

class ProcessTest : public ::testing::Test {
 protected:
  // The path is resolved through symbolic links because the tests compare it with the output of
  // pwd -P, which prints the physical folder. The emptiness check comes first, since canonical
  // throws when the path does not exist.
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    root = fs::canonical(tmp.path());
  }

  // A copy of the helper under another name: a program of the test's own in its folder.
  fs::path copyOfHelper(const std::string& name) {
    const fs::path copy = root / (name + (testsupport::kWindows ? ".exe" : ""));
    fs::copy_file(helper(), copy);
    return copy;
  }
  // A file at a program's name that is no program.
  fs::path notAProgram(const std::string& name) {
    const fs::path path = root / (name + (testsupport::kWindows ? ".exe" : ""));
    std::ofstream(path) << "#!/bin/sh\necho never\n";
    fs::permissions(path, fs::perms(0644));
    return path;
  }

  testsupport::TempDir tmp;
  fs::path root;
};

TEST_F(ProcessTest, CapturesStandardOutputAndError) {
  Captured c = run(helper(), {"print-both", "out", "err"});
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.exitCode, 0);
  EXPECT_EQ(c.text, "out\nerr\n");
}

TEST_F(ProcessTest, NonzeroExitStillRanToItsEnd) {
  Captured c = run(helper(), {"print-exit", "failing", "3"});
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.exitCode, 3);
  EXPECT_EQ(c.text, "failing\n");
}

TEST_F(ProcessTest, ArgumentsReachTheProgramVerbatim) {
  // Shell words, quotes and the backslashes that Windows command lines escape quotes with.
  const std::vector<std::string> args = {"$(touch pwned); `id` > x; 'quoted' \"double\" *",
                                         "two words",
                                         "",
                                         "back\\slash\\",
                                         "a\\\"b",
                                         "\\\\\"",
                                         "tab\there",
                                         "中文 名字"};
  std::vector<std::string> command = {"print-args"};
  command.insert(command.end(), args.begin(), args.end());
  Captured c = run(helper(), command, root);
  std::string expected;
  for (const std::string& a : args) expected += a + "|";
  EXPECT_EQ(c.text, expected);
  EXPECT_FALSE(fs::exists(root / "pwned"));
}

TEST_F(ProcessTest, RunsInTheGivenFolder) {
  Captured c = run(helper(), {"print-cwd"}, root);
  ASSERT_FALSE(c.text.empty());
  EXPECT_EQ(fs::canonical(ZEF_Path_fromUtf8(c.text.substr(0, c.text.size() - 1))), root);
}

TEST_F(ProcessTest, RelativeProgramPathMeansTheCurrentFolderNotTheWorkingOne) {
  // Relative to this process's folder (which is on the same drive then).
  const fs::path tool = copyOfHelper("tool");
  const fs::path here = fs::current_path();
  fs::current_path(root);
  fs::create_directory(root / "work");
  Captured c = run(tool.filename(), {"print-exit", "tool ran", "0"}, root / "work");
  fs::current_path(here);
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.text, "tool ran\n");
}

TEST_F(ProcessTest, DeliversLongOutputInOrderInPiecesOfAtMost1024Bytes) {
  // 300 numbered lines of 10 bytes each.
  Captured c = run(helper(), {"print-lines", "300"});
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "%09d\n", i);
    expected += line;
  }
  EXPECT_EQ(c.text, expected);
  for (std::int32_t piece : c.pieces) EXPECT_LE(piece, 1024);
}

TEST_F(ProcessTest, OutputBeyondThePipeBufferDoesNotStallTheProgram) {
  Captured c = run(helper(), {"print-zeros", "3000000"});
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.text.size(), 3000000u);
}

TEST_F(ProcessTest, RunsWithoutAnOutputStream) {
  int exitCode = -1;
  EXPECT_EQ(ZEF_Process_run(helper(), {"print-exit", "ignored", "4"}, {}, nullptr, &exitCode), 1);
  EXPECT_EQ(exitCode, 4);
}

TEST_F(ProcessTest, EnvironmentEntriesAreSetForTheProgramAlone) {
  testsupport::EnvOverride own("TARNLO_PROCESS_TEST", "parent");
  auto handle = std::make_unique<RecordingHandle>();
  RecordingHandle* recorder = handle.get();
  ZEF_StreamPtr stream(ZEF_Stream_openHandle(std::move(handle), ZEF_STREAM_WRITE));
  EXPECT_EQ(ZEF_Process_run(helper(), {"print-env", "TARNLO_PROCESS_TEST"}, {}, stream.get(),
                            nullptr, {"TARNLO_PROCESS_TEST=child 中"}),
            1);
  EXPECT_EQ(recorder->text, "child 中\n");
  EXPECT_EQ(ZEF_Env_get("TARNLO_PROCESS_TEST"), "parent");
}

// Whether a process of an id still runs: this one does, a child that ended
// does not, and no id names nothing.
TEST_F(ProcessTest, RunningIsTrueOnlyForAProcessThatHasNotEnded) {
  EXPECT_TRUE(ZEF_Process_running(ZEF_Process_id()));
  const testsupport::StartedChild child =
      testsupport::startChild(root, {helper().string(), "print-exit", "ignored", "0"});
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(testsupport::waitChild(child).exitCode, 0);
  EXPECT_FALSE(ZEF_Process_running(child.pid));
  EXPECT_FALSE(ZEF_Process_running(0));
  EXPECT_FALSE(ZEF_Process_running(-1));
}

TEST_F(ProcessTest, StartFailuresGiveTheNoticeAndZero) {
  std::vector<std::string> notices;
  ZEF_ProcessNotice previous =
      ZEF_Process_setStartFailureNotice([&](std::string_view text) { notices.emplace_back(text); });
  fs::path notExecutable = notAProgram("plain");

  EXPECT_EQ(run(root / "no-such-program", {}).result, 0);
  EXPECT_EQ(run(helper(), {"print-exit", "never", "0"}, root / "no-such-folder").result, 0);
  EXPECT_EQ(run(notExecutable, {}).result, 0);
  ZEF_Process_setStartFailureNotice(previous);

  // The system's own codes: ENOENT and EACCES; on Windows a missing file, a missing folder
  // (ERROR_DIRECTORY) and a file that is no program (ERROR_BAD_EXE_FORMAT).
  const std::vector<std::string> expected =
      testsupport::kWindows
          ? std::vector<std::string>{"CreateProcess[2] error!", "CreateProcess[267] error!",
                                     "CreateProcess[193] error!"}
          : std::vector<std::string>{"CreateProcess[2] error!", "CreateProcess[2] error!",
                                     "CreateProcess[13] error!"};
  EXPECT_EQ(notices, expected);
}

TEST_F(ProcessTest, StartFailureNoticeDefaultsToTheLog) {
  LogCapture log;
  EXPECT_EQ(run(root / "no-such-program", {}).result, 0);
  auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "CreateProcess[2] error!");
}

TEST_F(ProcessTest, ShellStartRunsTheProgramInItsOwnFolder) {
  // The helper without arguments writes started.txt in its current folder.
  fs::create_directory(root / "tool");
  const fs::path tool = root / "tool" / helper().filename();
  fs::copy_file(helper(), tool);
  EXPECT_EQ(ZEF_Window_shellExecuteExOpen(tool), 1);
  ASSERT_TRUE(eventually([&] { return fs::exists(root / "tool" / "started.txt"); }));
  ASSERT_TRUE(eventually([&] { return !slurp(root / "tool" / "started.txt").empty(); }));
  const std::string text = slurp(root / "tool" / "started.txt");
  EXPECT_EQ(fs::canonical(ZEF_Path_fromUtf8(text.substr(0, text.size() - 1))), root / "tool");
}

TEST_F(ProcessTest, ShellStartLogsItsTwoFailureTexts) {
  struct Case {
    fs::path program;
    std::string text;
  };
  std::vector<Case> cases = {Case{root / "missing.exe", "所要执行的文件没有找到"}};
  // A program the system will not start for this user; Windows asks the user to allow an
  // elevated start instead, which a test cannot refuse.
  if (!testsupport::kWindows) cases.push_back(Case{notAProgram("plain"), "提升权限被用户拒绝"});
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(ZEF_Window_shellExecuteExOpen(c.program), 0) << c.program;
    auto records = log.records();
    ASSERT_EQ(records.size(), 1u) << c.program;
    EXPECT_EQ(records[0].message, c.text);
    EXPECT_EQ(records[0].file, "zef_platform");
    EXPECT_EQ(records[0].function, "ZEF_Window_shellExecuteExOpen");
  }
}

}  // namespace
