#include <gtest/gtest.h>

#include <array>

#include "disk_fixture.h"
#include "machine/disk/disk_detect.h"
#include "tarnlo_settings.h"

using disktest::ListedBackend;
using disktest::readFile;
using disktest::TempDir;
using disktest::writeFile;

namespace {

struct CleanCase {
  std::string raw;
  std::string clean;
};

class DescriptorText : public ::testing::TestWithParam<CleanCase> {};

TEST_P(DescriptorText, CleansAsTheStorageDriversNeed) {
  EXPECT_EQ(ZEF_Disk_cleanText(GetParam().raw), GetParam().clean);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorText,
    ::testing::Values(CleanCase{"JL  DEVI", "JL  DEVI"},  // J is no hex digit: kept raw
                      CleanCase{"tolvetg ", "tolvetg"},
                      CleanCase{"4a4c2020", "JL"},  // decoded, then trimmed
                      CleanCase{"4A4C4445", "JLDE"},
                      CleanCase{"0100", "0100"},      // 0x01 is not printable: raw pass
                      CleanCase{"41424", "AB"},       // a leftover digit is dropped
                      CleanCase{"4100zz", "4100zz"},  // a later non-digit still abandons hex
                      CleanCase{"41004243", "A"},     // a completed zero byte ends the text
                      CleanCase{"qorvAB12", "qorvAB12"},
                      CleanCase{"  ab\t",
                                ""},  // 0xab is no printable byte, a tab no printable character
                      CleanCase{"\x01"
                                "abc",
                                ""},         // raw pass meets a control character
                      CleanCase{"   ", ""},  // blanks decode to zero bytes
                      CleanCase{"", ""}));

// The array starts zeroed, so the eight characters at 12 to 19 are ended by the zero at 20, and
// the trailing blank is trimmed. Offset 0 meets a zero at once and gives an empty text. A negative
// offset, or one equal to the size, must give the same instead of reading outside the array.
TEST(DescriptorTextAt, ReadsTheZeroEndedTextAtTheOffsetInsideTheDescriptor) {
  std::array<std::uint8_t, 32> descriptor{};
  const std::string text = "tolvetg ";
  std::copy(text.begin(), text.end(), descriptor.begin() + 12);
  EXPECT_EQ(ZEF_Disk_descriptorText(descriptor, 12), "tolvetg");
  EXPECT_EQ(ZEF_Disk_descriptorText(descriptor, 0), "");
  EXPECT_EQ(ZEF_Disk_descriptorText(descriptor, -4), "");
  EXPECT_EQ(ZEF_Disk_descriptorText(descriptor, 32), "");  // past the end
  // No terminator before the end: the text stops at the descriptor's end.
  std::array<std::uint8_t, 4> tight = {'J', 'L', 'J', 'L'};
  EXPECT_EQ(ZEF_Disk_descriptorText(tight, 2), "JL");
}

// 'x' is no hex digit, so the text goes through the raw pass and the limit is seen on its own: 150
// characters in, 99 out.
TEST(DescriptorTextAt, CutsLongTextsTo99Characters) {
  EXPECT_EQ(ZEF_Disk_cleanText(std::string(150, 'x')), std::string(99, 'x'));
}

struct VendorCase {
  std::string text;
  int code;
  std::uint32_t diskCode;
};

class VendorMatch : public ::testing::TestWithParam<VendorCase> {};

TEST_P(VendorMatch, GivesTheDetectionAndDiskCode) {
  const ZEF_DiskVendorMatch m = ZEF_Disk_matchVendor(GetParam().text);
  EXPECT_EQ(m.code, GetParam().code);
  EXPECT_EQ(m.diskCode, GetParam().diskCode);
}

// The disk code is the four characters after "qorv" read as a little-endian word: 0x41, 0x42,
// 0x31, 0x32 give 0x32314241. Missing characters count as zero, so "qorvA" gives 0x41. With "qorv"
// further inside the text the vendor still matches, but the disk code stays 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, VendorMatch,
    ::testing::Values(VendorCase{"tolvetg", 1, 0}, VendorCase{"TolVetg", 1, 0},
                      VendorCase{"JL  DEVI", 2, 0}, VendorCase{"jl  devi", 2, 0},
                      VendorCase{"qorvAB12", 2, 0x32314241u},  // 'A' in the lowest byte
                      VendorCase{"qorvA", 2, 0x41u}, VendorCase{"xyqorvAB12", 2, 0},
                      VendorCase{"QORVAB12", 0, 0},  // containment counts case
                      VendorCase{"JL", 0, 0}, VendorCase{"", 0, 0}));

// An empty vendor optional stands for a drive whose descriptor can't be had, which differs from a
// descriptor with an unknown text: only the latter lets "info.bin" decide.
DriveBackendDrive drive(const std::filesystem::path& root, std::optional<std::string> vendor) {
  return {root, "dev-" + root.filename().string(), std::move(vendor)};
}

TEST(Scan, ReportsEachRecognisedDriveInTheBackendsOrder) {
  TempDir tmp;
  for (const char* name : {"z", "y", "x", "w", "v"}) std::filesystem::create_directory(tmp / name);
  // The marker is 0x12345678 stored low byte first, and the fifth byte here shows that a longer
  // file still counts. The next file holds the same bytes in reverse order and must not match.
  writeFile(tmp / "x" / "info.bin", {0x78, 0x56, 0x34, 0x12, 0});
  writeFile(tmp / "w" / "info.bin", {0x12, 0x34, 0x56, 0x78});
  ListedBackend backend;
  backend.drives = {drive(tmp / "z", "qorvAB12"), drive(tmp / "y", "NOBODY"),
                    drive(tmp / "x", "Generic"), drive(tmp / "w", "Generic"),
                    drive(tmp / "v", std::nullopt)};
  writeFile(tmp / "v" / "info.bin", {0x78, 0x56, 0x34, 0x12});  // never read: no descriptor

  std::vector<std::tuple<int, std::filesystem::path, std::uint32_t>> found;
  ZEF_Disk_scan(&backend, [&](int code, const std::filesystem::path& root, std::uint32_t disk) {
    found.emplace_back(code, root, disk);
  });
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], std::make_tuple(2, tmp / "z", 0x32314241u));
  EXPECT_EQ(found[1], std::make_tuple(3, tmp / "x", 0u));
  EXPECT_TRUE(backend.ejected.empty());
}

// The vendor text carries its trailing blank, so the match to code 1 also depends on the cleaning
// step.
TEST(Scan, TellsAModeSwitchDeviceToSwitchWithTheTriggerThenTheEject) {
  TempDir tmp;
  ListedBackend backend;
  backend.drives = {drive(tmp.path(), "tolvetg ")};
  writeFile(tmp / "1.txt", std::vector<std::uint8_t>(40, 'x'));  // truncated, not appended to
  int code = 0;
  ZEF_Disk_scan(&backend, [&](int c, const std::filesystem::path&, std::uint32_t) { code = c; });
  EXPECT_EQ(code, 1);
  const std::string_view trigger = zef_settings::kModeSwitchTrigger;
  EXPECT_EQ(readFile(tmp / "1.txt"), std::vector<std::uint8_t>(trigger.begin(), trigger.end()));
  ASSERT_EQ(backend.ejected.size(), 1u);
  ASSERT_EQ(backend.closed.size(), 1u);  // the trigger was complete before the eject
  EXPECT_EQ(backend.closed[0].first, tmp / "1.txt");
}

// The system refuses the eject: the device cannot switch, so it is no
// switching device; whoever asked hears why. Without anyone to tell, it is
// reported as before.
TEST(Scan, AModeSwitchDeviceWhoseEjectIsRefusedIsToldAsRefused) {
  TempDir tmp;
  ListedBackend backend;
  backend.drives = {drive(tmp.path(), "tolvetg ")};
  backend.refusal = "udisks2 refused to unmount /media/u/T: target is busy";
  int code = 0;
  std::vector<std::pair<std::filesystem::path, std::string>> refused;
  ZEF_Disk_scan(
      &backend, [&](int c, const std::filesystem::path&, std::uint32_t) { code = c; },
      [&](const std::filesystem::path& root, const std::string& why) {
        refused.emplace_back(root, why);
      });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].first, tmp.path());
  EXPECT_EQ(refused[0].second, backend.refusal);
  // The trigger is there all the same: an eject by hand switches the device.
  EXPECT_EQ(backend.closed.size(), 1u);

  ZEF_Disk_scan(&backend, [&](int c, const std::filesystem::path&, std::uint32_t) { code = c; });
  EXPECT_EQ(code, 1);
}

// Drive "a" would be sent the trigger and ejected by a scan, so the checks at the end show that
// asking for its code leaves it alone. The trailing slash on "b" must not hide that it is the
// listed root, and a null backend counts as having no drives.
TEST(Identify, GivesTheCodeOfOneDriveWithoutSideEffects) {
  TempDir tmp;
  for (const char* name : {"a", "b", "c", "d"}) std::filesystem::create_directory(tmp / name);
  writeFile(tmp / "c" / "info.bin", {0x78, 0x56, 0x34, 0x12});
  ListedBackend backend;
  backend.drives = {drive(tmp / "a", "tolvetg"), drive(tmp / "b", "qorvAB12"),
                    drive(tmp / "c", "nobody"), drive(tmp / "d", std::nullopt)};
  EXPECT_EQ(ZEF_Disk_identify(&backend, tmp / "a"), 1);
  EXPECT_EQ(ZEF_Disk_identify(&backend, (tmp / "b").string() + "/"), 2);
  EXPECT_EQ(ZEF_Disk_identify(&backend, tmp / "c"), 3);
  EXPECT_EQ(ZEF_Disk_identify(&backend, tmp / "d"), 0);
  EXPECT_EQ(ZEF_Disk_identify(&backend, tmp / "elsewhere"), 0);  // not a removable drive
  EXPECT_EQ(ZEF_Disk_identify(nullptr, tmp / "a"), 0);
  EXPECT_FALSE(std::filesystem::exists(tmp / "a" / "1.txt"));
  EXPECT_TRUE(backend.ejected.empty());
}

}  // namespace
