// Running real programs with captured output, and the plain start of a tool.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "zef_common/log.h"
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

class ProcessTest : public ::testing::Test {
 protected:
  // The path is resolved through symbolic links because the tests compare it with the output of
  // pwd -P, which prints the physical folder. The emptiness check comes first, since canonical
  // throws when the path does not exist.
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    root = fs::canonical(tmp.path());
  }

  fs::path writeScript(const std::string& name, const std::string& body, bool executable = true) {
    fs::path path = root / name;
    // The temporary stream closes at the end of this statement. The script is then complete, and
    // it is no longer open for writing when it is started, which Linux would refuse as a busy text
    // file.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
    return path;
  }

  testsupport::TempDir tmp;
  fs::path root;
};

TEST_F(ProcessTest, CapturesStandardOutputAndError) {
  Captured c = run("/bin/sh", {"-c", "echo out; echo err >&2"});
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.exitCode, 0);
  EXPECT_EQ(c.text, "out\nerr\n");
}

// The result only says that the program ran to its end; its own verdict, here 3, arrives
// separately through the exit code.
TEST_F(ProcessTest, NonzeroExitStillRanToItsEnd) {
  Captured c = run("/bin/sh", {"-c", "echo failing; exit 3"});
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.exitCode, 3);
  EXPECT_EQ(c.text, "failing\n");
}

TEST_F(ProcessTest, ArgumentsReachTheProgramVerbatim) {
  const std::string tricky = "$(touch pwned); `id` > x; 'quoted' \"double\" *";
  // With sh -c, the first word after the script becomes $0, so only the last two strings are in
  // "$@". printf repeats its format for each of them, hence the bar after both. Running in root
  // makes a file created by an expanded touch visible there.
  Captured c = run("/bin/sh", {"-c", "printf '%s|' \"$@\"", "sh", tricky, "two words"}, root);
  EXPECT_EQ(c.text, tricky + "|two words|");
  EXPECT_FALSE(fs::exists(root / "pwned"));
}

TEST_F(ProcessTest, RunsInTheGivenFolder) {
  Captured c = run("/bin/sh", {"-c", "pwd -P"}, root);
  EXPECT_EQ(c.text, root.string() + "\n");
}

TEST_F(ProcessTest, RelativeProgramPathMeansTheCurrentFolderNotTheWorkingOne) {
  fs::path script = writeScript("tool.sh", "echo tool ran");
  // The path is relative to the folder of the test process. The child works in root/work, one
  // level further down, so resolving the path after the change of folder would miss the script.
  fs::path relative = script.lexically_relative(fs::current_path());
  fs::create_directory(root / "work");
  Captured c = run(relative, {}, root / "work");
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.text, "tool ran\n");
}

// 300 lines of 10 bytes make 3000 bytes, so at least three pieces are needed. Where the cuts fall
// depends on timing, so only the upper limit and the joined text are checked.
TEST_F(ProcessTest, DeliversLongOutputInOrderInPiecesOfAtMost1024Bytes) {
  // 300 numbered lines of 10 bytes each.
  Captured c =
      run("/bin/sh", {"-c", "i=0; while [ $i -lt 300 ]; do printf '%09d\\n' $i; i=$((i+1)); done"});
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
  // Far more than a pipe holds: waiting for the exit before reading would leave the child blocked
  // in its write forever.
  Captured c = run("/bin/sh", {"-c", "head -c 3000000 /dev/zero"});
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.text.size(), 3000000u);
}

TEST_F(ProcessTest, RunsWithoutAnOutputStream) {
  int exitCode = -1;
  EXPECT_EQ(ZEF_Process_run("/bin/sh", {"-c", "echo ignored; exit 4"}, {}, nullptr, &exitCode), 1);
  EXPECT_EQ(exitCode, 4);
}

TEST_F(ProcessTest, StartFailuresGiveTheNoticeAndZero) {
  std::vector<std::string> notices;
  // The notice is shared by the whole process and this one refers to a local vector, so the
  // previous one is put back before the test ends.
  ZEF_ProcessNotice previous =
      ZEF_Process_setStartFailureNotice([&](std::string_view text) { notices.emplace_back(text); });
  fs::path notExecutable = writeScript("plain.sh", "echo never", false);

  EXPECT_EQ(run(root / "no-such-program", {}).result, 0);
  EXPECT_EQ(run("/bin/sh", {"-c", "echo never"}, root / "no-such-folder").result, 0);
  EXPECT_EQ(run(notExecutable, {}).result, 0);
  ZEF_Process_setStartFailureNotice(previous);

  // The numbers are Linux error codes: 2 for a missing program and equally for a missing working
  // folder, 13 for a file without execute permission.
  EXPECT_EQ(notices, (std::vector<std::string>{"CreateProcess[2] error!", "CreateProcess[2] error!",
                                               "CreateProcess[13] error!"}));
}

TEST_F(ProcessTest, StartFailureNoticeDefaultsToTheLog) {
  LogCapture log;
  EXPECT_EQ(run(root / "no-such-program", {}).result, 0);
  auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "CreateProcess[2] error!");
}

TEST_F(ProcessTest, ShellStartRunsTheProgramInItsOwnFolder) {
  // The shell start does not wait for the script, so the result is written under another name and
  // then renamed. Once started.txt exists it is complete.
  fs::path script = writeScript("tool.sh", "pwd -P > started.tmp; mv started.tmp started.txt");
  EXPECT_EQ(ZEF_Window_shellExecuteExOpen(script), 1);
  ASSERT_TRUE(eventually([&] { return fs::exists(root / "started.txt"); }));
  EXPECT_EQ(slurp(root / "started.txt"), root.string() + "\n");
}

TEST_F(ProcessTest, ShellStartLogsItsTwoFailureTexts) {
  fs::path notExecutable = writeScript("plain.sh", "echo never", false);
  struct Case {
    fs::path program;
    std::string text;
  };
  for (const Case& c : {Case{root / "missing.exe", "所要执行的文件没有找到"},
                        Case{notExecutable, "提升权限被用户拒绝"}}) {
    // A fresh capture for each case, so the count of one covers that start alone.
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
