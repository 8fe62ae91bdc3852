// tarnlo-cli on dashcams, run as the real binary: scan, info and check on a
// folder standing in for a dashcam's drive, update without a tool, and tools
// listing what a user installed.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "dashcam_stack.h"
#include "support/child_process.h"
#include "support/platform.h"
#include "support/wait.h"
#include "tarnlo_settings.h"

namespace {

using namespace dashcamstack;
using Json = nlohmann::json;

using testsupport::kDataHomeVariable;

#if !defined(_WIN32)
// The child's exit code, or nullopt when it was still running (killed then).
std::optional<int> exitWithinLimit(const testsupport::StartedChild& child) {
  int status = 0;
  if (!testsupport::eventually(
          [&] { return ::waitpid(child.pid, &status, WNOHANG) == child.pid; })) {
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, &status, 0);
    return std::nullopt;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

struct DashcamCli : testing::Test {
  TempDir tmp;
  std::filesystem::path drive() const { return tmp / "drive"; }
  std::string device() const { return "ait:" + drive().string(); }
  void SetUp() override { makeDrive(drive()); }

  // With its own data and temporary folders, so no user's tools are seen.
  testsupport::ChildRun cli(std::vector<std::string> args) const {
    args.insert(args.begin(), TARNLO_CLI_PATH);
    testsupport::ChildOptions options;
    options.env = {std::string(kDataHomeVariable) + "=" + (tmp / "xdg").string(),
                   "TMPDIR=" + tmp.path().string()};
    return testsupport::runChild(tmp.path(), args, options);
  }
};

TEST_F(DashcamCli, ScanAndInfoShowWhatInfoBinHolds) {
  auto run = cli({"scan", "--device", device(), "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json drives = Json::parse(run.out);
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0]["code"], 3);
  EXPECT_EQ(drives[0]["model"], "CAM1");

  run = cli({"info", "--device", device(), "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json info = Json::parse(run.out);
  EXPECT_EQ(info["model"], "CAM1");
  // The root keeps the separator of the system's own (added to a folder written without it).
  EXPECT_EQ(info["root"], drive().string() + (testsupport::kWindows ? "\\" : "/"));
  EXPECT_EQ(info["infoBin"]["gpsStamp"], 1500000000u);
  EXPECT_EQ(info["infoBin"]["displaySize"], 0u);
  EXPECT_EQ(info["dataDate"], "2017-07-14");
  EXPECT_EQ(info["dataDateText"], "20170714");

  run = cli({"info", "--device", device()});
  EXPECT_NE(run.out.find("gpsStamp         1500000000"), std::string::npos) << run.out;
  run = cli({"scan", "--device", device()});
  EXPECT_EQ(run.out, "dashcam                        CAM1  ait:" + drive().string() + "  (ait)\n");

  // Without its marker the folder is no dashcam.
  std::filesystem::remove(drive() / "info.bin");
  run = cli({"info", "--device", device()});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("no dashcam at"), std::string::npos) << run.err;
  run = cli({"scan", "--device", device()});
  EXPECT_NE(run.out.find("no device of this program found"), std::string::npos) << run.out;
  EXPECT_EQ(cli({"info", "--device", "ait:"}).exitCode, 2);
}

// An info.bin that is a FIFO is refused at once, with the reason, by every
// command that reads it; none of them waits on it.
TEST_F(DashcamCli, AFifoAsInfoBinIsRefusedAtOnce) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows keeps its pipes out of folders";
#else
  const auto package = buildPackage(tmp, "");
  std::filesystem::remove(drive() / "info.bin");
  ASSERT_EQ(::mkfifo((drive() / "info.bin").c_str(), 0644), 0);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string said;  // on stderr, or stdout for scan
  };
  const std::string refused = "info.bin is not a plain file: refused";
  const Case cases[] = {
      {{"info", "--device", device()}, 2, refused},
      {{"check", "--device", device(), "--package", package.string()}, 2, refused},
      {{"update", "--device", device(), "--package", package.string()}, 2, refused},
      {{"scan", "--device", device()}, 0, "no device of this program found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), TARNLO_CLI_PATH);
    testsupport::ChildOptions options;
    options.env = {"XDG_DATA_HOME=" + (tmp / "xdg").string(), "TMPDIR=" + tmp.path().string()};
    testsupport::StartedChild child = testsupport::startChild(tmp.path(), args, options);
    ASSERT_GT(child.pid, 0);
    const std::optional<int> exitCode = exitWithinLimit(child);
    if (!exitCode) {
      ADD_FAILURE() << "still waiting on the FIFO";
      continue;
    }
    EXPECT_EQ(*exitCode, c.exitCode);
    const std::string said =
        testsupport::slurp(c.args[0] == "scan" ? child.outPath : child.errPath);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
#endif
}

TEST_F(DashcamCli, CheckAndUpdateWithoutTheToolAskForIt) {
  const auto package = buildPackage(tmp, "");
  auto run = cli({"check", "--device", device(), "--package", package.string(), "--json"});
  EXPECT_EQ(run.exitCode, 1) << run.err;  // update would not write
  ASSERT_FALSE(run.out.empty()) << run.err;
  const Json report = Json::parse(run.out);
  EXPECT_EQ(report["result"], 512);
  EXPECT_EQ(report["profile"], "CAM1");

  run = cli({"update", "--device", device(), "--package", package.string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("Please choose the file to update!  512"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(tmp / "Sevrin"));
}

// Each of these says what happened, and none of it waits: a tool whose
// description of the card cannot be read, and a temporary folder that is
// not there (the device's lock lives in it when there is no runtime folder).
TEST_F(DashcamCli, WhatStopsAnUpdateIsSaid) {
#if defined(_WIN32)
  GTEST_SKIP() << "a FIFO, XDG_RUNTIME_DIR and waitpid: Linux's (its Windows cases are to come)";
#else
  const auto package = buildPackage(tmp, "");
  const std::filesystem::path userTool = tmp / "xdg" / "tarnlo" / "tools" / "dashcam";
  const std::filesystem::path missing = tmp / "no-such-folder";
  const std::string noTemp = "the device cannot be locked: the temporary folder " +
                             missing.string() + " (TMPDIR) does not exist";
  struct Case {
    const char* what;
    const char* diskInfo;  // the installed tool's DiskInfo.ini; "FIFO": a FIFO; null: untouched
    bool noTmpdir;
    std::vector<std::string> args;
    std::string said;            // on stderr
    bool runtimeFolder = false;  // XDG_RUNTIME_DIR names one: the lock needs no TMPDIR
  };
  const std::vector<std::string> update = {"update", "--device", device(), "--package",
                                           package.string()};
  const Case cases[] = {
      {"a description without the card's section", "[Part_1]\r\nSize=1\r\n", false, update,
       "the dashcam's vendor tool does not say the card's size: DiskInfo.ini has no [Part_0] "
       "section (512)"},
      {"an empty description", "", false, update,
       "the dashcam's vendor tool does not say the card's size: DiskInfo.ini is empty (512)"},
      {"a FIFO as the description", "FIFO", false, update,
       "the dashcam's vendor tool cannot be used: DiskInfo.ini is not a plain file: refused (in " +
           userTool.string() + ") (512)"},
      {"no temporary folder: info", nullptr, true, {"info", "--device", device()}, noTemp},
      {"no temporary folder: check",
       nullptr,
       true,
       {"check", "--device", device(), "--package", package.string()},
       noTemp},
      {"no temporary folder: update", nullptr, true, update, noTemp},
      // The lock had its folder; the tool has none to run from.
      {"no temporary folder for the tool", nullptr, true, update,
       "the dashcam's vendor tool has no folder to run from: the temporary folder " +
           missing.string() + " (TMPDIR) does not exist (512)",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(userTool);
    writeBundleFolder(userTool, {'M', 'Z'});
    if (c.diskInfo != nullptr) {
      std::filesystem::remove(userTool / "DiskInfo.ini");
      if (std::string_view(c.diskInfo) == "FIFO") {
        ASSERT_EQ(::mkfifo((userTool / "DiskInfo.ini").c_str(), 0644), 0);
      } else {
        testsupport::writeBytes(
            userTool / "DiskInfo.ini",
            std::span(reinterpret_cast<const std::uint8_t*>(c.diskInfo), std::strlen(c.diskInfo)));
      }
    }
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), TARNLO_CLI_PATH);
    testsupport::ChildOptions options;
    options.env = {"XDG_DATA_HOME=" + (tmp / "xdg").string(),
                   "TMPDIR=" + (c.noTmpdir ? missing : tmp.path()).string()};
    if (c.runtimeFolder) {
      options.env.push_back("XDG_RUNTIME_DIR=" + tmp.path().string());
    } else {
      options.unset = {"XDG_RUNTIME_DIR"};
    }
    options.input = testsupport::nullDevice();
    testsupport::StartedChild child = testsupport::startChild(tmp.path(), args, options);
    ASSERT_GT(child.pid, 0);
    const std::optional<int> exitCode = exitWithinLimit(child);
    if (!exitCode) {
      ADD_FAILURE() << "still waiting";
      continue;
    }
    EXPECT_EQ(*exitCode, 1);
    const std::string said = testsupport::slurp(child.errPath);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find("no info.bin"), std::string::npos) << said;
    // Nothing was left in the current folder for want of a temporary one.
    EXPECT_FALSE(std::filesystem::exists(tmp / "Sevrin"));
  }
#endif
}

TEST_F(DashcamCli, ToolsListsWhatTheUserInstalled) {
  auto run = cli({"tools", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Json j = Json::parse(run.out);
  const auto home = tmp / "xdg" / testsupport::kHomeFolderName / "tools";
  EXPECT_EQ(j["dashcam"]["userFolder"], (home / "dashcam").string());
  EXPECT_EQ(j["dashcam"]["source"], "download");
  EXPECT_EQ(j["jieli"]["files"][0]["source"], "download");
  if (testsupport::kWindows) {
    // Both tools run as the Windows programs they are.
    EXPECT_EQ(j["dashcam"]["runsUnder"], "windows");
    EXPECT_EQ(j["jieli"]["runsUnder"], "windows");
  } else {
    // Both tools run in the one prefix of the program's data folder.
    EXPECT_EQ(j["dashcam"]["runsUnder"], "wine");
    EXPECT_EQ(j["jieli"]["runsUnder"], "wine");
    EXPECT_EQ(j["dashcam"]["winePrefix"], (tmp / "xdg" / "tarnlo" / "wine").string());
    EXPECT_EQ(j["jieli"]["winePrefix"], j["dashcam"]["winePrefix"]);
  }
  // Nothing downloaded runs in a build without pinned digests.
  const bool pinned = !zef_settings::kDashcamToolSha256.empty();
  EXPECT_EQ(j["dashcam"]["runs"], pinned ? "if its SHA-256 matches" : "never");

  writeBundleFolder(home / "dashcam", {'M', 'Z'});
  std::filesystem::create_directories(home / "jieli");
  testsupport::writeBytes(home / "jieli" / "isd_download.exe", std::vector<std::uint8_t>{'#'});
  // The archive a flash downloaded before (each run unpacks its own copy).
  testsupport::writeBytes(tmp / "jl_flash.zip", std::vector<std::uint8_t>{'P', 'K'});
  run = cli({"tools", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  j = Json::parse(run.out);
  EXPECT_EQ(j["dashcam"]["source"], "user");
  EXPECT_EQ(j["dashcam"]["path"], (home / "dashcam").string());
  EXPECT_EQ(j["dashcam"]["runs"], "always");
  EXPECT_EQ(j["jieli"]["files"][0]["source"], "user");
  EXPECT_EQ(j["jieli"]["files"][0]["runs"], "always");
  EXPECT_EQ(j["jieli"]["files"][1]["source"], "downloaded");
  EXPECT_EQ(j["jieli"]["files"][1]["path"], (tmp / "jl_flash.zip").string());
  EXPECT_EQ(j["jieli"]["files"][1]["runs"],
            zef_settings::kJieliLoaderSha256.empty() ? "never" : "if its SHA-256 matches");

  run = cli({"tools"});
  EXPECT_NE(run.out.find("(the user's own: used as it is)"), std::string::npos) << run.out;
  // Looking changed nothing.
  EXPECT_FALSE(std::filesystem::exists(tmp / "Sevrin"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "TolveUpdate" / "isd_download.exe"));
}

}  // namespace
