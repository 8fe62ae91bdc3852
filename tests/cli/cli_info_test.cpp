// tarnlo-cli info and scan run as child processes on each kind of device (a
// simulated HID device, a simulated command-mode disk device, a folder
// standing in for a dashcam): one set of keys and one date form for every
// kind, a text form that shows what the JSON holds, and simulator images
// that are not made from a mistyped name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "machine/device_records.h"
#include "platform/sim/disk_sim_device.h"
#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"
#include "zef_common/bytes.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;
using CliRun = testsupport::ChildRun;
using testsupport::TempDir;

using testsupport::cli::runCli;

void save(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A blank HID device: an erased image the device check gives its brand.
std::string blankHid(const TempDir& dir) { return "sim-hid:" + (dir / "flash.img").string(); }

// A command-mode disk device JL01 with its records but no data yet.
std::string commandDisk(const TempDir& dir) {
  Bytes memory(16u * 1024 * 1024, 0xFF);
  ZEF_DeviceInfo info;
  std::copy_n("JL01", 4, info.bytes.begin() + ZEF_DeviceInfo::kModelCodeAt);
  info.setByte(ZEF_DeviceInfo::kPlatformAt, 2);
  info.setWord(ZEF_DeviceInfo::kCapacityAt, 16u * 1024 * 1024);
  info.setWord(ZEF_DeviceInfo::kMainSettingsAddrAt, kSimDiskMainAt);
  info.setWord(ZEF_DeviceInfo::kMainSettingsSizeAt, 0x1000);
  info.setWord(ZEF_DeviceInfo::kClientIdAddrAt, kSimDiskClientAt);
  info.setWord(ZEF_DeviceInfo::kClientIdSizeAt, 0x1000);
  info.setWord(ZEF_DeviceInfo::kMarkerAt, kZEF_RecordMarker);
  const auto main = ZEF_MainSector_build(info, nullptr, ZEF_MainTail{});
  std::copy(main.begin(), main.end(), memory.begin() + kSimDiskMainAt);
  save(dir / "memory.img", memory);
  return "sim-disk:" + (dir / "drive").string() + ",memory=" + (dir / "memory.img").string();
}

// A dashcam's drive whose info.bin carries model CAM1 and a gps stamp of
// 2017-07-14.
std::string dashcam(const TempDir& dir) {
  Bytes info(44, 0);
  zef::bytes::storeLe32(info.data(), 0x12345678);
  std::copy_n("CAM1", 4, info.begin() + 4);
  zef::bytes::storeLe32(info.data() + 36, 1500000000);
  save(dir / "cam" / "info.bin", info);
  return "ait:" + (dir / "cam").string();
}

// The lines of the text form as label → value (labels are padded to 16).
std::map<std::string, std::string> textFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 17) continue;
    std::string label = line.substr(0, 16);
    label.erase(label.find_last_not_of(' ') + 1);
    fields[label] = line.substr(17);
  }
  return fields;
}

// Every kind carries the same keys, one date form, and a text form with one
// line for each value the JSON holds.
TEST(CliInfo, EveryKindHasTheSameKeysAndTheTextShowsWhatTheJsonHolds) {
  struct Case {
    const char* kind;
    std::string (*device)(const TempDir&);
    bool blank;
    const char* date;      // dataDate when not blank
    const char* dateText;  // what the status line shows after "V:"
    const char* model;
  };
  const Case cases[] = {
      {"hid", &blankHid, true, nullptr, nullptr, ""},
      {"disk", &commandDisk, true, nullptr, nullptr, "JL01"},
      {"dashcam", &dashcam, false, "2017-07-14", "20170714", "CAM1"},
  };
  const char* common[] = {"kind",     "connected",       "accepted", "model",    "firmware",
                          "capacity", "settingsVersion", "blank",    "dataDate", "dataDateText",
                          "brand"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempDir dir;
    const std::string device = c.device(dir);
    const CliRun json = runCli(dir, {"info", "--device", device, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const Json j = Json::parse(json.out);
    for (const char* key : common) EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["kind"], c.kind);
    EXPECT_EQ(j["model"], c.model);
    EXPECT_EQ(j["blank"], c.blank);
    const std::string raw = j["dataDateText"].get<std::string>();
    EXPECT_TRUE(std::regex_match(raw, std::regex("[0-9]{8}"))) << raw;
    if (c.blank) {
      EXPECT_TRUE(j["dataDate"].is_null()) << j["dataDate"];
    } else {
      EXPECT_EQ(j["dataDate"], c.date);
      EXPECT_EQ(raw, c.dateText);
    }

    const CliRun text = runCli(dir, {"info", "--device", device});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const auto fields = textFields(text.out);
    std::size_t values = 0;
    for (const auto& [key, value] : j.items()) values += value.is_object() ? value.size() : 1;
    EXPECT_EQ(fields.size(), values) << text.out;
    EXPECT_EQ(fields.at("kind"), c.kind);
    EXPECT_EQ(fields.at("data date"), c.blank ? "blank (no data written yet)" : c.date) << text.out;
    EXPECT_EQ(fields.at("data date text"), raw);
  }
}

TEST(CliScan, ListsASimulatedHidDeviceAndDrivesWithReadableKinds) {
  TempDir dir;
  const std::string hid = blankHid(dir);
  CliRun run = runCli(dir, {"scan", "--device", hid, "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Json list = Json::parse(run.out);
  ASSERT_EQ(list.size(), 1u) << run.out;
  EXPECT_EQ(list[0]["kind"], "hid");
  EXPECT_EQ(list[0]["kindText"], "HID device");
  EXPECT_EQ(list[0]["deviceText"], hid);
  // The text a scan names opens that device.
  EXPECT_EQ(runCli(dir, {"info", "--device", list[0]["deviceText"]}).exitCode, 0);

  run = runCli(dir, {"scan", "--device", hid});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("HID device", 0), 0u) << run.out;

  struct Case {
    std::string device;
    const char* kind;
    const char* kindText;
    const char* model;
  };
  const Case drives[] = {
      {"sim-disk:" + (dir / "d").string() + ",vendor=qorvAB12", "disk", "disk device", "AB12"},
      {dashcam(dir), "dashcam", "dashcam", "CAM1"},
  };
  for (const Case& c : drives) {
    SCOPED_TRACE(c.device);
    run = runCli(dir, {"scan", "--device", c.device, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    list = Json::parse(run.out);
    ASSERT_EQ(list.size(), 1u) << run.out;
    EXPECT_EQ(list[0]["kind"], c.kind);
    EXPECT_EQ(list[0]["kindText"], c.kindText);
    EXPECT_EQ(list[0]["model"], c.model);
    run = runCli(dir, {"scan", "--device", c.device});
    EXPECT_EQ(run.out.rfind(c.kindText, 0), 0u) << run.out;
  }
}

// Every file below a folder with its size: what a look must leave as it was.
std::map<std::string, std::uintmax_t> filesBelow(const fs::path& folder) {
  std::map<std::string, std::uintmax_t> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    files[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
  }
  return files;
}

// scan only looks: a simulated device's image, folder, memory image and log
// are not made, a drive's files are not touched (a file-mode drive keeps its
// "upbuf.dat" under a command-mode text), and the text it names for each
// device is one the other commands open.
TEST(CliScan, LooksWithoutMakingAnythingAndNamesATextTheCommandsTake) {
  TempDir dir;
  // The devices' files, apart from what the runs write beside them.
  const fs::path devices = dir / "devices";
  save(devices / "file-mode" / "upbuf.dat", Bytes(5, 0xFF));
  save(devices / "file-mode" / "voice.dat", Bytes(64, 0x11));
  struct Case {
    std::string device;
    const char* kindText;
  };
  const Case cases[] = {
      {"sim-hid:" + (devices / "new.img").string() + ",log=" + (devices / "hid.jsonl").string(),
       "HID device"},
      {"sim-disk:" + (devices / "drive").string() + ",memory=" + (devices / "memory.img").string() +
           ",log=" + (devices / "disk.jsonl").string(),
       "disk device"},
      {"sim-disk:" + (devices / "file-mode").string(), "disk device"},
      {dashcam(dir), "dashcam"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const auto before = filesBelow(devices);
    const CliRun run = runCli(dir, {"scan", "--device", c.device, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json list = Json::parse(run.out);
    ASSERT_EQ(list.size(), 1u) << run.out;
    EXPECT_EQ(list[0]["kindText"], c.kindText);
    const CliRun text = runCli(dir, {"scan", "--device", c.device});
    EXPECT_EQ(text.out.rfind(c.kindText, 0), 0u) << text.out;
    EXPECT_EQ(filesBelow(devices), before);

    const CliRun info = runCli(dir, {"info", "--device", list[0]["deviceText"]});
    EXPECT_EQ(info.exitCode, 0) << info.err;
  }

  // A HID device still in its storage mode opens under no text until it switches.
  const CliRun run =
      runCli(dir, {"scan", "--device",
                   "sim-disk:" + (devices / "switching").string() + ",vendor=tolvetg", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json list = Json::parse(run.out);
  ASSERT_EQ(list.size(), 1u) << run.out;
  EXPECT_EQ(list[0]["kind"], "mode-switch");
  EXPECT_TRUE(list[0]["deviceText"].is_null()) << run.out;
  EXPECT_FALSE(fs::exists(devices / "switching"));
}

// A simulated HID image that is not there is made only when the name looks
// meant (its folder exists, it ends in .img) or when asked with ",create";
// anything else is exit 2 and leaves no file behind.
TEST(CliInfo, AMistypedSimulatorImageIsNotMade) {
  TempDir dir;
  save(dir / "kept.bin", Bytes(0x100000, 0xFF));
  struct Case {
    std::string image;
    std::string options;
    int exitCode;
    bool exists;  // afterwards
    const char* reason;
  };
  const Case cases[] = {
      {"flash.im", "", 2, false, "ending in .img"},
      {"flash", "", 2, false, "ending in .img"},
      {"nowhere/flash.img", "", 2, false, "does not exist"},
      {"new.img", "", 0, true, nullptr},
      {"new.bin", ",create", 0, true, nullptr},
      {"kept.bin", "", 0, true, nullptr},  // an image that is there opens whatever its name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image + c.options);
    const fs::path image = dir / c.image;
    const CliRun run = runCli(dir, {"info", "--device", "sim-hid:" + image.string() + c.options});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(fs::exists(image), c.exists);
    if (c.reason != nullptr) {
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
    if (c.exitCode != 0) {
      EXPECT_EQ(run.out, "");
    }
  }
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

}  // namespace
