#include "app/backup_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/backup_sample.h"
#include "support/env_override.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

using testsupport::sampleHidHeader;

// A backup of `sectors` 4 KiB sectors, written where the store would put it.
std::filesystem::path keepOne(const std::filesystem::path& folder, std::uint64_t createdAt,
                              std::size_t sectors = 1) {
  const std::vector<std::uint8_t> bytes(sectors * 4096, 0x42);
  const std::vector<ZEF_BackupRegionIn> regions = {
      {ZEF_BackupRegionKind::memory, 0x21000, 0, "gps data", bytes}};
  std::filesystem::create_directories(folder);
  const auto file = ZEF_BackupStore_newFile(folder, createdAt);
  EXPECT_TRUE(ZEF_Backup_write(file, sampleHidHeader(createdAt), regions));
  return file;
}

TEST(BackupStore, OneFolderPerDeviceUnderTheStateFolder) {
  const std::string home = testsupport::absoluteFolder("st");
  testsupport::EnvOverride state(testsupport::kStateHomeVariable, home);
  EXPECT_EQ(ZEF_BackupStore_root(),
            std::filesystem::path(home) / testsupport::kHomeFolderName / "backups");
  ZEF_BackupHeader h = sampleHidHeader();
  EXPECT_EQ(ZEF_BackupStore_folder("/r", h), std::filesystem::path("/r/RQ17-TOLV"));
  h.model = 0x2F2E2E41;  // "A../": nothing of it climbs out of the root
  (*h.clientId)[1] = ' ';
  EXPECT_EQ(ZEF_BackupStore_deviceName(h), "A___-T_LV");
  h.model = 0;
  h.clientId->fill(0xFF);
  EXPECT_EQ(ZEF_BackupStore_deviceName(h), "blank-TOLV");
  h.clientId.reset();
  EXPECT_EQ(ZEF_BackupStore_deviceName(h), "blank-none");
}

TEST(BackupStore, NamesByTimeAndNeverOverANameTaken) {
  TempDir dir;
  const std::uint64_t at = 1704164645;  // 2024-01-02 03:04:05 UTC
  EXPECT_EQ(ZEF_BackupStore_newFile(dir.path(), at).filename(), "20240102-030405.tbk");
  keepOne(dir.path(), at);
  EXPECT_EQ(ZEF_BackupStore_newFile(dir.path(), at).filename(), "20240102-030405-2.tbk");
}

TEST(BackupStore, ListsNewestFirstAndOnlyBackups) {
  TempDir dir;
  keepOne(dir.path(), 1000);
  keepOne(dir.path(), 3000);
  keepOne(dir.path(), 2000);
  // Taken within one second: named -2, -3 ... and listed by that.
  for (int i = 0; i < 10; ++i) keepOne(dir.path(), 500);
  const auto sameSecond = ZEF_BackupStore_list(dir.path());
  ASSERT_EQ(sameSecond.size(), 13u);
  EXPECT_EQ(sameSecond[3].file.filename(), "19700101-000820-10.tbk");
  EXPECT_EQ(sameSecond[4].file.filename(), "19700101-000820-9.tbk");
  EXPECT_EQ(sameSecond[12].file.filename(), "19700101-000820.tbk");
  for (const auto& b : sameSecond)
    if (b.header.createdAt == 500) std::filesystem::remove(b.file);
  dir.put("notes.tbk", std::string_view("not a backup"));
  dir.put("other.txt", std::string_view("mine"));
  const auto list = ZEF_BackupStore_list(dir.path());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].header.createdAt, 3000u);
  EXPECT_EQ(list[2].header.createdAt, 1000u);
  EXPECT_GT(list[0].size, 4096u);
}

TEST(BackupStore, PruneKeepsTheNewestWithinCountAndSize) {
  struct Case {
    const char* name;
    std::vector<std::size_t> sectors;  // oldest first
    ZEF_BackupStoreLimits limits;
    std::size_t left;
  };
  const Case cases[] = {
      {"by count", {1, 1, 1, 1, 1}, {3, 1 << 30}, 3},
      {"by size", {4, 4, 4}, {3, 2 * 4096 * 4 + 4096}, 2},
      {"newest alone too big", {1, 1, 16}, {3, 4096}, 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::uint64_t at = 1000;
    for (std::size_t sectors : c.sectors) keepOne(dir.path(), at++, sectors);
    const auto removed = ZEF_BackupStore_prune(dir.path(), c.limits);
    const auto list = ZEF_BackupStore_list(dir.path());
    ASSERT_EQ(list.size(), c.left) << c.name;
    EXPECT_EQ(removed.size(), c.sectors.size() - c.left) << c.name;
    // What stays is the newest.
    EXPECT_EQ(list.front().header.createdAt, at - 1) << c.name;
  }
}

TEST(BackupStore, PruneTakesPartialFilesOnlyWhenLongLeft) {
  TempDir dir;
  keepOne(dir.path(), 1000);
  const auto old = dir.put("20240101-000000.tbk.123.part", std::string_view("half"));
  const auto fresh = dir.put("20240101-000001.tbk.124.part", std::string_view("being written"));
  std::filesystem::last_write_time(
      old, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  const auto mine = dir.put("keep.part", std::string_view("the user's"));
  std::filesystem::last_write_time(
      mine, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  ZEF_BackupStore_prune(dir.path(), {3, 1 << 30});
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_TRUE(std::filesystem::exists(mine));
}

}  // namespace
