// tarnlo-cli inspect on a backup file: the report of a good one, and the
// reason a damaged one is refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "machine/backup_file.h"
#include "support/backup_sample.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;
using testsupport::cli::runCli;

// Builds a backup of two 4096-byte regions that both hold the same 0x5A bytes. The header comes
// from the shared HID sample and only its package entry is set here. A failed build is recorded
// with EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value;
// the caller then gets an empty vector.
std::vector<std::uint8_t> sampleBackup() {
  ZEF_BackupHeader h = testsupport::sampleHidHeader();
  h.package = ZEF_BackupPackage{"next.kpx", 8, {}};
  static const std::vector<std::uint8_t> sector(0x1000, 0x5A);
  const std::vector<ZEF_BackupRegionIn> regions = {
      {ZEF_BackupRegionKind::memory, 0x1E000, 0, "main settings", sector},
      {ZEF_BackupRegionKind::memory, 0x21000, 0, "gps data", sector}};
  auto built = ZEF_Backup_build(h, regions);
  EXPECT_TRUE(built) << built.error();
  return built ? *built : std::vector<std::uint8_t>{};
}

// Values such as RQ17 and 1046 come from sampleHidHeader, so changing that shared sample breaks
// this test. The sizes come from sampleBackup: each region is 0x1000 = 4096 bytes, and two of them
// give dataBytes 8192. Addresses are reported as hex strings, lengths as plain numbers.
TEST(CliInspectBackup, JsonAndTextSayWhoseDeviceAndWhatItHolds) {
  TempDir dir;
  const auto file = dir.put("rq17.tbk", sampleBackup());
  const auto r = runCli(dir, {"inspect", file.string(), "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  const auto& b = j.at("backup");
  EXPECT_EQ(b["kind"], "hid");
  EXPECT_EQ(b["model"], "RQ17");
  EXPECT_EQ(b["firmware"], 1046);
  EXPECT_EQ(b["dataDate"], "2021-06-15");
  EXPECT_EQ(b["created"], "2024-01-02 03:04:05 UTC");
  EXPECT_EQ(b["clientId"], "TOLV");
  EXPECT_EQ(b["package"]["name"], "next.kpx");
  EXPECT_EQ(b["package"]["version"], 8);
  ASSERT_EQ(j["regions"].size(), 2u);
  EXPECT_EQ(j["regions"][1]["address"], "0x21000");
  EXPECT_EQ(j["regions"][1]["name"], "gps data");
  EXPECT_EQ(j["regions"][1]["length"], 4096);
  EXPECT_EQ(j["dataBytes"], 8192);

  const auto text = runCli(dir, {"inspect", file.string()});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // The spaces matter: labels are padded to ten columns, so "model" is followed by five spaces and
  // "data date" by one.
  for (const char* part : {"backup    ", "model     RQ17", "data date 2021-06-15",
                           "before    next.kpx (version 8)", "0x21000", "gps data"})
    EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
}

TEST(CliInspectBackup, ADamagedBackupIsRefusedWithTheReason) {
  TempDir dir;
  auto bytes = sampleBackup();
  // Flipping one bit leaves the file's length as it was, so the refusal has to come from the
  // SHA-256 comparison and not from a length check.
  bytes[bytes.size() / 2] ^= 1;  // inside the second region's bytes
  const auto altered = dir.put("altered.tbk", bytes);
  const auto r = runCli(dir, {"inspect", altered.string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find("do not match their SHA-256"), std::string::npos) << r.err;

  // The cut is made on the bytes already altered above, yet the expected reason is the missing
  // length and not the digest. 300 bytes cannot hold even one of the 4096-byte regions.
  bytes.resize(300);
  const auto cut = dir.put("cut.tbk", bytes);
  const auto c = runCli(dir, {"inspect", cut.string()});
  EXPECT_EQ(c.exitCode, 2);
  EXPECT_NE(c.err.find("cut short"), std::string::npos) << c.err;
}

}  // namespace
