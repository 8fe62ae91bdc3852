// tarnlo-cli settings run as a child process on a simulated HID device (an
// image file) and on simulated disk devices in both modes: what it shows,
// what a change stores, and its exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "machine/device_records.h"
#include "machine/hid/hid_machine.h"
#include "platform/sim/disk_sim_device.h"
#include "support/band_example.h"
#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using CliRun = testsupport::ChildRun;
using testsupport::slurp;
using testsupport::TempDir;

using testsupport::cli::runCli;

// The bands of the example (X 3, K 1, Ka 2; entries 0 and 4 on) and a zone:
// five bits of byte 18 (8), or byte 93 (-2).
ZEF_SettingsBlock block(bool zoneInBits, int version = 5) {
  ZEF_SettingsBlock b;
  auto& d = b.bytes;
  testsupport::putExampleBands(d);
  d[24] = 0b10001;
  d[17] = zoneInBits ? 0x80 : 0x00;
  d[18] = 0x08;
  d[93] = 0xFE;
  zef::bytes::storeLe32(&d[version == 5 ? 111 : 64], kZEF_RecordMarker);
  ZEF_SettingsBlock_seal(b, version);
  return b;
}

void put(Bytes& image, std::uint32_t at, std::span<const std::uint8_t> data) {
  std::copy(data.begin(), data.end(), image.begin() + at);
}

void save(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

Bytes part(const fs::path& file, std::size_t at, std::size_t n) {
  const std::string bytes = slurp(file);
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// An upper-layout HID device AB12 of the build's brand.
std::string hid(const TempDir& dir, const ZEF_SettingsBlock& settings) {
  Bytes image(0x400000, 0xFF);
  ZEF_DeviceInfo info;
  std::copy_n("AB12", 4, info.bytes.begin() + ZEF_DeviceInfo::kModelCodeAt);
  info.setWord(ZEF_DeviceInfo::kCapacityAt, 0x400000);
  info.setWord(ZEF_DeviceInfo::kMarkerAt, kZEF_RecordMarker);
  put(image, kZEF_HidMainUpper, ZEF_MainSector_build(info, nullptr, ZEF_MainTail{}));
  put(image, kZEF_HidSettingsUpper, settings.bytes);
  Bytes client(512, 0);
  std::copy_n("TOLV", 4, client.begin());
  put(image, kZEF_HidClientUpper, client);
  save(dir / "flash.img", image);
  return "sim-hid:" + (dir / "flash.img").string();
}

// A command-mode disk device JL01 whose memory image holds the page.
std::string commandDisk(const TempDir& dir, const ZEF_SettingsBlock& settings) {
  Bytes memory(16u * 1024 * 1024, 0xFF);
  ZEF_DeviceInfo info;
  std::copy_n("JL01", 4, info.bytes.begin() + ZEF_DeviceInfo::kModelCodeAt);
  info.setByte(ZEF_DeviceInfo::kPlatformAt, 2);
  info.setWord(ZEF_DeviceInfo::kCapacityAt, 16u * 1024 * 1024);
  info.setWord(ZEF_DeviceInfo::kMainSettingsAddrAt, kSimDiskMainAt);
  info.setWord(ZEF_DeviceInfo::kMainSettingsSizeAt, 0x1000);
  info.setWord(ZEF_DeviceInfo::kClientIdAddrAt, kSimDiskClientAt);
  info.setWord(ZEF_DeviceInfo::kClientIdSizeAt, 0x1000);
  info.setWord(ZEF_DeviceInfo::kSettingsBlockAddrAt, kSimDiskSettingsAt);
  info.setWord(ZEF_DeviceInfo::kSettingsBlockSizeAt, 0x1000);
  info.setWord(ZEF_DeviceInfo::kMarkerAt, kZEF_RecordMarker);
  put(memory, kSimDiskMainAt, ZEF_MainSector_build(info, nullptr, ZEF_MainTail{}));
  put(memory, kSimDiskSettingsAt, settings.bytes);
  save(dir / "memory.img", memory);
  return "sim-disk:" + (dir / "drive").string() + ",memory=" + (dir / "memory.img").string();
}

// A file-mode disk device: "set.dat" on the drive.
std::string fileDisk(const TempDir& dir, const ZEF_SettingsBlock& settings) {
  fs::create_directories(dir / "drive");
  save(dir / "drive" / "set.dat", Bytes(settings.bytes.begin(), settings.bytes.end()));
  return "sim-disk:" + (dir / "drive").string() + ",mode=file";
}

Json show(const TempDir& dir, const std::string& device) {
  const CliRun run = runCli(dir, {"settings", "--device", device, "--json"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return Json::parse(run.out);
}

class CliSettings : public testing::Test {
 protected:
  TempDir dir;
};

TEST_F(CliSettings, ShowsWhatTheDialogShows) {
  const std::string device = hid(dir, block(true));
  const Json j = show(dir, device);
  EXPECT_EQ(j["version"], 5);
  EXPECT_EQ(j["model"], "AB12");
  EXPECT_EQ(j["boot"], 1046);
  EXPECT_EQ(j["timeZone"], 8);
  EXPECT_EQ(j["apnValid"], false);
  ASSERT_EQ(j["bands"].size(), 6u);
  EXPECT_EQ(j["bands"][0], (Json{{"entry", 0}, {"label", "X1 Band10.475~10.575"}, {"on", true}}));
  EXPECT_EQ(j["bands"][3], (Json{{"entry", 3}, {"label", "K Band"}, {"on", false}}));
  EXPECT_EQ(j["bands"][4]["on"], true);

  const CliRun text = runCli(dir, {"settings", "--device", device});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("time zone        8\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("   4  on   Ka1 Band33.400~36.000\n"), std::string::npos) << text.out;

  // A zone outside -12..11 is none.
  ZEF_SettingsBlock far = block(true);
  far.bytes[18] = 0x0D;  // 13
  ZEF_SettingsBlock_seal(far, 5);
  EXPECT_TRUE(show(dir, hid(dir, far))["timeZone"].is_null());
}

TEST_F(CliSettings, ChangesGoThroughTheTaskOnEveryKindOfDevice) {
  struct Case {
    const char* what;
    std::string (*device)(const TempDir&, const ZEF_SettingsBlock&);
    fs::path file;  // where the device keeps the settings page, and at what offset
    std::size_t at;
  };
  const Case cases[] = {
      {"hid", &hid, "flash.img", kZEF_HidSettingsUpper},
      {"disk, command mode", &commandDisk, "memory.img", kSimDiskSettingsAt},
      {"disk, file mode", &fileDisk, fs::path("drive") / "set.dat", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here;
    const std::string device = c.device(here, block(true));
    const CliRun run = runCli(here, {"settings", "--device", device, "--band", "3=on",
                                     "--band=0=off", "--time-zone", "-3"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Tarnlo: Configuration success!\n");
    ZEF_SettingsBlock want = block(true);
    want.bytes[24] = 0b11000;
    want.bytes[18] = 0x1D;
    ZEF_SettingsBlock_seal(want, 5);
    EXPECT_EQ(part(here / c.file, c.at, 256), Bytes(want.bytes.begin(), want.bytes.end()));
    const Json j = show(here, device);
    EXPECT_EQ(j["timeZone"], -3);
    EXPECT_EQ(j["bands"][0]["on"], false);
    EXPECT_EQ(j["bands"][3]["on"], true);
  }
}

// A device that takes the block but does not keep it: the read-back finds
// it, and the run is a failure that says where.
TEST_F(CliSettings, ABlockTheDeviceDoesNotKeepIsAFailure) {
  struct Case {
    const char* what;
    std::string (*device)(const TempDir&, const ZEF_SettingsBlock&);
    const char* fault;
    const char* says;
  };
  const Case cases[] = {
      {"hid", &hid, ",corrupt-write=1",
       "reading the settings block back failed: the settings block at 0x19000 does not hold "
       "what was written (first difference at 0x19080)"},
      {"disk, file mode", &fileDisk, ",corrupt-file=set.dat",
       "reading the settings block back failed: set.dat on the drive does not hold what was "
       "written (first difference at offset 0x80)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here;
    const std::string device = c.device(here, block(true)) + c.fault;
    const CliRun run = runCli(here, {"settings", "--device", device, "--time-zone", "-3"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "Tarnlo: Configuration failed!\n");
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

TEST_F(CliSettings, RefusalsAndUnusableArgumentsHaveTheirExitCodes) {
  struct Case {
    std::vector<std::string> args;  // after "settings --device DEV"
    int exit;
    const char* says;  // on stderr
  };
  const std::string v5 = hid(dir, block(false));
  const Case cases[] = {
      {{"--time-zone", "12"}, 2, "-12 to 11"},
      {{"--time-zone", "two"}, 2, "-12 to 11"},
      {{"--band", "3"}, 2, "ENTRY=on"},
      {{"--band", "3=yes"}, 2, "ENTRY=on"},
      {{"--band", "6=on"}, 2, "no band entry 6"},
      {{"--band", "1=on", "--json"}, 2, "--json"},
      {{"--zone", "1"}, 2, "unknown option --zone"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"settings", "--device", v5};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun run = runCli(dir, args);
    EXPECT_EQ(run.exitCode, c.exit) << c.args[0] << " " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // Nothing was stored by any of them.
  const ZEF_SettingsBlock untouched = block(false);
  EXPECT_EQ(part(dir / "flash.img", kZEF_HidSettingsUpper, 256),
            Bytes(untouched.bytes.begin(), untouched.bytes.end()));

  // No device, and a device text that names none.
  EXPECT_EQ(runCli(dir, {"settings"}).exitCode, 2);
  EXPECT_EQ(
      runCli(dir, {"settings", "--device", "sim-hid:" + (dir / "no" / "x.img").string()}).exitCode,
      2);

  // A device that is there but stops answering while it is read is a
  // failure, not the arguments' fault.
  const CliRun lost = runCli(dir, {"settings", "--device", v5 + ",unplug-after=2"});
  EXPECT_EQ(lost.exitCode, 1) << lost.err;
  EXPECT_NE(lost.err.find("stopped answering"), std::string::npos) << lost.err;

  // A version 4 block: shown, refused.
  TempDir other;
  const std::string v4 = hid(other, block(true, 4));
  CliRun run = runCli(other, {"settings", "--device", v4, "--json"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Json::parse(run.out)["version"], 4);
  EXPECT_NE(run.err.find("version 4"), std::string::npos) << run.err;
  run = runCli(other, {"settings", "--device", v4, "--time-zone", "1"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "Tarnlo: Please start the machine to initialization parameter!!!!!\n");
}

// A HID device that leaves after every possible number of reports, from the
// first write on: never "Configuration success!", always exit 1 with the
// failure message and the step in plain words. The dry run's command log
// says where the writes are (one report a command, one a 64 bytes written).
TEST_F(CliSettings, ADeviceThatLeavesDuringTheStoresIsAFailureAtEveryPoint) {
  const std::vector<std::string> change = {"--band", "3=on", "--time-zone", "-3"};
  std::uint64_t firstWrite = 0;
  std::uint64_t total = 0;
  {
    TempDir dry;
    const std::string device = hid(dry, block(true)) + ",log=" + (dry / "log.jsonl").string();
    std::vector<std::string> args = {"settings", "--device", device};
    args.insert(args.end(), change.begin(), change.end());
    ASSERT_EQ(runCli(dry, args).exitCode, 0);
    std::istringstream lines(slurp(dry / "log.jsonl"));
    for (std::string text; std::getline(lines, text);) {
      const Json line = Json::parse(text);
      if (line["cmd"] == "write" && firstWrite == 0) firstWrite = total;
      total += 1;
      if (line["cmd"] == "write") total += line["length"].get<std::uint64_t>() / 64;
    }
    ASSERT_GT(firstWrite, 0u);
  }
  // unplug-after=K: the K-th report goes out, its answer never comes.
  for (std::uint64_t k = firstWrite + 1; k <= total; ++k) {
    SCOPED_TRACE("unplug after " + std::to_string(k) + " of " + std::to_string(total));
    TempDir here;
    std::vector<std::string> args = {"settings", "--device",
                                     hid(here, block(true)) + ",unplug-after=" + std::to_string(k) +
                                         ",log=" + (here / "log.jsonl").string()};
    args.insert(args.end(), change.begin(), change.end());
    const CliRun run = runCli(here, args);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err << slurp(here / "log.jsonl");
    EXPECT_EQ(run.out.find("success"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Configuration failed!"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("failed"), std::string::npos) << run.err;
  }
}

}  // namespace
