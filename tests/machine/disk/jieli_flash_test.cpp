// The Jieli flash driver with the stand-in tool: a real process started in
// the tool folder, a simulated disk device that restarts into its loader and
// comes back once the tool has "flashed" it, and the tool's verdict chosen
// through the environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <cstdlib>

#include "disk_fixture.h"
#include "machine/disk/jieli_driver.h"
#include "machine/disk/jieli_tool_files.h"
#include "sim_fixture.h"
#include "support/env_override.h"
#include "support/local_http_server.h"
#include "support/platform.h"
#include "support/program_path.h"
#include "support/skipping_clock.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"
#include "zef_common/env.h"
#include "zef_common/path.h"
#include "zef_common/path_text.h"
#include "zef_common/process.h"
#include "zef_common/sha256.h"

using disktest::readFile;
using disktest::readLines;
using disktest::writeFile;

namespace {

const std::filesystem::path kStandIn =
    std::filesystem::path(TARNLO_TOOLS_DIR) / "fake-isd-download";

using testsupport::onPath;

std::string digestOf(const std::filesystem::path& file) {
  return ZEF_Sha256_hex(*ZEF_Sha256_ofFile(file));
}

std::vector<std::uint8_t> firmwareBundle() {
  const auto bytes = [](std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  return disktest::jieliBundle({{"uboot.boot", bytes("boot code")},
                                {"sdk.app", bytes("application")},
                                {"bt_cfg.bin", bytes("bt")},
                                {"ffat.bin", bytes("fat image")}});
}

struct JieliFlash : disktest::SimFixture {
  // The data folder (the Wine prefix) is the test's own.
  testsupport::EnvOverride dataHome{"XDG_DATA_HOME", (tmp / "data").string()};
  std::filesystem::path toolFolder() const { return tmp / "TolveUpdate"; }
  std::filesystem::path toolLog() const { return tmp / "tool.jsonl"; }
  int rechecks = 0;

  ZEF_JieliConfig config() {
    ZEF_JieliConfig c;
    c.tempFolder = tmp.path();
    c.launcher = onPath("python3");
    c.toolDigest = digestOf(kStandIn);
    c.loaderDigest = digestOf(tmp / "loader.bin");
    c.archiveUrl = "http://127.0.0.1:9/none.zip";
    // The build's waits, on a clock that skips them: the loader wait and the
    // settle pause cost no real time, and the clock tells how long they were.
    c.clock = &pauses();
    c.progressTickMs = 5;
    c.fetchTool = false;
    c.userToolFolder = tmp / "user-tools";  // none installed unless a test puts one there
    return c;
  }
  static ZEF_FakeClock& pauses() { return testsupport::skippingClock(); }
  // Milliseconds of pauses since the last call.
  std::uint64_t pausedMs() {
    const std::uint64_t now = pauses().now();
    return now - std::exchange(pausedSince, now);
  }
  std::uint64_t pausedSince = pauses().now();

  void SetUp() override {
    ASSERT_FALSE(onPath("python3").empty());
    writeFile(tmp / "loader.bin", {0x42, 0x52});
    std::filesystem::create_directories(toolFolder());
    std::filesystem::copy_file(kStandIn, toolFolder() / "isd_download.exe");
    std::filesystem::copy_file(tmp / "loader.bin", toolFolder() / "br21loader.bin");
    ZEF_Jieli_startup(config());
    ZEF_Jieli_setRecheckHook([this](std::uintptr_t, const ZEF_UpdatePlan*) { ++rechecks; });
    ZEF_Env_set("FAKE_ISD_SIM_DISK", ZEF_Path_toUtf8(drive()));
    ZEF_Env_set("FAKE_ISD_LOG", ZEF_Path_toUtf8(toolLog()));
    ZEF_Env_set("FAKE_ISD_VERDICT", std::nullopt);
    ZEF_Env_set("FAKE_ISD_VERDICT_NOKEY", std::nullopt);
    ZEF_Env_set("FAKE_ISD_KEY", std::string(zef_settings::kJieliChipKey));
  }
  void TearDown() override {
    ZEF_Jieli_setRecheckHook({});
    for (const char* name : {"FAKE_ISD_SIM_DISK", "FAKE_ISD_LOG", "FAKE_ISD_VERDICT",
                             "FAKE_ISD_VERDICT_NOKEY", "FAKE_ISD_KEY"}) {
      ZEF_Env_set(name, std::nullopt);
    }
  }

  int flash(std::filesystem::path* log = nullptr) {
    const auto bundle = firmwareBundle();
    return ZEF_Jieli_flash(machine.get(), bundle, nullptr, log);
  }
  std::size_t toolRuns() const { return readLines(toolLog()).size(); }
};

TEST_F(JieliFlash, StartUpPreparesTheToolFolder) {
  EXPECT_EQ(ZEF_Jieli_toolFolder(), toolFolder() / "");
  const auto key = readFile(toolFolder() / "AC690X.key");
  EXPECT_EQ(std::string(key.begin(), key.end()), zef_settings::kJieliChipKey);
  std::size_t configSize = 0;
  for (std::string_view line : kZEF_JieliConfigLines) configSize += line.size() + 2;
  EXPECT_EQ(readFile(toolFolder() / "isd_tools.cfg").size(), configSize);
  EXPECT_TRUE(ZEF_Jieli_toolVerified());
}

TEST_F(JieliFlash, ACompleteVerdictFlashesTheDeviceAndLooksForItAgain) {
  makeDevice(true);
  openMachine();
  std::filesystem::path toolOutput;
  ASSERT_EQ(flash(&toolOutput), 0);
  // One loader poll found the drive gone; the tool started after the settle pause.
  const ZEF_JieliConfig defaults;
  EXPECT_EQ(pausedMs(), std::uint64_t(defaults.loaderPollMs + defaults.toolSettleMs));
  EXPECT_EQ(toolOutput, toolFolder() / "download_info.txt");
  const auto output = readFile(toolOutput);
  EXPECT_NE(std::string(output.begin(), output.end()).find("download complete"), std::string::npos);
  EXPECT_EQ(toolRuns(), 1u);
  const auto app = readFile(tmp / "drive.flashed" / "sdk.app");
  EXPECT_EQ(std::string(app.begin(), app.end()), "application");
  EXPECT_TRUE(device->present());  // back from its loader
  EXPECT_FALSE(machine->toolRunning());
  EXPECT_EQ(rechecks, 1);
  const auto lines = readLines(log());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), R"({"cmd": "loader", "address": 0, "length": 0, "xorOk": true})");
}

TEST_F(JieliFlash, AFileModeDeviceIsSentToItsLoaderThroughUpbuf) {
  makeDevice(false);
  openMachine();
  EXPECT_EQ(flash(), 0);
  EXPECT_TRUE(std::filesystem::exists(tmp / "drive.flashed" / "ffat.bin"));
}

TEST_F(JieliFlash, AMissingVerdictTriesTheSecondCommandLine) {
  makeDevice(true);
  openMachine();
  ZEF_Env_set("FAKE_ISD_VERDICT", std::string("none"));
  ZEF_Env_set("FAKE_ISD_VERDICT_NOKEY", std::string("complete"));
  EXPECT_EQ(flash(), 0);
  const auto runs = readLines(toolLog());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0].find("\"-key\""), std::string::npos);
  EXPECT_EQ(runs[1].find("\"-key\""), std::string::npos);
}

TEST_F(JieliFlash, NoVerdictFromEitherRunGives1) {
  makeDevice(true);
  openMachine();
  ZEF_Env_set("FAKE_ISD_VERDICT", std::string("none"));
  EXPECT_EQ(flash(), 1);
  EXPECT_EQ(toolRuns(), 2u);
  EXPECT_EQ(rechecks, 0);
}

TEST_F(JieliFlash, DeviceOfflineGives4AfterBothRuns) {
  makeDevice(true);
  openMachine();
  ZEF_Env_set("FAKE_ISD_VERDICT", std::string("offline"));
  EXPECT_EQ(flash(), 4);
  EXPECT_EQ(toolRuns(), 2u);
}

TEST_F(JieliFlash, AnOfflineFirstRunIsFollowedByTheSecondWhoseVerdictCounts) {
  makeDevice(true);
  openMachine();
  ZEF_Env_set("FAKE_ISD_VERDICT", std::string("offline"));
  ZEF_Env_set("FAKE_ISD_VERDICT_NOKEY", std::string("complete"));
  EXPECT_EQ(flash(), 0);
  EXPECT_EQ(toolRuns(), 2u);
}

TEST_F(JieliFlash, ADeviceThatNeverLeavesGives5AndARecheck) {
  makeDevice(true);
  // A drive list that always shows the device, whatever it was told.
  auto stuck = std::make_shared<disktest::ListedBackend>();
  stuck->drives = {{drive(), "sdx1", "JL  DEVI"}};
  ZEF_DiskMachineDeps d = deps();
  d.backend = stuck;
  machine = std::make_shared<ZEF_MachineDisk>(&progress, d);
  ASSERT_TRUE(machine->open(drive(), 0));
  EXPECT_EQ(flash(), 5);
  // It was given every round of the loader wait, and no settle pause after it.
  const ZEF_JieliConfig defaults;
  EXPECT_EQ(pausedMs(), std::uint64_t(defaults.loaderRounds) *
                            (defaults.loaderPollMs + defaults.loaderPauseMs));
  EXPECT_EQ(toolRuns(), 0u);
  EXPECT_EQ(rechecks, 1);
  EXPECT_FALSE(machine->toolRunning());
}

TEST_F(JieliFlash, AToolOfAnotherDigestIsDeletedAndGives3) {
  makeDevice(true);
  openMachine();
  writeFile(toolFolder() / "isd_download.exe", {'#', '!'});
  EXPECT_EQ(flash(), 3);
  EXPECT_FALSE(std::filesystem::exists(toolFolder() / "isd_download.exe"));
  EXPECT_EQ(toolRuns(), 0u);
  EXPECT_EQ(rechecks, 1);
  EXPECT_EQ(flash(), 3);  // and stays missing
}

TEST_F(JieliFlash, WithoutDigestsTheToolIsNeverRun) {
  ZEF_JieliConfig c = config();
  c.toolDigest = "";  // the build's, which this build leaves empty
  c.loaderDigest = "";
  if (!zef_settings::kJieliToolSha256.empty()) GTEST_SKIP() << "this build carries digests";
  ZEF_Jieli_startup(c);
  makeDevice(true);
  openMachine();
  EXPECT_EQ(flash(), 3);
  EXPECT_EQ(toolRuns(), 0u);
  EXPECT_TRUE(std::filesystem::exists(toolFolder() / "isd_download.exe"));  // not ours to judge
}

// A tool the user installed runs as it is: no digest, no download, and its
// folder is left alone (the driver's own files go to its private folder).
TEST_F(JieliFlash, TheUsersOwnToolRunsWithoutADigest) {
  ZEF_JieliConfig c = config();
  c.toolDigest = c.loaderDigest = "";  // the build's, empty here
  if (!zef_settings::kJieliToolSha256.empty()) GTEST_SKIP() << "this build carries digests";
  std::filesystem::remove(toolFolder() / "isd_download.exe");
  std::filesystem::remove(toolFolder() / "br21loader.bin");
  const auto user = tmp / "user-tools";
  std::filesystem::create_directories(user);
  std::filesystem::copy_file(kStandIn, user / "isd_download.exe");
  std::filesystem::copy_file(tmp / "loader.bin", user / "br21loader.bin");
  ZEF_Jieli_startup(c);
  EXPECT_EQ(ZEF_Jieli_userToolFolder(), user);
  makeDevice(true);
  openMachine();

  EXPECT_EQ(flash(), 0);
  EXPECT_EQ(toolRuns(), 1u);
  EXPECT_EQ(readFile(toolFolder() / "isd_download.exe"), readFile(kStandIn));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(user)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"br21loader.bin", "isd_download.exe"}));

  // Only one of the two installed: the other still needs its digest.
  std::filesystem::remove(user / "br21loader.bin");
  EXPECT_EQ(flash(), 3);
}

// Through a launcher (Wine) the tool runs in the program's own Wine prefix,
// the dashcam tool's, not in whatever prefix the user's environment names;
// its first start there declines Wine's runtime downloads, which would wait
// for an answer on a window nobody sees.
TEST_F(JieliFlash, ThroughALauncherTheToolRunsInTheProgramsWinePrefix) {
  if (testsupport::kWindows) GTEST_SKIP() << "Windows runs the tool itself, in no Wine prefix";
  testsupport::EnvOverride userPrefix("WINEPREFIX", (tmp / "users-wine").string());
  testsupport::EnvOverride debug("WINEDEBUG", std::nullopt);
  testsupport::EnvOverride overrides("WINEDLLOVERRIDES", std::nullopt);
  const auto seen = tmp / "launcher-env.txt";
  const auto launcher = tmp / "launcher.sh";
  {
    std::ofstream script(launcher);
    script << "#!/bin/sh\n"
           << R"(printf '%s|%s|%s\n' "$WINEPREFIX" "$WINEDEBUG" "$WINEDLLOVERRIDES" >> ')"
           << seen.string() << "'\n"
           << "exec '" << onPath("python3").string() << R"(' "$@")"
           << "\n";
  }
  std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
  ZEF_JieliConfig c = config();
  c.launcher = launcher;
  ZEF_Jieli_startup(c);
  ZEF_Env_set("FAKE_ISD_SIM_DISK", std::nullopt);  // the tool on its own, without a device
  const auto bundle = firmwareBundle();
  const std::string prefix = (tmp / "data" / "tarnlo" / "wine").string();

  ASSERT_EQ(ZEF_Jieli_flash(nullptr, bundle, nullptr, nullptr), 0);
  EXPECT_EQ(readLines(seen), std::vector<std::string>{prefix + "|-all|mscoree=;mshtml="});
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "data" / "tarnlo"));

  // Once Wine has made the prefix, the runtimes are no longer declined, and
  // a WINEDEBUG the user set is theirs.
  std::filesystem::create_directories(prefix);
  writeFile(std::filesystem::path(prefix) / ".update-timestamp", {'1'});
  testsupport::EnvOverride userDebug("WINEDEBUG", "+process");
  std::filesystem::remove(seen);
  ASSERT_EQ(ZEF_Jieli_flash(nullptr, bundle, nullptr, nullptr), 0);
  EXPECT_EQ(readLines(seen), std::vector<std::string>{prefix + "|+process|"});
}

TEST_F(JieliFlash, ABundleWithoutItsMarkerGives2BeforeTheDeviceIsTouched) {
  makeDevice(true);
  openMachine();
  auto bundle = firmwareBundle();
  bundle[0] ^= 0xFF;
  EXPECT_EQ(ZEF_Jieli_flash(machine.get(), bundle, nullptr, nullptr), 2);
  EXPECT_TRUE(readLines(log()).empty());
  EXPECT_EQ(ZEF_Jieli_flash(machine.get(), {}, nullptr, nullptr), 6);
}

TEST_F(JieliFlash, WithoutAMachineTheToolRunsOnItsOwn) {
  ZEF_Env_set("FAKE_ISD_SIM_DISK", std::nullopt);
  const auto bundle = firmwareBundle();
  EXPECT_EQ(ZEF_Jieli_flash(nullptr, bundle, nullptr, nullptr), 0);
}

TEST_F(JieliFlash, APackageWithFirmwareIsFlashedByTheDiskWriter) {
  makeDevice(true);
  openMachine();
  const auto bundle = firmwareBundle();
  ZEF_UpdatePlan plan;
  plan.deviceInfo = machine->info();
  plan.writeProgram = true;
  plan.program.borrow(bundle, false);
  EXPECT_EQ(ZEF_MachineDisk_writeKpx(machine.get(), plan), 0);
  EXPECT_TRUE(std::filesystem::exists(tmp / "drive.flashed" / "uboot.boot"));
  EXPECT_EQ(progress.lastValue, 10000u);
}

// The fetch: from a cached archive, or from the update server.
struct JieliFetch : JieliFlash {
  void makeArchive(const std::filesystem::path& archive) {
    ZEF_StreamPtr out(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.write(sys.argv[2], 'jl_flash/isd_download.exe')\n"
        "    z.write(sys.argv[3], 'jl_flash/br21loader.bin')\n";
    ASSERT_EQ(ZEF_Process_run(onPath("python3"),
                              {"-c", script, archive.string(), kStandIn.string(),
                               (tmp / "loader.bin").string()},
                              tmp.path(), out.get()),
              1);
  }
};

TEST_F(JieliFetch, ACachedArchiveIsUsedWithoutADownload) {
  std::filesystem::remove(toolFolder() / "isd_download.exe");
  makeArchive(tmp / "jl_flash.zip");
  ZEF_Jieli_fetchTool();
  EXPECT_TRUE(ZEF_Jieli_toolVerified());
}

TEST_F(JieliFetch, TheArchiveIsDownloadedWhenMissingAndItsFilesChecked) {
  std::filesystem::remove(toolFolder() / "isd_download.exe");
  std::filesystem::create_directory(tmp / "server");
  makeArchive(tmp / "server" / "jl_flash.zip");
  auto server = testsupport::LocalHttpServer::files(tmp / "server");
  ASSERT_TRUE(server);
  ZEF_JieliConfig c = config();
  c.archiveUrl = server->url("/jl_flash.zip");
  c.fetchTool = true;
  c.clock = nullptr;     // the wait for the download is a real one
  ZEF_Jieli_startup(c);  // starts the fetch in the background
  ZEF_Jieli_waitForFetch();
  EXPECT_TRUE(ZEF_Jieli_toolVerified());
  EXPECT_TRUE(std::filesystem::exists(tmp / "jl_flash.zip"));
  EXPECT_FALSE(std::filesystem::exists(ZEF_Path_partialFor(tmp / "jl_flash.zip.cfg")));

  // An archive whose tool is not the expected one is not kept.
  std::filesystem::remove(toolFolder() / "isd_download.exe");
  c.toolDigest = std::string(64, '0');
  ZEF_Jieli_startup(c);
  ZEF_Jieli_waitForFetch();
  EXPECT_FALSE(std::filesystem::exists(toolFolder() / "isd_download.exe"));
}

// A tool that may not run is known before the device is asked to restart:
// a device sent to its loader with nothing to flash it would stay there.
TEST_F(JieliFlash, WithNoToolItMayRunTheDeviceIsNeverSentToItsLoader) {
  enum class Tool { missing, foreign, noDigests };
  for (const bool commandMode : {true, false}) {
    for (const Tool tool : {Tool::missing, Tool::foreign, Tool::noDigests}) {
      SCOPED_TRACE(::testing::Message()
                   << "command mode " << commandMode << ", case " << static_cast<int>(tool));
      // The last case's device goes first: Windows removes no file it still has open.
      machine.reset();
      device.reset();
      backend.reset();
      std::filesystem::remove_all(drive());
      std::filesystem::remove(ZEF_SimDisk_loaderMarker(drive()));
      std::filesystem::remove(log());
      std::filesystem::remove(toolFolder() / "isd_download.exe");
      std::filesystem::copy_file(kStandIn, toolFolder() / "isd_download.exe");
      ZEF_JieliConfig c = config();
      if (tool == Tool::missing) std::filesystem::remove(toolFolder() / "isd_download.exe");
      if (tool == Tool::foreign) writeFile(toolFolder() / "isd_download.exe", {'#', '!'});
      if (tool == Tool::noDigests) c.toolDigest = c.loaderDigest = "";  // the build's, empty here
      ZEF_Jieli_startup(c);
      backend = std::make_shared<ZEF_SimDriveBackend>();
      makeDevice(commandMode);
      openMachine();

      EXPECT_EQ(flash(), 3);
      EXPECT_EQ(toolRuns(), 0u);
      EXPECT_TRUE(device->present());
      EXPECT_FALSE(device->inLoader());
      for (const std::string& line : readLines(log())) {
        EXPECT_EQ(line.find("\"loader\""), std::string::npos) << line;
      }
      if (!commandMode) {
        EXPECT_EQ(readFile(drive() / "upbuf.dat"), std::vector<std::uint8_t>(5, 0xFF));
      }
      EXPECT_FALSE(machine->toolRunning());
    }
  }
}

}  // namespace
