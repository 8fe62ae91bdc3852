// Why a path cannot be read, as check, inspect and update say it: a folder, a
// FIFO (which must not hang the command: each run has a time limit), a
// device, a missing file, and files the user may not read (the command runs
// as nobody through setpriv when the test runs as root).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "package/builder/kpx_writer.h"
#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/platform.h"
#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using testsupport::ChildRun;
using testsupport::TempDir;

constexpr int kTimedOut = 124;  // timeout(1)'s exit code

// tarnlo-cli ARGS under a time limit, as nobody when `asNobody` (on Windows plainly: the
// limit is the test program's own there).
ChildRun runCli(const TempDir& dir, std::vector<std::string> args, bool asNobody = false) {
  if (testsupport::kWindows) {
    testsupport::ChildOptions plain;
    return testsupport::cli::runCli(dir, std::move(args), plain);
  }
  std::vector<std::string> command = {"timeout", "-k", "5", "20"};
  if (asNobody) {
    for (const char* a : {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"})
      command.push_back(a);
  }
  command.push_back(TARNLO_CLI_PATH);
  command.insert(command.end(), args.begin(), args.end());
  testsupport::ChildOptions options;
  options.searchPath = true;
  return testsupport::runChild(dir.path(), std::move(command), options);
}

// The commands that take a package path, with it in place.
std::vector<std::vector<std::string>> packageCommands(const fs::path& package,
                                                      const fs::path& info) {
  return {{"inspect", package.string()},
          {"inspect", "--json", package.string()},
          {"check", "--package", package.string(), "--device-info", info.string()},
          {"update", "--device", "sim-hid:" + (info.parent_path() / "image.img").string(),
           "--package", package.string(), "--yes"}};
}

TEST(CliPathReason, EachCommandSaysWhyThePackagePathIsNoFile) {
  TempDir dir;
  const auto info = dir.put("info.bin", std::vector<std::uint8_t>(231, 0));
  fs::create_directory(dir.path() / "folder.kpx");
  struct Case {
    fs::path path;
    std::string reason;
  };
  std::vector<Case> cases = {
      {dir.path() / "folder.kpx", "is a folder, not a file"},
      {dir.path() / "missing.kpx", "no such file"},
      {dir.put("empty.kpx", std::string()), "is empty, not a package"},
      {dir.put("junk.kpx", std::string(600, 'x')), "not a package (no valid trailer)"},
  };
#if defined(_WIN32)
  cases.push_back({dir.path() / "NUL", "is a device, not a file"});
#else
  const auto fifo = dir.path() / "pipe.kpx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({fifo, "is a FIFO (named pipe), not a file"});
  cases.push_back({"/dev/null", "is a device, not a file"});
#endif
  for (const Case& c : cases) {
    for (const auto& args : packageCommands(c.path, info)) {
      // update checks only that the path can be read; the job reads the package
      if (args[0] == "update" && c.reason.find("package") != std::string::npos) continue;
      SCOPED_TRACE(args[0] + " " + c.path.string());
      const ChildRun r = runCli(dir, args);
      ASSERT_NE(r.exitCode, kTimedOut) << "the command hung";
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_EQ(r.err, "tarnlo-cli " + args[0] + ": " + c.path.string() + ": " + c.reason + "\n");
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
}

TEST(CliPathReason, RecordFilesOfCheckGetTheirReasonToo) {
  TempDir dir;
  KpxContent content;
  content.sections[zef::package::Section::boot] = std::vector<std::uint8_t>(16, 1);
  std::string error;
  const auto package = dir.put("p.kpx", ZEF_Builder_buildKpx(content, &error));
  const auto info = dir.put("info.bin", std::vector<std::uint8_t>(231, 0));
  std::vector<std::pair<fs::path, std::string>> names = {{dir.path(), "is a folder, not a file"}};
#if defined(_WIN32)
  names.push_back({dir.path() / "COM1", "is a device, not a file"});
#else
  const auto fifo = dir.path() / "pipe.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  names.push_back({fifo, "is a FIFO (named pipe), not a file"});
  names.push_back({"/dev/zero", "is a device, not a file"});
#endif
  for (const char* option : {"--device-info", "--apn"}) {
    for (const auto& [path, reason] : names) {
      std::vector<std::string> args = {"check", "--package", package.string()};
      if (std::string(option) == "--apn") {
        args.insert(args.end(), {"--device-info", info.string()});
      }
      args.insert(args.end(), {option, path.string()});
      SCOPED_TRACE(std::string(option) + " " + path.string());
      const ChildRun r = runCli(dir, args);
      ASSERT_NE(r.exitCode, kTimedOut) << "the command hung";
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_EQ(r.err, "tarnlo-cli check: " + path.string() + ": " + reason + "\n");
    }
  }
}

// A package and a record file the user may not read, and a package in a
// folder the user may not enter: "no permission", not "no such file".
TEST(CliPathReason, NoPermissionIsSaid) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows keeps permissions in ACLs, which a test under Wine cannot take away";
#else
  const bool root = ::geteuid() == 0;
  testsupport::ChildOptions onPath;
  onPath.searchPath = true;
  TempDir dir;
  if (root &&
      testsupport::runChild(
          dir.path(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "true"},
          onPath)
              .exitCode != 0)
    GTEST_SKIP() << "setpriv cannot run a command as nobody here";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // nobody may reach what is inside
  KpxContent content;
  content.sections[zef::package::Section::boot] = std::vector<std::uint8_t>(16, 1);
  std::string error;
  const auto bytes = ZEF_Builder_buildKpx(content, &error);
  const auto readable = dir.put("open.kpx", bytes);
  const auto locked = dir.put("locked.kpx", bytes);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const auto info = dir.put("info.bin", std::vector<std::uint8_t>(231, 0));
  ASSERT_EQ(::chmod(info.c_str(), 0644), 0);
  const auto lockedInfo = dir.put("locked-info.bin", std::vector<std::uint8_t>(231, 0));
  ASSERT_EQ(::chmod(lockedInfo.c_str(), 0), 0);
  fs::create_directory(dir.path() / "closed");
  const auto inside = dir.put("closed/inside.kpx", bytes);
  ASSERT_EQ(::chmod((dir.path() / "closed").c_str(), 0), 0);
  ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);

  const std::string noPermission = ": cannot be read: no permission\n";
  for (const auto& path : {locked, inside}) {
    for (const auto& args : packageCommands(path, info)) {
      SCOPED_TRACE(args[0] + " " + path.string());
      const ChildRun r = runCli(dir, args, root);
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_EQ(r.err, "tarnlo-cli " + args[0] + ": " + path.string() + noPermission);
    }
  }
  const ChildRun r = runCli(
      dir, {"check", "--package", readable.string(), "--device-info", lockedInfo.string()}, root);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "tarnlo-cli check: " + lockedInfo.string() + noPermission);
  // The readable package is read as nobody (so what failed above was the permission).
  const ChildRun ok = runCli(dir, {"inspect", readable.string()}, root);
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  ::chmod((dir.path() / "closed").c_str(), 0700);
#endif
}

}  // namespace
