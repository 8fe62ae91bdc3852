// Backup and restore of a file-mode disk device: updated with package A,
// backed up, updated with B and restored, its drive holds A's files again
// (and in the commands' test, a data file only the later state had goes); tarnlo-cli backup and
// restore as real processes on a simulated drive; a command-mode device is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "app/backup_task.h"
#include "app/restore_task.h"
#include "disk_stack.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

using namespace diskstack;

namespace {

namespace fs = std::filesystem;

// The plain files of a drive's root by name.
std::map<std::string, std::string> files(const fs::path& root) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.is_regular_file())
      found[entry.path().filename().string()] = testsupport::slurp(entry.path());
  }
  return found;
}

std::vector<std::string> names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : files) out.push_back(name);
  return out;
}

fs::path buildWith(const TempDir& dir, const std::string& name, std::size_t gpsPoints) {
  Json m = manifest();
  m["sections"]["gpsData2"] = testsupport::gpsDataSection(gpsPoints);
  const auto content = ZEF_Manifest_read(m, dir.path());
  EXPECT_TRUE(content) << content.error();
  const fs::path path = dir / name;
  std::string error;
  EXPECT_TRUE(content && ZEF_Builder_writeKpxFile(*content, path, &error)) << error;
  return path;
}

TEST(DiskBackup, RestoreAfterAnotherUpdateGivesTheFilesAfterTheFirstBack) {
  Stack stack(false);
  stack.open();
  ASSERT_EQ(stack.update(buildWith(stack.tmp, "a.kpx", 40)).message(), u"Update Successfully!");
  const auto afterA = files(stack.drive());

  ZEF_BackupRequest request;
  request.file = stack.tmp / "a.tbk";
  auto taken = ZEF_BackupTask_run(stack.devices(), request);
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(files(stack.drive()), afterA) << "a backup writes nothing";

  // B writes more gps data.
  ASSERT_EQ(stack.update(buildWith(stack.tmp, "b.kpx", 400)).message(), u"Update Successfully!");
  ASSERT_FALSE(files(stack.drive()) == afterA);

  auto backup = ZEF_Backup_read(request.file);
  ASSERT_TRUE(backup) << backup.error();
  const ZEF_RestoreReport report = ZEF_RestoreTask_run(stack.devices(), *backup, false);
  ASSERT_EQ(report.outcome, ZEF_RestoreOutcome::restored) << report.reason;
  EXPECT_EQ(names(files(stack.drive())), names(afterA));
  EXPECT_TRUE(files(stack.drive()) == afterA);
}

TEST(DiskBackup, TheCommandsOnASimulatedDrive) {
  TempDir dir;
  const fs::path drive = dir / "drive";
  fs::create_directories(drive);
  dir.put("drive/upbuf.dat", std::string(5, '\xFF'));
  dir.put("drive/voice.dat", std::string(3000, 'v'));
  dir.put("drive/data.dat", std::string(7000, 'g'));
  dir.put("drive/notes.txt", std::string_view("the user's own"));
  const std::string device = "sim-disk:" + drive.string() + ",mode=file";
  const auto before = files(drive);

  const auto backup = testsupport::cli::runCli(
      dir, {"backup", "--device", device, "-o", (dir / "d.tbk").string(), "--json"});
  ASSERT_EQ(backup.exitCode, 0) << backup.err;
  const auto j = nlohmann::json::parse(backup.out);
  ASSERT_EQ(j["regions"].size(), 3u);  // the data files, not the user's
  EXPECT_EQ(j["regions"][0]["name"], "upbuf.dat");
  EXPECT_EQ(j["device"]["kind"], "disk");
  EXPECT_EQ(j["device"]["clientId"], nullptr);

  // What an update would leave: other data, a new data file, one gone.
  dir.put("drive/voice.dat", std::string(10, 'w'));
  dir.put("drive/radar.dat", std::string(100, 'r'));
  fs::remove(drive / "data.dat");
  const auto restore = testsupport::cli::runCli(
      dir, {"restore", "--device", device, (dir / "d.tbk").string(), "--yes"});
  ASSERT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_TRUE(files(drive) == before);

  // A device in command mode gives nothing back to read.
  const auto refused = testsupport::cli::runCli(
      dir,
      {"backup", "--device", "sim-disk:" + (dir / "cmd").string(), "-o", (dir / "c.tbk").string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("command mode"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir / "c.tbk"));
}

}  // namespace
