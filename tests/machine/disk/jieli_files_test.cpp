/*
 * Checks the file and text handling around the flash tool without starting a process: unpacking a
 * firmware bundle, writing the tool's configuration and key, and reading a verdict from its
 * output. Bundles are built in memory and then damaged in one field at a time, so each refusal has
 * a single cause. The functions that write files return 1 for success and 0 for failure, while a
 * verdict is 0 for complete, 4 for offline and 1 for none. Tests that touch the disk use a
 * temporary folder of their own and can run in any order.
 */
#include <gtest/gtest.h>

#include "disk_fixture.h"
#include "machine/disk/jieli_bundle.h"
#include "machine/disk/jieli_tool_files.h"
#include "package/device_records.h"
#include "zef_common/bytes.h"

using disktest::readFile;
using disktest::TempDir;
using disktest::writeFile;

namespace {

struct BundleFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Layout: marker and file count, 4 bytes each, then a 58-byte entry per file (name in 50 bytes,
// offset, size), then the contents. With two files the contents start at 8 + 2 * 58 = 124.
std::vector<std::uint8_t> bundleOf(const std::vector<BundleFile>& files) {
  std::vector<std::uint8_t> out(8 + files.size() * 58, 0);
  zef::bytes::storeLe32(&out[0], kZEF_RecordMarker);
  zef::bytes::storeLe32(&out[4], static_cast<std::uint32_t>(files.size()));
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Taken anew in each round, because the insert below may move the vector's memory and leave
    // the old pointer dangling.
    std::uint8_t* entry = &out[8 + i * 58];
    // The table starts zeroed, so a shorter name is terminated by what follows it. A name of 50
    // characters fills the field and leaves no zero.
    std::copy_n(files[i].name.begin(), std::min<std::size_t>(files[i].name.size(), 50), entry);
    // Offsets count from the start of the bundle. The size must be read before the contents are
    // appended, while it is still where this file will begin.
    zef::bytes::storeLe32(entry + 50, static_cast<std::uint32_t>(out.size()));
    zef::bytes::storeLe32(entry + 54, static_cast<std::uint32_t>(files[i].bytes.size()));
    out.insert(out.end(), files[i].bytes.begin(), files[i].bytes.end());
  }
  return out;
}

TEST(JieliBundle, UnpacksEachNonEmptyFileUnderItsName) {
  TempDir tmp;
  // The empty file sits in the middle to show that it is skipped without ending the unpacking:
  // "sdk.app" has the same offset, 182 + 3 = 185, and is still written.
  const auto bundle = bundleOf({{"uboot.boot", {1, 2, 3}}, {"empty.bin", {}}, {"sdk.app", {9}}});
  ASSERT_EQ(ZEF_Jieli_unpackFirmwareInto(bundle, tmp.path()), 1);
  EXPECT_EQ(readFile(tmp / "uboot.boot"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(readFile(tmp / "sdk.app"), (std::vector<std::uint8_t>{9}));
  EXPECT_FALSE(std::filesystem::exists(tmp / "empty.bin"));
}

class RefusedName : public ::testing::TestWithParam<std::string> {};

TEST_P(RefusedName, MakesTheBundleUnusableAndWritesNothing) {
  TempDir tmp;
  std::filesystem::create_directory(tmp / "tool");
  // The good file comes first, so unpacking that checked names only as it wrote would leave
  // "ok.bin" behind.
  const auto bundle = bundleOf({{"ok.bin", {1}}, {GetParam(), {2}}});
  EXPECT_FALSE(ZEF_Jieli_readBundle(bundle).has_value());
  EXPECT_EQ(ZEF_Jieli_unpackFirmwareInto(bundle, tmp / "tool"), 0);
  EXPECT_TRUE(std::filesystem::is_empty(tmp / "tool"));
}

// Names that are empty, hold a path, drive letter or line break, or match the tool's own files,
// which share the folder; "ISD_download.exe" shows that case does not matter there.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedName,
                         ::testing::Values("../escape.bin", "..", "sub/file.bin", "/abs.bin",
                                           "a\\b.bin", "C:boot.bin", "", "ISD_download.exe",
                                           "br21loader.bin", "line\nfeed",
                                           std::string(50, 'n')));  // no terminator

TEST(JieliBundle, RefusesWhatDoesNotLieInsideIt) {
  auto bundle = bundleOf({{"a.bin", {1, 2, 3, 4}}});
  EXPECT_TRUE(ZEF_Jieli_readBundle(bundle).has_value());
  auto tooLong = bundle;
  // The contents start at 8 + 58 = 66 and the bundle ends at 70, so a size of 5 would reach 71.
  zef::bytes::storeLe32(&tooLong[8 + 54], 5);  // one byte past the end
  EXPECT_FALSE(ZEF_Jieli_readBundle(tooLong).has_value());
  auto hugeCount = bundle;
  // A table of that many entries would take some 249 GB, so the count has to be held against the
  // bundle's size before any entry is read.
  zef::bytes::storeLe32(&hugeCount[4], 0xFFFFFFFF);
  EXPECT_FALSE(ZEF_Jieli_readBundle(hugeCount).has_value());
  auto noMarker = bundle;
  noMarker[0] ^= 1;
  EXPECT_FALSE(ZEF_Jieli_isBundle(noMarker));
  // Shorter than the 8-byte header, so neither marker nor count can be read in full.
  EXPECT_FALSE(ZEF_Jieli_readBundle(std::vector<std::uint8_t>{0x78, 0x56}).has_value());
}

TEST(JieliToolFiles, TheConfigurationIs38LinesWithCrLf) {
  TempDir tmp;
  ASSERT_EQ(ZEF_Jieli_writeConfigInto(tmp.path()), 1);
  const auto bytes = readFile(tmp / "isd_tools.cfg");
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 38);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 38);
  EXPECT_TRUE(text.starts_with("CHIP_ID=AC692X;\r\nFLASH_ID=EF4016;\r\n"));
  EXPECT_TRUE(text.ends_with("}\r\nSPECIAL_AREA_END;\r\n\r\n\r\n"));
  EXPECT_NE(text.find("\r\nSPI_CS_DESELECT = 8;\r\n\r\nosc = OSC0;\r\n"), std::string::npos);
  // A folder that does not exist is not created; the write fails instead.
  EXPECT_EQ(ZEF_Jieli_writeConfigInto(tmp / "missing"), 0);
}

TEST(JieliToolFiles, TheKeyFileIsRewrittenOnlyWhenItDiffers) {
  TempDir tmp;
  const std::string key(72, 'C');
  ASSERT_EQ(ZEF_Jieli_ensureKey(tmp.path(), key), 1);
  EXPECT_EQ(readFile(tmp / "AC690X.key"), std::vector<std::uint8_t>(key.begin(), key.end()));
  auto longer = std::vector<std::uint8_t>(key.begin(), key.end());
  longer.push_back('\n');  // holds the key in its first 72 bytes: kept
  writeFile(tmp / "AC690X.key", longer);
  ASSERT_EQ(ZEF_Jieli_ensureKey(tmp.path(), key), 1);
  // The extra byte is still there, which shows that the file was not written again.
  EXPECT_EQ(readFile(tmp / "AC690X.key").size(), 73u);
  // The right length with the wrong content: the comparison has to look at the bytes, not just the
  // size.
  writeFile(tmp / "AC690X.key", std::vector<std::uint8_t>(72, 'D'));
  ASSERT_EQ(ZEF_Jieli_ensureKey(tmp.path(), key), 1);
  EXPECT_EQ(readFile(tmp / "AC690X.key"), std::vector<std::uint8_t>(key.begin(), key.end()));
}

struct VerdictCase {
  std::string output;
  int verdict;
};

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, ComesFromTheFirstLineThatCarriesOne) {
  const std::string& text = GetParam().output;
  EXPECT_EQ(ZEF_Jieli_verdictOf(std::vector<std::uint8_t>(text.begin(), text.end())),
            GetParam().verdict);
}

// The earliest line with a verdict wins, and within one line "download complete" beats "Device
// offline". In the long cases, 1020 fillers leave room for only "dow" in the first piece, so
// neither piece holds the phrase; 1023 fill it exactly and the phrase starts the next piece whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, Verdict,
    ::testing::Values(VerdictCase{"erase\r\nwrite\r\ndownload complete\r\n", 0},
                      VerdictCase{"Device offline\r\ndownload complete\r\n", 4},
                      VerdictCase{"done: download complete. Device offline\n", 0},
                      VerdictCase{"Download Complete\r\ndevice offline\r\n", 1},  // case counts
                      VerdictCase{"", 1}, VerdictCase{"download comp", 1},
                      // Past the reader's 1023 bytes a line goes on as the next one.
                      VerdictCase{std::string(1020, 'x') + "download complete\n", 1},
                      VerdictCase{std::string(1023, 'x') + "download complete\n", 0}));

TEST(JieliToolFiles, ParseWritesTheWholeOutputToTheLog) {
  TempDir tmp;
  ZEF_StreamPtr output(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  const std::string text = "line one\r\nDevice offline\r\n";
  ZEF_Stream_write(output.get(), text.data(), static_cast<std::int32_t>(text.size()));
  const std::filesystem::path log = tmp / "download_info.txt";
  // The stream is passed on with its position still at the end of the text just written, so the
  // parser itself has to start from the beginning.
  EXPECT_EQ(ZEF_Jieli_parseOutput(output.get(), &log), 4);
  EXPECT_EQ(readFile(log), std::vector<std::uint8_t>(text.begin(), text.end()));
  // No output stream counts as no verdict, and the log path may be null as well.
  EXPECT_EQ(ZEF_Jieli_parseOutput(nullptr, nullptr), 1);
}

}  // namespace
