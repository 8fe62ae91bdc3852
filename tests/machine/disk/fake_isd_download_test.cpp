// The stand-in flash tool as the flash driver will run it: a real process in
// a tool folder, with the two command lines and a verdict chosen by the
// environment, "flashing" a simulated disk device that sits in its loader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "disk_fixture.h"
#include "machine/disk/jieli_tool_files.h"
#include "platform/sim/disk_sim_device.h"
#include "support/program_path.h"
#include "zef_common/env.h"
#include "zef_common/path_text.h"
#include "zef_common/process.h"
#include "zef_common/stream.h"

using disktest::readFile;
using disktest::TempDir;
using disktest::writeFile;

namespace {

// The key option and its file stand last on purpose: the second command line is made by cutting
// off the tail.
const std::vector<std::string> kFirstLine = {
    "-tonorflash", "-dev",       "br21",    "-boot",      "0x2000",   "-div6", "-wait",     "300",
    "-f",          "uboot.boot", "sdk.app", "bt_cfg.bin", "ffat.bin", "-key",  "AC690X.key"};
// Drops the last two of the 15 arguments, "-key" and "AC690X.key", which leaves 13. An argument
// added after the key would make this cut the wrong pair.
const std::vector<std::string> kSecondLine(kFirstLine.begin(), kFirstLine.end() - 2);

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Each test gets its own tool folder, filled with what the first command line names, and starts
// with the tool's environment variables unset.
class FakeIsdDownload : public ::testing::Test {
 protected:
  TempDir tmp;
  std::filesystem::path folder() const { return tmp / "TolveUpdate"; }
  std::filesystem::path drive() const { return tmp / "drive"; }

  void SetUp() override {
    std::filesystem::create_directories(folder());
    // The configuration the flash driver writes.
    ASSERT_EQ(ZEF_Jieli_writeConfigInto(folder()), 1);
    // 72 times 'A' is the key the tool finds in its folder; the refusal test sets FAKE_ISD_KEY to
    // 72 times 'B' to get a mismatch.
    writeFile(folder() / "AC690X.key", bytesOf(std::string(72, 'A')));
    writeFile(folder() / "br21loader.bin", {1});
    for (const char* name : {"uboot.boot", "sdk.app", "bt_cfg.bin", "ffat.bin"}) {
      writeFile(folder() / name, bytesOf(std::string("firmware ") + name));
    }
    // The environment belongs to the whole process and passes to the tool it starts, so a value
    // left by one test would steer the next one's runs.
    for (const char* name : {"FAKE_ISD_VERDICT", "FAKE_ISD_VERDICT_NOKEY", "FAKE_ISD_KEY",
                             "FAKE_ISD_SIM_DISK", "FAKE_ISD_LOG"}) {
      ZEF_Env_set(name, std::nullopt);
    }
  }
  // Run again for its last loop, which unsets the variables; the files it also rewrites go into
  // tmp, which still exists at this point.
  void TearDown() override { SetUp(); }

  // Runs the tool; its output, and the exit status in *status.
  std::string run(const std::vector<std::string>& args, int* status = nullptr) {
    ZEF_StreamPtr output(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
    // Neither 0 nor the 2 of a refusal, so a status that was not filled in cannot pass for either.
    int exitCode = -1;
    // Through python3, as its launcher runs it (Windows starts no script by itself).
    std::vector<std::string> command = args;
    // The script's path must come before the tool's own arguments, or python3 would take
    // "-tonorflash" as an option of its own.
    command.insert(command.begin(),
                   ZEF_Path_toUtf8(std::filesystem::path(TARNLO_TOOLS_DIR) / "fake-isd-download"));
    // The 1 says that the process ran, not that the tool agreed: a refused command line still
    // gives 1 here and reports its 2 through exitCode.
    EXPECT_EQ(
        ZEF_Process_run(testsupport::onPath("python3"), command, folder(), output.get(), &exitCode),
        1);
    if (status) *status = exitCode;
    const auto* data = reinterpret_cast<const char*>(ZEF_Stream_memoryData(output.get()));
    // The length is the stream's write position, so the text needs no terminating zero.
    return std::string(data, static_cast<std::size_t>(ZEF_Stream_tell(output.get())));
  }
};

TEST_F(FakeIsdDownload, PrintsTheVerdictTheEnvironmentChooses) {
  EXPECT_NE(run(kFirstLine).find("download complete\r\n"), std::string::npos);
  ZEF_Env_set("FAKE_ISD_VERDICT", std::string("offline"));
  EXPECT_NE(run(kFirstLine).find("Device offline"), std::string::npos);
  ZEF_Env_set("FAKE_ISD_VERDICT", std::string("none"));
  // Counts only for the line without "-key": the first line still prints neither verdict, while
  // the second one completes.
  ZEF_Env_set("FAKE_ISD_VERDICT_NOKEY", std::string("complete"));
  const std::string first = run(kFirstLine);
  EXPECT_EQ(first.find("download complete"), std::string::npos);
  EXPECT_EQ(first.find("Device offline"), std::string::npos);
  EXPECT_NE(run(kSecondLine).find("download complete"), std::string::npos);
}

TEST_F(FakeIsdDownload, RefusesWhatTheRealToolWouldNotTake) {
  int status = 0;
  const std::string wrongLine = run({"-tonorflash", "-f", "uboot.boot"}, &status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(wrongLine.find("download complete"), std::string::npos);

  ZEF_Env_set("FAKE_ISD_KEY", std::string(72, 'B'));
  EXPECT_EQ(run(kFirstLine, &status).find("download complete"), std::string::npos);
  EXPECT_EQ(status, 2);
  EXPECT_NE(run(kSecondLine, &status).find("download complete"), std::string::npos);  // no key used
  // With the key check out of the way, the refusals below can come only from the missing file and
  // the changed configuration.
  ZEF_Env_set("FAKE_ISD_KEY", std::nullopt);

  std::filesystem::remove(folder() / "ffat.bin");
  run(kFirstLine, &status);
  EXPECT_EQ(status, 2);
  // Put back so that the next refusal is due to the configuration alone.
  writeFile(folder() / "ffat.bin", {1});
  writeFile(folder() / "isd_tools.cfg", bytesOf("CHIP_ID=AC692X;\n"));
  run(kFirstLine, &status);
  EXPECT_EQ(status, 2);
}

TEST_F(FakeIsdDownload, FlashesASimulatedDeviceInItsLoaderAndBringsItBack) {
  ZEF_SimDiskOptions options;
  options.folder = drive().string();
  std::string error;
  auto device = ZEF_SimDiskDevice::open(options, &error);
  ASSERT_TRUE(device) << error;
  ZEF_Env_set("FAKE_ISD_SIM_DISK", ZEF_Path_toUtf8(drive()));
  ZEF_Env_set("FAKE_ISD_LOG", ZEF_Path_toUtf8((tmp / "tool.jsonl")));

  // Not in its loader: nothing to flash.
  EXPECT_NE(run(kFirstLine).find("Device offline"), std::string::npos);
  // An empty marker file is enough to put the device in its loader, where it no longer counts as
  // present.
  writeFile(ZEF_SimDisk_loaderMarker(drive()), {});
  EXPECT_FALSE(device->present());
  EXPECT_NE(run(kFirstLine).find("download complete"), std::string::npos);
  EXPECT_TRUE(device->present());
  EXPECT_EQ(readFile(tmp / "drive.flashed" / "sdk.app"), bytesOf("firmware sdk.app"));
  // One log holds both runs, the offline one before the marker and the complete one after it, so a
  // run must add to the log and not replace it.
  const auto log = readFile(tmp / "tool.jsonl");
  const std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("\"verdict\": \"offline\""), std::string::npos);
  EXPECT_NE(text.find("\"verdict\": \"complete\""), std::string::npos);
}

}  // namespace
