#include "machine/backup_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/backup_sample.h"
#include "support/temp_dir.h"
#include "zef_common/bytes.h"

namespace {

using F = ZEF_BackupFormat;

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> v(size);
  for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 13);
  return v;
}

ZEF_BackupHeader hidHeader() {
  // Past 2038: the full 64 bits are kept.
  ZEF_BackupHeader h = testsupport::sampleHidHeader(0x1'2345'6789ull);
  ZEF_BackupPackage package;
  package.name = "TOLV-20210615.kpx";
  package.version = 7;
  package.sha256[0] = 0xAB;
  h.package = package;
  return h;
}

// A HID backup of three regions: boot, the main settings sector, gps data.
struct HidSample {
  std::vector<std::uint8_t> boot = pattern(0x8000, 1);
  std::vector<std::uint8_t> main = pattern(0x1000, 2);
  std::vector<std::uint8_t> gps = pattern(0x3000, 3);
  std::vector<ZEF_BackupRegionIn> regions() const {
    return {{ZEF_BackupRegionKind::memory, 0x0, 0, "boot", boot},
            {ZEF_BackupRegionKind::memory, 0x1E000, 0, "main settings", main},
            {ZEF_BackupRegionKind::memory, 0x2DE000, 1, "gps data", gps}};
  }
  std::vector<std::uint8_t> file() const {
    auto built = ZEF_Backup_build(hidHeader(), regions());
    EXPECT_TRUE(built) << built.error();
    return built ? *built : std::vector<std::uint8_t>{};
  }
};

// The offset of the n-th region's record in a built file.
std::size_t recordAt(const std::vector<std::uint8_t>& file, std::size_t n) {
  std::size_t at = F::kHeaderSize;
  for (std::size_t i = 0; i < n; ++i)
    at += F::kRegionFixedSize + file[at + F::kRegionNameSizeAt] +
          zef::bytes::le32(file, at + F::kRegionLengthAt);
  return at;
}

// The trailer's digest made anew over the changed bytes, as a forger would.
void reseal(std::vector<std::uint8_t>& file) {
  const std::size_t at = file.size() - F::kTrailerSize;
  const ZEF_Sha256::Digest d = ZEF_Sha256_of(std::span(file).first(at));
  std::copy(d.begin(), d.end(), file.begin() + at + F::kEndMagic.size());
}

TEST(BackupFile, HidRegionsComeBackWithTheHeader) {
  const HidSample s;
  auto backup = ZEF_Backup_parse(s.file());
  ASSERT_TRUE(backup) << backup.error();
  EXPECT_EQ(backup->header, hidHeader());
  ASSERT_EQ(backup->regions.size(), 3u);
  const auto in = s.regions();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const ZEF_BackupRegion& r = backup->regions[i];
    EXPECT_EQ(r.kind, ZEF_BackupRegionKind::memory);
    EXPECT_EQ(r.address, in[i].address);
    EXPECT_EQ(r.name, in[i].name);
    EXPECT_EQ(r.option, in[i].option);
    EXPECT_EQ(r.sha256, ZEF_Sha256_of(in[i].bytes));
    const auto got = backup->bytes(r);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), in[i].bytes.begin(), in[i].bytes.end())) << i;
  }
  EXPECT_EQ(backup->dataBytes(), 0xC000u);
}

TEST(BackupFile, DiskFilesWithoutClientIdOrPackage) {
  ZEF_BackupHeader h;
  h.kind = ZEF_BackupKind::disk;
  h.model = 0x30325152;
  h.capacity = 0x1000000;
  const auto voice = pattern(5000, 9);
  const std::vector<std::uint8_t> empty;
  const std::vector<ZEF_BackupRegionIn> regions = {
      {ZEF_BackupRegionKind::file, 0, 0, "voice.dat", voice},
      {ZEF_BackupRegionKind::file, 0, 0, "Tarnlo.exe", empty}};
  auto built = ZEF_Backup_build(h, regions);
  ASSERT_TRUE(built) << built.error();
  auto backup = ZEF_Backup_parse(*built);
  ASSERT_TRUE(backup) << backup.error();
  EXPECT_EQ(backup->header, h);
  EXPECT_FALSE(backup->header.clientId);
  EXPECT_FALSE(backup->header.package);
  ASSERT_EQ(backup->regions.size(), 2u);
  EXPECT_EQ(backup->regions[0].name, "voice.dat");
  EXPECT_EQ(backup->regions[0].length, 5000u);
  EXPECT_EQ(backup->regions[1].length, 0u);
}

TEST(BackupFile, HeaderIsLittleEndianAtItsOffsets) {
  const auto file = HidSample{}.file();
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "TARNLOBK");
  EXPECT_EQ(zef::bytes::le16(file, F::kVersionAt), 1);
  EXPECT_EQ(zef::bytes::le16(file, F::kHeaderSizeAt), F::kHeaderSize);
  EXPECT_EQ(file[F::kKindAt], 1);
  EXPECT_EQ(zef::bytes::le32(file, F::kModelAt), 0x37315152u);
  EXPECT_EQ(zef::bytes::le32(file, F::kCreatedAt), 0x23456789u);
  EXPECT_EQ(zef::bytes::le32(file, F::kCreatedAt + 4), 1u);
  EXPECT_EQ(zef::bytes::le32(file, F::kRegionCountAt), 3u);
  EXPECT_EQ(std::string(file.end() - 40, file.end() - 32), "TARNLOEN");
  const std::size_t gps = recordAt(file, 2);
  EXPECT_EQ(zef::bytes::le32(file, gps + F::kRegionAddressAt), 0x2DE000u);
  EXPECT_EQ(zef::bytes::le32(file, gps + F::kRegionLengthAt), 0x3000u);
}

// Whatever is wrong with a file, the reader refuses it whole and says why.
struct Damage {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> apply;
  const char* reason;
};

TEST(BackupFile, DamagedFilesAreRefusedWithTheReason) {
  const Damage cases[] = {
      {"empty", [](auto& f) { f.clear(); }, "not a Tarnlo backup"},
      {"other magic", [](auto& f) { f[7] = 'X'; }, "not a Tarnlo backup"},
      {"header cut", [](auto& f) { f.resize(100); }, "cut short: the header needs 480 bytes"},
      {"region record cut", [](auto& f) { f.resize(F::kHeaderSize + 20); },
       "cut short: region 1 of 3 is missing"},
      {"region bytes cut", [](auto& f) { f.resize(recordAt(f, 2) + 60); },
       "cut short: region 3 (gps data at 0x2DE000) needs 12288 bytes"},
      {"trailer cut", [](auto& f) { f.resize(f.size() - 10); },
       "cut short: its trailer is missing"},
      {"bytes after", [](auto& f) { f.push_back(0); }, "1 bytes follow its trailer"},
      {"newer format", [](auto& f) { zef::bytes::setLe16(f, F::kVersionAt, 2); },
       "format 2, newer than this Tarnlo reads (1)"},
      {"region byte altered", [](auto& f) { f[recordAt(f, 1) + 70] ^= 1; },
       "region 2 (main settings at 0x1E000): its bytes do not match their SHA-256"},
      {"model altered", [](auto& f) { f[F::kModelAt] ^= 1; }, "does not match the file's SHA-256"},
      {"address altered",
       [](auto& f) { zef::bytes::setLe32(f, recordAt(f, 2) + F::kRegionAddressAt, 0x2E0000); },
       "does not match the file's SHA-256"},
      {"past the capacity",
       [](auto& f) {
         zef::bytes::setLe32(f, F::kCapacityAt, 0x200000);
         reseal(f);
       },
       "region 3 (gps data at 0x2DE000): it reaches past the device's capacity (0x200000)"},
      {"unaligned",
       [](auto& f) {
         zef::bytes::setLe32(f, recordAt(f, 2) + F::kRegionAddressAt, 0x2DE100);
         reseal(f);
       },
       "does not lie on whole 4 KiB sectors"},
      {"overlap",
       [](auto& f) {
         zef::bytes::setLe32(f, recordAt(f, 1) + F::kRegionAddressAt, 0x7000);
         reseal(f);
       },
       "region 2 (main settings at 0x7000) overlaps region 1 (boot at 0x0)"},
      {"length past the file",
       [](auto& f) {
         zef::bytes::setLe32(f, recordAt(f, 0) + F::kRegionLengthAt + 4, 1);
         reseal(f);
       },
       "reaches past the device's capacity"},
      {"option 2",
       [](auto& f) {
         f[recordAt(f, 0) + F::kRegionOptionAt] = 2;
         reseal(f);
       },
       "region 1 (boot at 0x0): a transfer option no device takes"},
      {"count too high", [](auto& f) { zef::bytes::setLe32(f, F::kRegionCountAt, 0xFFFFFFFF); },
       "counts too many regions"},
      {"no region", [](auto& f) { zef::bytes::setLe32(f, F::kRegionCountAt, 0); },
       "holds no region"},
      {"unknown flag", [](auto& f) { f[F::kFlagsAt] |= 0x80; }, "values format 1 does not have"},
      {"dashcam", [](auto& f) { f[F::kKindAt] = 2; }, "of a device kind"},
  };
  const auto good = HidSample{}.file();
  for (const Damage& d : cases) {
    std::vector<std::uint8_t> file = good;
    d.apply(file);
    auto backup = ZEF_Backup_parse(file);
    ASSERT_FALSE(backup) << d.name;
    EXPECT_NE(backup.error().find(d.reason), std::string::npos) << d.name << ": " << backup.error();
  }
}

TEST(BackupFile, WriterRefusesWhatTheReaderWould) {
  struct Case {
    const char* name;
    ZEF_BackupKind kind;
    ZEF_BackupRegionIn region;
    const char* reason;
  };
  const auto sector = pattern(0x1000, 5);
  const auto odd = pattern(100, 5);
  const Case cases[] = {
      {"half a sector",
       ZEF_BackupKind::hid,
       {ZEF_BackupRegionKind::memory, 0x1000, 0, "x", odd},
       "whole 4 KiB sectors"},
      {"a file in a HID backup",
       ZEF_BackupKind::hid,
       {ZEF_BackupRegionKind::file, 0, 0, "voice.dat", sector},
       "memory regions only"},
      {"a climbing name",
       ZEF_BackupKind::disk,
       {ZEF_BackupRegionKind::file, 0, 0, "../set.dat", odd},
       "not a plain file name"},
      {"a folder name",
       ZEF_BackupKind::disk,
       {ZEF_BackupRegionKind::file, 0, 0, "a\\b", odd},
       "not a plain file name"},
      {"dot dot",
       ZEF_BackupKind::disk,
       {ZEF_BackupRegionKind::file, 0, 0, "..", odd},
       "not a plain file name"},
      {"memory on a disk",
       ZEF_BackupKind::disk,
       {ZEF_BackupRegionKind::memory, 0, 0, "x", sector},
       "files only"},
      {"same name twice",
       ZEF_BackupKind::disk,
       {ZEF_BackupRegionKind::file, 0, 0, "VOICE.DAT", odd},
       "overlaps"},
  };
  for (const Case& c : cases) {
    ZEF_BackupHeader h = hidHeader();
    h.kind = c.kind;
    std::vector<ZEF_BackupRegionIn> regions = {c.region};
    if (std::string(c.name) == "same name twice")
      regions.insert(regions.begin(), {ZEF_BackupRegionKind::file, 0, 0, "voice.dat", odd});
    auto built = ZEF_Backup_build(h, regions);
    ASSERT_FALSE(built) << c.name;
    EXPECT_NE(built.error().find(c.reason), std::string::npos) << c.name << ": " << built.error();
  }
}

TEST(BackupFile, LongPackageNameIsCutOnACharacter) {
  ZEF_BackupHeader h = hidHeader();
  h.package->name = std::string(126, 'a') + "\xC3\xA9" + "b";  // "é" across the cut
  const HidSample s;
  auto built = ZEF_Backup_build(h, s.regions());
  ASSERT_TRUE(built) << built.error();
  auto backup = ZEF_Backup_parse(*built);
  ASSERT_TRUE(backup) << backup.error();
  EXPECT_EQ(backup->header.package->name, std::string(126, 'a'));
}

TEST(BackupFile, WrittenUnderItsOwnNameThenRenamed) {
  testsupport::TempDir dir;
  const HidSample s;
  const auto path = dir / "device.tbk";
  ASSERT_TRUE(ZEF_Backup_write(path, hidHeader(), s.regions()));
  EXPECT_EQ(testsupport::readFile(path), s.file());
  auto read = ZEF_Backup_read(path);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->regions.size(), 3u);
  // Only the backup is there: no partial file beside it.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);

  const auto nowhere = dir / "missing" / "device.tbk";
  EXPECT_FALSE(ZEF_Backup_write(nowhere, hidHeader(), s.regions()));
  EXPECT_FALSE(std::filesystem::exists(nowhere.parent_path()));
  auto folder = ZEF_Backup_read(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().find("folder"), std::string::npos) << folder.error();
}

}  // namespace
