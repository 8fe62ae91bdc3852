// tarnlo-cli info and update run as child processes against simulated HID
// devices (image files) and packages built by the builder.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/hid_package.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace hidstack;

using testsupport::slurp;
using CliRun = testsupport::ChildRun;

using testsupport::endsWith;
using testsupport::cli::runCliOnTerminal;

// Runs one command to its end and hands back its exit code and streams. The env entries are
// NAME=value texts for the child; the online test uses them to set TMPDIR.
CliRun runCli(const TempDir& dir, std::vector<std::string> args,
              std::vector<std::string> env = {}) {
  testsupport::ChildOptions options;
  options.env = std::move(env);
  return testsupport::cli::runCli(dir, std::move(args), options);
}

// Reads a simulated device's command log, one JSON object to a line. A log that is not there gives
// an empty list, while a line that is not JSON throws and so fails the test.
std::vector<Json> logLines(const fs::path& path) {
  std::vector<Json> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(Json::parse(line));
  return lines;
}

// Each test gets a fresh folder and so starts without an image. Within a test the runs are
// separate processes, and what one leaves for the next is in the files: the flash image holds the
// whole state of the device.
class CliHid : public testing::Test {
 protected:
  // The options are appended as they stand, so they must begin with a comma: ",capacity=212992"
  // gives "sim-hid:.../flash.img,capacity=212992". Without options an existing image is opened at
  // its own size.
  std::string device(const std::string& options = "") const {
    return "sim-hid:" + (dir / "flash.img").string() + options;
  }
  // Not a pure read: it makes the image when there is none, and opening a blank device writes its
  // client id. It passes no options, so a test that needs a log or a pace builds its own call.
  Json info() {
    const CliRun run = runCli(dir, {"info", "--device", device(), "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return Json::parse(run.out);
  }
  // Reads the image file anew at each call, so it sees what the last run left. The range must lie
  // inside the image, as the iterators are not checked.
  std::vector<std::uint8_t> flash(std::size_t at, std::size_t n) {
    const std::string bytes = slurp(dir / "flash.img");
    return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  TempDir dir;
};

TEST_F(CliHid, ABlankDeviceIsUpdatedAndThenShowsItsNewData) {
  // This call also makes the image, so the update below meets a device that has its client id but
  // no stored data yet.
  Json before = info();
  EXPECT_EQ(before["connected"], true);
  EXPECT_EQ(before["accepted"], true);
  EXPECT_EQ(before["noStoredInfo"], true);
  EXPECT_EQ(before["firmware"], 1046);
  // The size of an image made without a capacity option: 8 * 1024 * 1024 bytes.
  EXPECT_EQ(before["capacity"], 8388608);
  EXPECT_EQ(before["settingsVersion"], -1);
  EXPECT_EQ(before["brand"], "TOLV");  // the device check wrote it

  const fs::path package = buildPackage(dir, PackageOptions{});
  const CliRun run = runCli(dir, {"update", "--device", device(), "--package", package.string()});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(endsWith(run.out, "Update Successfully!\n")) << run.out;

  // A new process reads these values back from the image, so they show what the update stored, not
  // what it had in memory.
  const Json after = info();
  EXPECT_EQ(after["model"], "RQ17");
  EXPECT_EQ(after["upperLayout"], true);
  EXPECT_EQ(after["noStoredInfo"], false);
  EXPECT_EQ(after["dataDate"], "2021-06-15");
  EXPECT_EQ(after["dataDateText"], "20210615");
  // Compares the raw bytes at the program's address with the builder's own, so this holds without
  // trusting anything the program reports.
  EXPECT_EQ(flash(0x9000, programImage(PackageOptions{}).size()), programImage(PackageOptions{}));
}

// stdout holds the result only; the writer's log lines are shown with -v
// (on stderr) or kept with --log-file, and -q leaves out the progress.
// A run killed while it makes a new image leaves no image, never a short
// one that the next run would take for a device of that size.
TEST_F(CliHid, ARunKilledWhileMakingTheImageLeavesNoShortOne) {
  // 67108864 bytes, eight times the default. The size gives the kill time to land while the image
  // is being made, and keeps this image distinct from the default one checked further down.
  constexpr std::uint64_t kCapacity = 64u << 20;
  const fs::path image = dir / "flash.img";
  // Unlike runCli this returns while the child still runs, which is what lets the test kill it
  // halfway.
  testsupport::StartedChild child = testsupport::startChild(
      dir.path(),
      {TARNLO_CLI_PATH, "info", "--device", device(",capacity=" + std::to_string(kCapacity))});
  ASSERT_GT(child.pid, 0);
  // The finished image counts too: a quick child may be done with its part between two polls, and
  // waiting for the part alone would then run into the timeout.
  const auto making = [&] {
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("flash.img.partial-", 0) == 0) return true;
    return fs::exists(image);
  };
  EXPECT_TRUE(testsupport::eventually(making));
  // Killing is not enough: the child must also be waited for, so that it can change no more files
  // when the folder is looked at. From then on its pid stands for a maker that no longer runs.
  testsupport::killChild(child);
  (void)testsupport::waitChild(child);
  // Killed before the image was whole, or after: never in between.
  const bool whole = fs::exists(image);
  // Which way it goes depends on timing, and both are right. A whole image must have the full
  // size, which info reads from the file as no capacity is given; it is then removed so that both
  // ways go on without an image.
  if (whole) {
    EXPECT_EQ(fs::file_size(image), kCapacity);
    EXPECT_EQ(info().value("capacity", std::uint64_t{0}), kCapacity);
    fs::remove(image);
  }
  // The next run makes the missing image anew, of the size it asks for (the
  // default), and takes away the parts killed runs left. A part whose maker
  // still runs (this test stands for one) and another image's part stay.
  const fs::path killedMaker = dir / ("flash.img.partial-" + std::to_string(child.pid) + "-9");
  // A part is named by its image, its maker's pid and a number. This process is alive throughout,
  // so its part must be kept, while the one with the reaped child's pid must go.
  const fs::path makerRuns = dir / ("flash.img.partial-" + std::to_string(::getpid()) + "-1");
  const fs::path otherImage = dir / ("other.img.partial-" + std::to_string(child.pid) + "-1");
  for (const fs::path& part : {killedMaker, makerRuns, otherImage}) {
    testsupport::writeBytes(part, Bytes(16, 0));
  }
  // 8388608, not 67108864: the new image took nothing from the killed run. A missing key reads as
  // 0 and fails here instead of throwing.
  EXPECT_EQ(info().value("capacity", std::uint64_t{0}), 8u << 20);
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    // Other names pass by the first half, "other.img.partial-..." among them; of this image's
    // parts only makerRuns may remain. A part the killed child itself left is caught here as well.
    EXPECT_TRUE(name.rfind("flash.img.partial-", 0) != 0 || e.path() == makerRuns) << name;
  }
  // The loop sees only what is left, so it would also pass if too much had been removed.
  EXPECT_TRUE(fs::exists(makerRuns));
  EXPECT_TRUE(fs::exists(otherImage));
}

TEST_F(CliHid, TheStreamsKeepTheResultApart) {
  const fs::path package = buildPackage(dir, PackageOptions{});
  const std::vector<std::string> update = {"update", "--device", device(), "--package",
                                           package.string()};
  // Takes its argument by value and puts the common arguments in front, since the command name
  // must come first: {"-v"} becomes update --device ... --package ... -v.
  const auto with = [&update](std::vector<std::string> extra) {
    extra.insert(extra.begin(), update.begin(), update.end());
    return extra;
  };
  const std::string result = "Tarnlo: Update Successfully!\n";

  CliRun run = runCli(dir, update);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The whole of stdout is compared, not just its end, so a stray log or progress line would fail
  // the test.
  EXPECT_EQ(run.out, result);
  EXPECT_EQ(run.err.find("[INFO]"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("progress  100.00%"), std::string::npos) << run.err;

  run = runCli(dir, with({"-v"}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, result);
  EXPECT_NE(run.err.find("[INFO]"), std::string::npos) << run.err;

  const fs::path log = dir / "writer.log";
  run = runCli(dir, with({"-q", "--log-file", log.string()}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, result);
  // Quiet empties stderr, yet the log file below still gets its lines: the file does not depend on
  // what is shown.
  EXPECT_EQ(run.err, "");
  EXPECT_NE(slurp(log).find("[INFO]"), std::string::npos);
}

// A write draws the bar a download does: a paced write (about a second)
// shows its speed and the time left beside the percent.
TEST_F(CliHid, AWriteShowsItsSpeedAndTimeLeft) {
  PackageOptions options;
  options.gpsPoints = 3000;
  const fs::path package = buildPackage(dir, options);
  const CliRun run =
      runCli(dir, {"update", "--device", device(",pace=usb-fs"), "--package", package.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // A search, so one such line anywhere will do, for example "progress   42.50%  812.3 KiB/s  0:01
  // left". It needs a write that lasts long enough to be measured.
  EXPECT_TRUE(std::regex_search(run.err, std::regex("progress +[0-9.]+%  [0-9.]+ [KM]iB/s  "
                                                    "[0-9]+:[0-9]{2} left\n")))
      << run.err;
  // At the end the line break follows the speed directly: with nothing left to write, no time is
  // shown.
  EXPECT_TRUE(std::regex_search(run.err, std::regex("progress  100.00%  [0-9.]+ [KM]iB/s\n")))
      << run.err;
}

TEST_F(CliHid, TheTextFormShowsEveryField) {
  const CliRun run = runCli(dir, {"info", "--device", device()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Only the labels are looked for. The device is blank, so a field must be listed even when
  // nothing is stored for it.
  for (const char* field :
       {"connected", "accepted", "model", "firmware", "capacity", "upper layout", "no stored info",
        "settings version", "data date", "brand"}) {
    EXPECT_NE(run.out.find(field), std::string::npos) << field;
  }
}

TEST_F(CliHid, AnUnplugDuringTheGpsDataFailsWithMinus7) {
  const fs::path package = buildPackage(dir, PackageOptions{});
  // A dry run's command log says how many reports the host sends up to the
  // gps data, the first region after the main sector.
  {
    // A folder of its own keeps the real device untouched, so both runs start from the same blank
    // state and send the same reports up to the unplug.
    TempDir dry;
    const std::string deviceText =
        "sim-hid:" + (dry / "flash.img").string() + ",log=" + (dry / "log.jsonl").string();
    ASSERT_EQ(
        runCli(dry, {"update", "--device", deviceText, "--package", package.string()}).exitCode, 0);
    std::uint64_t reports = 0;
    bool afterMain = false;
    for (const Json& line : logLines(dry / "log.jsonl")) {
      reports += 1;
      if (line["cmd"] != "write") continue;
      if (afterMain) break;
      // A write is one command report and then its data in reports of 64 bytes: a length of 4096
      // adds 64 to the 1 already counted, 65 in all.
      reports += line["length"].get<std::uint64_t>() / 64;
      // Once the main sector is written, the next write is the first of the gps data. Its command
      // is counted before the break but its data is not, so reports + 3 falls three reports into
      // that data.
      afterMain = line["address"] == 0x1E000;
    }
    // Without a write to the main sector the count would cover the whole log and place the unplug
    // nowhere useful.
    ASSERT_TRUE(afterMain);
    const CliRun run =
        runCli(dir, {"update", "--device", device(",unplug-after=" + std::to_string(reports + 3)),
                     "--package", package.string()});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(endsWith(run.out, "Update Failed!  -7\n")) << run.out;
    // Beside it, in plain words: the step and its address.
    EXPECT_NE(run.err.find("tarnlo-cli update: writing the gps data at 0x"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("failed (-7)"), std::string::npos) << run.err;
  }
}

TEST_F(CliHid, AnotherBrandsDeviceIsRejectedAndNotWritten) {
  {
    // One MiB of 0xFF, as erased flash reads, so the client id set next is the only thing on the
    // device.
    std::vector<std::uint8_t> image(0x100000, 0xFF);
    std::copy_n("ABCD", 4, image.begin() + 0x18000);
    // The stream is a temporary and closes at the end of the statement, so the image is complete
    // on disk before a run opens it.
    std::ofstream(dir / "flash.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
  }
  const std::string logged = device(",log=" + (dir / "log.jsonl").string());
  CliRun run = runCli(dir, {"info", "--device", logged, "--json"});
  // A rejected device is no failure of info: the verdict is in the accepted field, and only update
  // turns it into exit 1.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Json::parse(run.out)["accepted"], false);
  EXPECT_EQ(Json::parse(run.out)["brand"], "ABCD");
  const auto lines = logLines(dir / "log.jsonl");
  EXPECT_TRUE(
      std::any_of(lines.begin(), lines.end(), [](const Json& l) { return l["cmd"] == "reject"; }));

  const fs::path package = buildPackage(dir, PackageOptions{});
  run = runCli(dir, {"update", "--device", logged, "--package", package.string()});
  EXPECT_EQ(run.exitCode, 1);
  // Not even a client id may be written, as it would be on a blank device: that would make another
  // brand's device look like ours.
  for (const Json& l : logLines(dir / "log.jsonl")) EXPECT_NE(l["cmd"], "write");
}

TEST_F(CliHid, TheRegionChoiceAnswersTheProvinceDialog) {
  PackageOptions options;
  options.gpsPoints = 600;
  options.regions = true;
  const fs::path package = buildPackage(dir, options);
  // 208 KiB, too little for the 600 points of all regions together but enough for one region.
  const std::string small = device(",capacity=212992");  // 0x34000
  CliRun run = runCli(dir, {"update", "--device", small, "--package", package.string()});
  EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
  // Exit 3 means a choice is missing, so stdout must carry neither the success line nor the
  // failure line.
  EXPECT_EQ(run.out.find("Update"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("the gps data does not fit: choose regions with --regions"),
            std::string::npos)
      << run.err;

  run = runCli(dir, {"update", "--device", small, "--package", package.string(), "--regions", "0"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(endsWith(run.out, "Update Successfully!\n")) << run.out;
  // By name as well.
  run = runCli(
      dir, {"update", "--device", small, "--package", package.string(), "--regions", "Beijing"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

TEST_F(CliHid, OnATerminalTheProvinceDialogIsAsked) {
  TARNLO_SKIP_WITHOUT_TERMINAL();
  PackageOptions options;
  options.gpsPoints = 600;
  options.regions = true;
  const std::string package = buildPackage(dir, options).string();
  const std::string small = device(",capacity=212992");
  // An empty answer chooses no region and ends as the run without a terminal does, with exit 3.
  CliRun run = runCliOnTerminal(dir, {"update", "--device", small, "--package", package}, "\n");
  EXPECT_EQ(run.exitCode, 3) << run.out;
  EXPECT_NE(run.out.find("Regions to write"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 0 beijing"), std::string::npos) << run.out;  // named, with sizes

  // Regions, then the confirmation of the write.
  run = runCliOnTerminal(dir, {"update", "--device", small, "--package", package}, "x\n0\ny\n");
  // The x names no region but does not end the run: the next line, 0, is taken as the choice, and
  // y then confirms the write.
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("Update Successfully!"), std::string::npos) << run.out;
}

TEST_F(CliHid, FailuresOfThePackageEndWithTheirText) {
  std::ofstream(dir / "junk.kpx") << "not a package";
  CliRun run =
      runCli(dir, {"update", "--device", device(), "--package", (dir / "junk.kpx").string()});
  // A file that is no package is an unusable input, as check and inspect say of it.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(endsWith(run.out, "Please choose the file to update!\n")) << run.out;
  EXPECT_NE(run.err.find("tarnlo-cli update: " + (dir / "junk.kpx").string() + ": "),
            std::string::npos)
      << run.err;

  // This package is readable but has no gps data, so it ends with 1 rather than 2, and the message
  // carries the number 4 that the junk file's lacks.
  PackageOptions options;
  options.gpsData = false;
  run = runCli(dir,
               {"update", "--device", device(), "--package", buildPackage(dir, options).string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(endsWith(run.out, "Please choose the file to update!  4\n")) << run.out;
  EXPECT_NE(run.err.find("no gps data for this device"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("in the package (4)"), std::string::npos) << run.err;
}

TEST_F(CliHid, OnlineTakesThePackageTheIndexNames) {
  std::filesystem::create_directories(dir / "www");
  buildPackage(dir, PackageOptions{}, "www/new.kpx");
  // The server must run before the index is written, because the index holds its URL. It serves
  // the folder, so a file added afterwards is found too.
  auto server = testsupport::LocalHttpServer::files(dir / "www");
  ASSERT_TRUE(server);
  std::ofstream(dir / "www" / "TOLV.txt") << "7\n" << server->url("/new.kpx") << "\n";
  std::filesystem::create_directories(dir / "tmp");
  const CliRun run = runCli(
      dir, {"update", "--device", device(), "--online", "--index-url", server->url("/TOLV.txt")},
      {"TMPDIR=" + (dir / "tmp").string()});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(endsWith(run.out, "Update Successfully!\n")) << run.out;
  // The date is the built package's, which shows that the file named by the index is what reached
  // the device.
  EXPECT_EQ(info()["dataDate"], "2021-06-15");
}

TEST_F(CliHid, UnusableArgumentsAndMissingDevicesExitWith2) {
  const std::string package = (dir / "p.kpx").string();
  // These cover a missing device, no package source or two at once, an index URL without --online,
  // device texts that cannot be used and an unknown option.
  const std::vector<std::vector<std::string>> cases = {
      {"update", "--package", package},
      {"update", "--device", device()},
      {"update", "--device", device(), "--package", package, "--online"},
      {"update", "--device", device(), "--package", package, "--regions", "34"},
      {"update", "--device", device(), "--package", package, "--index-url", "http://x/"},
      {"update", "--device", "usb:1", "--package", package},
      {"update", "--device", "sim-hid:" + (dir / "none" / "flash.img").string(), "--package",
       package},
      {"info"},
      {"info", "--device", device(), "--bogus"},
      {"info", "--device", "hid:"},
  };
  for (const auto& args : cases) {
    const CliRun run = runCli(dir, args);
    // Most cases begin with the same word, so the whole command line is joined to tell which one
    // failed.
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(run.exitCode, 2) << joined << run.err;
  }
}

}  // namespace
