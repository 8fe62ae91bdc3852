// What guards a write of tarnlo-cli update, run as real processes against
// simulated HID devices: check's verdict against update's outcome on the
// same cases, the question on a terminal, --skip-same, and the interrupt
// that waits for the next safe point of a paced write.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/gated_http_server.h"
#include "support/hid_package.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace hidstack;

using testsupport::slurp;
using CliRun = testsupport::ChildRun;

using testsupport::endsWith;
using testsupport::cli::runCliOnTerminal;

CliRun runCli(const TempDir& dir, std::vector<std::string> args) {
  testsupport::ChildOptions options;
  options.env = {"TMPDIR=" + dir.path().string()};
  return testsupport::cli::runCli(dir, std::move(args), options);
}

Json info(const TempDir& dir, const std::string& device) {
  const CliRun run = runCli(dir, {"info", "--device", device, "--json"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return Json::parse(run.out, nullptr, false);
}

std::vector<Json> logLines(const fs::path& path) {
  std::vector<Json> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

int writesIn(const fs::path& log) {
  int n = 0;
  for (const Json& l : logLines(log)) n += l["cmd"] == "write" ? 1 : 0;
  return n;
}

struct Agreement {
  const char* name;
  PackageOptions package;
  std::string deviceOptions;
  std::vector<std::string> choices;
  int checkExit;
  int updateExit;
  bool written;
};

PackageOptions withRegions() {
  PackageOptions o;
  o.gpsPoints = 600;
  o.regions = true;
  return o;
}

PackageOptions withClient(const char* client) {
  PackageOptions o;
  o.client = client;
  return o;
}

PackageOptions withoutGps() {
  PackageOptions o;
  o.gpsData = false;
  return o;
}

// Whatever check says about a blank device, update does: exit 0 exactly when
// the package is written.
TEST(CliGuard, CheckAgreesWithUpdate) {
  const Agreement cases[] = {
      {"fits", {}, "", {}, 0, 0, true},
      {"only gps data on a blank device", {}, "", {"--only-gps"}, 1, 1, false},
      {"no gps data in the package", withoutGps(), "", {}, 1, 1, false},
      {"another brand's package", withClient("ABCD"), "", {}, 1, 1, false},
      {"regions needed, none chosen", withRegions(), ",capacity=212992", {}, 1, 3, false},
      {"regions chosen", withRegions(), ",capacity=212992", {"--regions", "0"}, 0, 0, true},
  };
  for (const Agreement& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string package = buildPackage(dir, c.package).string();
    const std::string device = "sim-hid:" + (dir / "flash.img").string() + c.deviceOptions;
    std::vector<std::string> check = {"check", "--device", device, "--package", package, "--json"};
    check.insert(check.end(), c.choices.begin(), c.choices.end());
    const CliRun checked = runCli(dir, check);
    EXPECT_EQ(checked.exitCode, c.checkExit) << checked.out << checked.err;
    const Json verdict = Json::parse(checked.out, nullptr, false);
    ASSERT_FALSE(verdict.is_discarded()) << checked.out;
    EXPECT_EQ(verdict["writable"], c.checkExit == 0);

    std::vector<std::string> update = {"update", "--device", device, "--package", package};
    update.insert(update.end(), c.choices.begin(), c.choices.end());
    const CliRun updated = runCli(dir, update);
    EXPECT_EQ(updated.exitCode, c.updateExit) << updated.out << updated.err;
    EXPECT_EQ(info(dir, device)["noStoredInfo"], !c.written);
  }
}

// The blank device and only the gps data: the reason, and not one byte.
TEST(CliGuard, GpsOnlyOnABlankDeviceSaysWhyAndWritesNothing) {
  TempDir dir;
  const std::string package = buildPackage(dir, PackageOptions{}).string();
  const fs::path log = dir / "log.jsonl";
  const std::string device = "sim-hid:" + (dir / "flash.img").string() + ",log=" + log.string();
  const CliRun check =
      runCli(dir, {"check", "--device", device, "--package", package, "--only-gps"});
  EXPECT_NE(check.out.find("the device has no layout for gps data alone"), std::string::npos)
      << check.out;
  const int before = writesIn(log);
  const CliRun run =
      runCli(dir, {"update", "--device", device, "--package", package, "--only-gps"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("the device has no layout for gps-only data"), std::string::npos)
      << run.err;
  EXPECT_EQ(writesIn(log), before);
}

TEST(CliGuard, ATerminalIsAskedBeforeTheWrite) {
  TARNLO_SKIP_WITHOUT_TERMINAL();
  TempDir dir;
  const std::string package = buildPackage(dir, PackageOptions{}).string();
  const fs::path log = dir / "log.jsonl";
  const std::string device = "sim-hid:" + (dir / "flash.img").string() + ",log=" + log.string();
  const std::vector<std::string> update = {"update", "--device", device, "--package", package};

  for (const char* answer : {"n\n", "\n", ""}) {
    SCOPED_TRACE(answer);
    const int before = fs::exists(log) ? writesIn(log) : 0;
    const CliRun run = runCliOnTerminal(dir, update, answer);
    EXPECT_EQ(run.exitCode, 3) << run.out;
    EXPECT_NE(run.out.find("About to write into " + device + " (a blank device)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("program          8.0 KiB"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Write it? [y/N]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("not confirmed: nothing was written"), std::string::npos) << run.out;
    // Opening a blank device writes its client id; the update writes nothing.
    EXPECT_LE(writesIn(log) - before, 1);
    EXPECT_EQ(info(dir, device)["noStoredInfo"], true);
  }
  CliRun run = runCliOnTerminal(dir, update, "y\n");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(endsWith(run.out, "Update Successfully!\r\n")) << run.out;
  // A device with data is named by its model.
  run = runCliOnTerminal(dir, update, "n\n");
  EXPECT_NE(run.out.find("About to write into " + device + " (model RQ17)"), std::string::npos)
      << run.out;

  // --yes asks nothing; neither does a run without a terminal.
  run = runCliOnTerminal(dir, {"update", "-y", "--device", device, "--package", package}, "");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.find("Write it?"), std::string::npos) << run.out;
  run = runCli(dir, update);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("Write it?"), std::string::npos) << run.err;
}

TEST(CliGuard, SkipSameLeavesAnUpToDateDeviceAlone) {
  TempDir dir;
  const std::string package = buildPackage(dir, PackageOptions{}).string();
  const fs::path log = dir / "log.jsonl";
  const std::string device = "sim-hid:" + (dir / "flash.img").string() + ",log=" + log.string();
  // A blank device is never up to date, whatever its erased stamps say.
  CliRun run = runCli(dir, {"update", "--skip-same", "--device", device, "--package", package});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(endsWith(run.out, "Update Successfully!\n")) << run.out;

  const int before = writesIn(log);
  run = runCli(dir, {"update", "--skip-same", "--device", device, "--package", package});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "already up to date\n");
  // Nothing but what opening a device may write: its client id (0x1F000).
  const std::vector<Json> lines = logLines(log);
  int seen = 0;
  for (const Json& l : lines) {
    if (l["cmd"] != "write" || ++seen <= before) continue;
    EXPECT_EQ(l["address"], 0x1F000) << l.dump();
  }

  // Without --skip-same it says so and writes all the same.
  run = runCli(dir, {"update", "--device", device, "--package", package});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("data date 2021-06-15 already equals the package's"), std::string::npos)
      << run.err;
  EXPECT_GT(writesIn(log), before);
}

// --skip-same judges what the device holds when the write would begin, not
// what it held at the open: another Tarnlo may have written it in between
// (here while the run fetches the update index, which the test holds back).
TEST(CliGuard, SkipSameJudgesWhatTheDeviceHoldsWhenTheWriteWouldBegin) {
  TempDir dir;
  const fs::path newer = buildPackage(dir, PackageOptions{}, "newer.kpx");  // 2021-06-15
  Json older = manifest(PackageOptions{});
  older["sections"]["gpsData2"]["stamp"] = "2020-01-01";
  const auto content = ZEF_Manifest_read(older, dir.path());
  ASSERT_TRUE(content) << content.error();
  std::string error;
  ASSERT_TRUE(ZEF_Builder_writeKpxFile(*content, dir / "older.kpx", &error)) << error;

  struct Case {
    const char* what;
    fs::path atOpen;     // what the device holds when the run opens it
    fs::path meanwhile;  // what another Tarnlo writes before the run's write would begin
    bool written;        // the run writes the index's (newer) package
  };
  const Case cases[] = {
      {"brought up to date meanwhile", dir / "older.kpx", newer, false},
      {"taken back meanwhile", newer, dir / "older.kpx", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path image = dir / "flash.img";
    fs::remove(image);
    const std::string device = "sim-hid:" + image.string() + ",create";
    ASSERT_EQ(runCli(dir, {"update", "--device", device, "--package", c.atOpen.string()}).exitCode,
              0);
    testsupport::GatedHttpServer server({{"/newer.kpx", slurp(newer)}}, "/index", [&] {
      testsupport::ChildOptions quiet;
      quiet.input = testsupport::nullDevice();
      const CliRun other = testsupport::waitChild(testsupport::startChild(
          dir.path(),
          {TARNLO_CLI_PATH, "update", "--device", device, "--package", c.meanwhile.string()}, quiet,
          "-other"));
      EXPECT_EQ(other.exitCode, 0) << other.err;
    });
    ASSERT_TRUE(server.running());
    server.put("/index", "9\n" + server.url("/newer.kpx") + "\n");
    const fs::path log = dir / (std::string(c.what) + ".jsonl");
    const CliRun run =
        runCli(dir, {"update", "--skip-same", "--device", device + ",log=" + log.string(),
                     "--online", "--index-url", server.url("/index")});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // Opening the device may write its client id (0x1F000); nothing else
    // goes out unless the package is written.
    int writes = 0;
    for (const Json& l : logLines(log)) writes += l["cmd"] == "write" && l["address"] != 0x1F000;
    if (c.written) {
      EXPECT_TRUE(endsWith(run.out, "Update Successfully!\n")) << run.out;
      EXPECT_GT(writes, 0);
    } else {
      EXPECT_EQ(run.out, "already up to date\n");
      EXPECT_EQ(writes, 0);
    }
    EXPECT_EQ(info(dir, device)["dataDate"], "2021-06-15");
  }
}

#if defined(_WIN32)
// Ctrl-C reaches a console program through its console: Wine gives a test's child none that
// GenerateConsoleCtrlEvent can reach (it refuses, or nothing arrives), so these are Linux's.
TEST(CliGuard, TheFirstInterruptStopsAtTheNextSafePoint) {
  GTEST_SKIP() << "Wine delivers no console control event to a test's child";
}
TEST(CliGuard, ASecondInterruptStopsAtOnce) {
  GTEST_SKIP() << "Wine delivers no console control event to a test's child";
}
#else
// A child whose output goes to files, signalled while it runs.
struct Running {
  pid_t pid = -1;
  fs::path err;
};

Running start(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), TARNLO_CLI_PATH);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Running running;
  running.err = dir / "stderr.txt";
  const fs::path out = dir / "stdout.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, running.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  if (posix_spawn(&running.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    running.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return running;
}

// Waits (at most 20 s) until the file holds `text`.
bool waitFor(const fs::path& file, const std::string& text) {
  for (int i = 0; i < 2000; ++i) {
    if (slurp(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Most of this package is gps data, the first region written: a paced write
// is inside it from its first tenth to well past the half.
PackageOptions largeGps() {
  PackageOptions o;
  o.gpsPoints = 6000;
  return o;
}

TEST(CliGuard, TheFirstInterruptStopsAtTheNextSafePoint) {
  TempDir dir;
  const std::string package = buildPackage(dir, largeGps()).string();
  const fs::path log = dir / "log.jsonl";
  const std::string device =
      "sim-hid:" + (dir / "flash.img").string() + ",pace=usb-fs,log=" + log.string();
  Running run = start(dir, {"update", "--device", device, "--package", package});
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(waitFor(run.err, "progress ")) << slurp(run.err);
  ::kill(run.pid, SIGINT);
  int status = 0;
  ::waitpid(run.pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << slurp(run.err);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = slurp(run.err);
  EXPECT_NE(err.find("writing \xE2\x80\x94 interrupting now leaves the device half written; press "
                     "Ctrl-C again to stop anyway"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("stopped at a safe point"), std::string::npos) << err;
  // The gps data went in whole; nothing after it did: the failure is the
  // next region's (the voice data, -4), never the gps data's own.
  const std::string out = slurp(dir / "stdout.txt");
  EXPECT_TRUE(endsWith(out, "Update Failed!  -4\n")) << out;
  std::uint32_t gpsAt = 0;
  std::uint64_t gpsBytes = 0;
  std::uint32_t lastAt = 0;
  for (const Json& l : logLines(log)) {
    if (l["cmd"] != "write") continue;
    lastAt = l["address"].get<std::uint32_t>();
    if (l["address"].get<std::uint32_t>() >= 0x21000) {
      if (gpsAt == 0) gpsAt = lastAt;
      gpsBytes += l["length"].get<std::uint64_t>();
    }
  }
  const Json checked =
      Json::parse(runCli(dir, {"check", "--device", "sim-hid:" + (dir / "flash.img").string(),
                               "--package", package, "--json"})
                      .out);
  EXPECT_EQ(gpsAt, checked["layout"]["gps"][0].get<std::uint32_t>());
  EXPECT_GE(gpsBytes, checked["data"]["gps"]["size"].get<std::uint64_t>());
  EXPECT_EQ(lastAt - gpsAt < gpsBytes, true);

  // The device is sane: its records read, with the package's layout and date.
  const Json after = info(dir, "sim-hid:" + (dir / "flash.img").string());
  EXPECT_EQ(after["connected"], true);
  EXPECT_EQ(after["model"], "RQ17");
  EXPECT_EQ(after["noStoredInfo"], false);
}

TEST(CliGuard, ASecondInterruptStopsAtOnce) {
  TempDir dir;
  const std::string package = buildPackage(dir, largeGps()).string();
  const std::string device = "sim-hid:" + (dir / "flash.img").string() + ",pace=usb-fs";
  Running run = start(dir, {"update", "--device", device, "--package", package});
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(waitFor(run.err, "progress ")) << slurp(run.err);
  ::kill(run.pid, SIGINT);
  ASSERT_TRUE(waitFor(run.err, "press Ctrl-C again"));
  ::kill(run.pid, SIGINT);
  int status = 0;
  ::waitpid(run.pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

#endif

}  // namespace
