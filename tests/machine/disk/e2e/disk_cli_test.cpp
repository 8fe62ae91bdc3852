// tarnlo-cli on disk devices: scan, info and update against a simulated
// disk device given on the command line, run as the real binary.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "disk_stack.h"
#include "machine/disk/sim_fixture.h"
#include "zef_common/process.h"

using namespace diskstack;
using disktest::readFile;
using disktest::readLines;

namespace {

// The status stays -1 until a process has reported its exit code, so a run that never started
// can't pass for a success.
struct CliRun {
  int status = -1;
  std::string output;
};

// Runs the binary with the given folder and gathers its output in a growing memory stream. The 1
// expected from the run call is separate from the program's own exit code, which lands in the
// status. The stream's position gives the output's length, so the text is copied by count and
// needs no terminating zero.
CliRun cli(const std::vector<std::string>& args, const std::filesystem::path& folder) {
  ZEF_StreamPtr out(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  CliRun run;
  EXPECT_EQ(ZEF_Process_run(TARNLO_CLI_PATH, args, folder, out.get(), &run.status), 1);
  const auto* data = reinterpret_cast<const char*>(ZEF_Stream_memoryData(out.get()));
  run.output.assign(data, static_cast<std::size_t>(ZEF_Stream_tell(out.get())));
  return run;
}

TEST(DiskCli, ScanListsTheDriveWithItsCodes) {
  TempDir tmp;
  const std::string deviceText = "sim-disk:" + (tmp / "d").string() + ",vendor=qorvAB12";
  const CliRun run = cli({"scan", "--device", deviceText, "--json"}, tmp.path());
  ASSERT_EQ(run.status, 0) << run.output;
  const auto drives = nlohmann::json::parse(run.output);
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0]["code"], 2);
  EXPECT_EQ(drives[0]["diskCode"], 0x32314241u);
  EXPECT_EQ(drives[0]["diskCodeText"], "AB12");

  // "4a4c2020" is hex for "JL" and two blanks; the cleaned "JL" matches no vendor. Finding nothing
  // is still a successful scan with exit code 0, unlike the device text below, which scan turns
  // down with 2.
  const CliRun other = cli(
      {"scan", "--device", "sim-disk:" + (tmp / "e").string() + ",vendor=4a4c2020"}, tmp.path());
  EXPECT_EQ(other.status, 0);
  EXPECT_NE(other.output.find("no device of this program found"), std::string::npos);
  EXPECT_EQ(cli({"scan", "--device", "sim-hid:x"}, tmp.path()).status, 2);
}

// The memory file is both input and result: the simulated device loads it, and what the command
// writes is read back from it after the process has ended. It starts as 0xFF outside the main
// sector, so "TOLV" in the client area can only come from the info command itself.
TEST(DiskCli, InfoOpensTheDeviceAndGivesItTheBrand) {
  TempDir tmp;
  // A device whose memory carries its information, as the stack seeds it.
  auto memory = std::vector<std::uint8_t>(kSimDiskDefaultMemory, 0xFF);
  const auto sector = ZEF_MainSector_build(disktest::seededInfo(), nullptr, ZEF_MainTail{});
  std::copy(sector.begin(), sector.end(), memory.begin() + kSimDiskMainAt);
  disktest::writeFile(tmp / "memory.bin", memory);
  const std::string deviceText = "sim-disk:" + (tmp / "d").string() +
                                 ",memory=" + (tmp / "memory.bin").string() +
                                 ",log=" + (tmp / "log.jsonl").string();
  const CliRun run = cli({"info", "--device", deviceText, "--json"}, tmp.path());
  ASSERT_EQ(run.status, 0) << run.output;
  const auto j = nlohmann::json::parse(run.output);
  EXPECT_EQ(j["model"], "JL01");
  EXPECT_EQ(j["commandMode"], true);
  EXPECT_EQ(j["accepted"], true);
  const auto image = readFile(tmp / "memory.bin");
  EXPECT_EQ(std::string(image.begin() + kSimDiskClientAt, image.begin() + kSimDiskClientAt + 4),
            "TOLV");
  EXPECT_EQ(readLines(tmp / "log.jsonl").size(), 2u);  // the client block, apply

  // A drive folder that doesn't exist ends the command with exit code 2 as well.
  EXPECT_EQ(cli({"info", "--device", "disk:" + (tmp / "nowhere").string()}, tmp.path()).status, 2);
}

// Runs a whole package against a seeded device and expects it to stop at the firmware step with
// code 3. That step comes after the memory writes, so a failed update still leaves the earlier
// parts on the device, and the test checks both the failure and what was already written.
TEST(DiskCli, UpdateWritesThePackageAndRefusesAnUnverifiedTool) {
  TempDir tmp;
  auto memory = std::vector<std::uint8_t>(kSimDiskDefaultMemory, 0xFF);
  const auto sector = ZEF_MainSector_build(disktest::seededInfo(), nullptr, ZEF_MainTail{});
  std::copy(sector.begin(), sector.end(), memory.begin() + kSimDiskMainAt);
  disktest::writeFile(tmp / "memory.bin", memory);
  const auto package = buildPackage(tmp);
  const std::string deviceText = "sim-disk:" + (tmp / "d").string() +
                                 ",memory=" + (tmp / "memory.bin").string() +
                                 ",log=" + (tmp / "log.jsonl").string();
  const CliRun run =
      cli({"update", "--device", deviceText, "--package", package.string()}, tmp.path());
  // This build carries no digests for the Jieli tool, so the firmware step
  // finds no tool it may run.
  if (!zef_settings::kJieliToolSha256.empty()) GTEST_SKIP() << "this build carries digests";
  EXPECT_NE(run.output.find("Update Failed!  3"), std::string::npos) << run.output;
  EXPECT_NE(run.status, 0);
  // Everything before the firmware went in: the settings reset among it.
  const auto image = readFile(tmp / "memory.bin");
  // The area held 0xFF bytes before the run, which would read as 0xFFFFFFFF, so this value shows
  // that the settings reset reached the memory file.
  EXPECT_EQ(zef::bytes::le32(std::span(image).subspan(kSimDiskSettingsAt, 4), 0), 28305u);
  for (const std::string& line : readLines(tmp / "log.jsonl")) {
    EXPECT_NE(line.find("\"xorOk\": true"), std::string::npos) << line;
  }
}

}  // namespace
