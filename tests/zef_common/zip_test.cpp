// Zip extraction from real archives written at test time (support/zip_writer.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/small_tmpfs.h"
#include "support/temp_dir.h"
#include "support/zip_bomb.h"
#include "support/zip_writer.h"
#include "zef_common/stream.h"
#include "zef_common/zip.h"

namespace fs = std::filesystem;

namespace {

using Entry = testsupport::ZipItem;

// Writes real archives to a temporary folder and runs the three extraction operations on them:
// everything into a folder, one entry by name into a file, and one accepted entry into a stream.
// Besides the return value, the tests look at what is left on disk, because a failed extraction to
// disk must take back its files and folders. Corrupt archives are made by writing a good one,
// patching its bytes and writing it again. The fixture gives every test its own folder and paths.
void writeZip(const fs::path& path, const std::vector<Entry>& entries) {
  // A fatal assertion returns from this helper only. The calling test is marked as failed but runs
  // on.
  ASSERT_TRUE(testsupport::writeZip(path, entries));
}

using testsupport::slurp;

std::string pattern(std::size_t size) {
  std::string s(size, '\0');
  // The i / 251 term keeps the bytes from repeating every 256, so blocks written in the wrong
  // order would differ.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

class ZipTest : public ::testing::Test {
 protected:
  // Sets up paths only. Neither the archive nor the target exists until a test or an extraction
  // creates it, which is why tests can ask whether the target appeared.
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    root = tmp.path();
    archive = root / "archive.zip";
    target = root / "target";
  }

  testsupport::TempDir tmp;
  fs::path root;
  fs::path archive;
  fs::path target;
};

TEST_F(ZipTest, ExtractAllKeepsRelativePathsAndFolderEntries) {
  writeZip(archive, {{"top.txt", "top"},
                     {"CodeRes/", ""},
                     {"CodeRes/inner.bin", pattern(100000)},
                     {"CodeRes/deeper/x.txt", "x"},
                     {"win\\style.txt", "backslash"},
                     {"empty-folder/", ""},
                     {"zero.txt", ""}});
  // Covers folders that have an entry of their own, folders known only from a file's path, and a
  // backslash that must become a folder level.
  ASSERT_TRUE(ZEF_Zip_extractAll(archive, target));
  EXPECT_EQ(slurp(target / "top.txt"), "top");
  EXPECT_EQ(slurp(target / "CodeRes/inner.bin"), pattern(100000));
  EXPECT_EQ(slurp(target / "CodeRes/deeper/x.txt"), "x");
  EXPECT_EQ(slurp(target / "win/style.txt"), "backslash");
  EXPECT_TRUE(fs::is_directory(target / "empty-folder"));
  EXPECT_TRUE(fs::is_regular_file(target / "zero.txt"));
}

TEST_F(ZipTest, ExtractAllRefusesEntriesThatLeaveTheTarget) {
  fs::path absolute = root / "outside/abs.txt";
  for (std::string hostile :
       {std::string("../evil"), absolute.string(), std::string("a/../../evil"),
        std::string("..\\evil"), std::string("sub/..")}) {
    SCOPED_TRACE(hostile);
    // Starts each round without a target, so the check below speaks about this name alone.
    fs::remove_all(target);
    writeZip(archive, {{"before.txt", "b"}, {hostile, "owned"}, {"after.txt", "a"}});
    EXPECT_FALSE(ZEF_Zip_extractAll(archive, target));
    // What came before the refused entry is taken back, the target folder too.
    EXPECT_FALSE(fs::exists(target));
    // From the target, "../evil" and "a/../../evil" would both land here.
    EXPECT_FALSE(fs::exists(root / "evil"));
    EXPECT_FALSE(fs::exists(absolute));
    fs::remove(archive);
  }
}

// A failed extraction takes back the files it wrote and the folders it
// made, and leaves alone what was there before.
TEST_F(ZipTest, FailedExtractAllRemovesWhatItWrote) {
  // The marker makes the data findable in the archive's raw bytes. That works only because the
  // entry is stored, not deflated.
  const std::string payload = "PAYLOAD-" + pattern(5000);
  writeZip(archive, {{"new.txt", "n"},
                     {"sub/deeper/new2.txt", "m"},
                     {"old/added.txt", "a"},
                     {"tool.exe", payload, true}});
  std::string bytes = slurp(archive);
  const std::size_t at = bytes.find("PAYLOAD-");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 100] ^= 0x5A;  // a bad CRC in the last entry
  // The temporary stream closes at the end of the statement, so the patched bytes are on disk
  // before the extraction opens the file.
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;

  // The folder "old" exists beforehand and also receives an entry. The cleanup must remove
  // added.txt from it but keep the folder and kept.txt.
  fs::create_directories(target / "old");
  std::ofstream(target / "keep.txt") << "keep";
  std::ofstream(target / "old" / "kept.txt") << "kept";
  EXPECT_FALSE(ZEF_Zip_extractAll(archive, target));
  std::vector<fs::path> left;
  for (const auto& e : fs::recursive_directory_iterator(target)) left.push_back(e.path());
  // A directory iterator gives no fixed order, so the list is sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<fs::path>{target / "keep.txt", target / "old",
                                         target / "old" / "kept.txt"}));
}

// Highly compressible entries: 64 MiB of zeros in a 64 KiB archive.
TEST_F(ZipTest, ZipBombsAreRefusedBeforeAByteIsWritten) {
  constexpr std::uint64_t kMiB = testsupport::kBombPiece;
  ASSERT_TRUE(testsupport::writeZipBomb(archive, "data/bomb.kpx", 64));
  EXPECT_LT(fs::file_size(archive), 128u * 1024);
  // A quarter of what the entry unpacks to, though far more than the archive's own size.
  const std::uint64_t limit = 16 * kMiB;

  EXPECT_FALSE(ZEF_Zip_extractAll(archive, target, limit));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(ZEF_Zip_extractNamed(archive, "bomb.kpx", root / "named.kpx", limit));
  EXPECT_FALSE(fs::exists(root / "named.kpx"));
  std::vector<int> steps;
  ZEF_StreamPtr stream(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  EXPECT_FALSE(ZEF_Zip_extractPackage(
      archive, stream.get(),
      [&](int step, std::string_view, std::uint64_t) {
        // Accepts whatever is offered, so the refusal can only come from the limit. Step 1 would
        // mean that the entry had been opened.
        steps.push_back(step);
        return 1;
      },
      limit));
  EXPECT_EQ(ZEF_Stream_size(stream.get()), 0);
  EXPECT_EQ(steps, std::vector<int>{0});  // offered, never opened

  // The bound is exact: an entry of the limit itself passes, whole.
  ASSERT_TRUE(testsupport::writeZipBomb(root / "four.zip", "four.bin", 4));
  // One byte below the entry's size is refused, and the size itself passes.
  EXPECT_FALSE(
      ZEF_Zip_extractNamed(root / "four.zip", "four.bin", root / "four.bin", 4 * kMiB - 1));
  EXPECT_FALSE(fs::exists(root / "four.bin"));
  ASSERT_TRUE(ZEF_Zip_extractNamed(root / "four.zip", "four.bin", root / "four.bin", 4 * kMiB));
  EXPECT_EQ(slurp(root / "four.bin"), std::string(4 * kMiB, '\0'));
}

// Both headers say 1000 bytes, the data holds 64 MiB: the copy stops at
// the declared size and the CRC of what it read does not match.
TEST_F(ZipTest, ABombThatUnderstatesItsSizeStopsThereAndFails) {
  ASSERT_TRUE(testsupport::writeZipBomb(archive, "bomb.kpx", 64, 1000u, {{"first.txt", "f"}}));
  // first.txt is sound and comes before the bomb, so it has to be taken back as well.
  EXPECT_FALSE(ZEF_Zip_extractAll(archive, target));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(ZEF_Zip_extractNamed(archive, "bomb.kpx", root / "named.kpx"));
  EXPECT_FALSE(fs::exists(root / "named.kpx"));
  ZEF_StreamPtr stream(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  EXPECT_FALSE(ZEF_Zip_extractPackage(
      archive, stream.get(),
      [](int, std::string_view name, std::uint64_t) { return name == "bomb.kpx" ? 1 : 0; }));
  // A stream is not rolled back like a file: up to the declared 1000 bytes may already be in it
  // when the failure shows.
  EXPECT_LE(ZEF_Stream_size(stream.get()), 1000);
}

// The build's bound (512 MiB unless a packager changed it) holds without
// a limit given: an entry one MiB over it is refused.
TEST_F(ZipTest, TheDefaultBoundIsTheBuildSetting) {
  // One piece more than the bound holds: 512 MiB gives 513 pieces.
  const std::uint64_t mebibytes = zef_settings::kUnpackMaxBytes / testsupport::kBombPiece + 1;
  ASSERT_TRUE(testsupport::writeZipBomb(archive, "bomb.kpx", mebibytes));
  EXPECT_FALSE(ZEF_Zip_extractAll(archive, target));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(ZEF_Zip_extractNamed(archive, "bomb.kpx", root / "named.kpx"));
  EXPECT_FALSE(fs::exists(root / "named.kpx"));
}

// The bound counts what the whole extraction writes, not each entry.
TEST_F(ZipTest, ExtractAllBoundsTheSumOfItsEntries) {
  writeZip(archive, {{"a.bin", pattern(3000)}, {"b/b.bin", pattern(3000)}});
  // Each entry alone fits under 5999, and only the sum of 6000 exceeds it, so a bound per entry
  // would let this pass.
  EXPECT_FALSE(ZEF_Zip_extractAll(archive, target, 5999));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(ZEF_Zip_extractAll(archive, target, 6000));
  EXPECT_EQ(slurp(target / "b/b.bin"), pattern(3000));
}

// A disk that fills up half way: the partial file goes, the disk is empty again.
TEST_F(ZipTest, AFullDiskLeavesNothingBehind) {
  testsupport::SmallTmpfs disk(4);
  // Mounting needs rights that a test run may not have.
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  ASSERT_TRUE(testsupport::writeZipBomb(archive, "big.bin", 32, std::nullopt, {{"a.txt", "a"}}));
  // Twice what the entry unpacks to, so the full disk stops the extraction and not the bound.
  const std::uint64_t limit = 64 * testsupport::kBombPiece;
  EXPECT_FALSE(ZEF_Zip_extractNamed(archive, "big.bin", disk.path() / "big.bin", limit));
  EXPECT_TRUE(disk.contents().empty());
  // a.txt fits and is written before big.bin fails; it must go again, and the new "tool" folder
  // with it.
  EXPECT_FALSE(ZEF_Zip_extractAll(archive, disk.path() / "tool", limit));
  EXPECT_TRUE(disk.contents().empty());
}

TEST_F(ZipTest, UnreadableArchivesFail) {
  std::ofstream(root / "garbage.zip") << "this is not a zip archive at all";
  EXPECT_FALSE(ZEF_Zip_extractAll(root / "missing.zip", target));
  EXPECT_FALSE(ZEF_Zip_extractAll(root / "garbage.zip", target));
  EXPECT_FALSE(ZEF_Zip_extractNamed(root / "garbage.zip", "x", target / "x"));
  ZEF_StreamPtr stream(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  // The hook would accept anything, so the failure comes from the archive itself.
  EXPECT_FALSE(ZEF_Zip_extractPackage(root / "garbage.zip", stream.get(),
                                      [](int, std::string_view, std::uint64_t) { return 1; }));
}

TEST_F(ZipTest, CorruptEntryFailsAndLeavesNoPartialFile) {
  const std::string payload = "PAYLOAD-" + pattern(5000);
  writeZip(archive, {{"tool.exe", payload, true}});
  std::string bytes = slurp(archive);
  std::size_t at = bytes.find("PAYLOAD-");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 100] ^= 0x5A;
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;

  // The CRC can be judged only once the whole entry has been read, so the output may already have
  // been written when the error is found and must be removed.
  EXPECT_FALSE(ZEF_Zip_extractAll(archive, target));
  EXPECT_FALSE(fs::exists(target / "tool.exe"));
  EXPECT_FALSE(ZEF_Zip_extractNamed(archive, "tool.exe", root / "named.exe"));
  EXPECT_FALSE(fs::exists(root / "named.exe"));
}

// The central directory claims another size than the entry holds.
TEST_F(ZipTest, EntryWhoseHeaderLiesAboutItsSizeFails) {
  const std::string payload = pattern(5000);
  // One claim below and one above the real 5000 bytes, so both directions are covered.
  for (std::uint32_t claimed : {4000u, 6000u}) {
    SCOPED_TRACE(claimed);
    writeZip(archive, {{"tool.exe", payload, true}});
    std::string bytes = slurp(archive);
    std::size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    // Offset 24 of a central header is the unpacked size, lowest byte first: 4000 is written as A0
    // 0F 00 00. The local header keeps the true size.
    for (int i = 0; i < 4; ++i) bytes[central + 24 + i] = static_cast<char>(claimed >> (8 * i));
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;

    EXPECT_FALSE(ZEF_Zip_extractNamed(archive, "tool.exe", root / "named.exe"));
    EXPECT_FALSE(fs::exists(root / "named.exe"));
    ZEF_StreamPtr stream(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
    EXPECT_FALSE(ZEF_Zip_extractPackage(archive, stream.get(),
                                        [](int, std::string_view, std::uint64_t) { return 1; }));
    fs::remove(archive);
  }
}

TEST_F(ZipTest, ExtractNamedFindsAnEntryByItsBareNameInAnyCase) {
  writeZip(archive, {{"readme.txt", "r"},
                     {"jl/ISD_Download.EXE", ""},  // empty entries never match
                     {"tools/jl/ISD_Download.EXE", "tool bytes"},
                     {"br21loader.bin", "loader"}});
  // The folder part is ignored and so is case. The first entry of that name is empty and is passed
  // over for the one in tools/jl.
  EXPECT_TRUE(ZEF_Zip_extractNamed(archive, "isd_download.exe", root / "isd_download.exe"));
  EXPECT_EQ(slurp(root / "isd_download.exe"), "tool bytes");
  EXPECT_TRUE(ZEF_Zip_extractNamed(archive, "BR21LOADER.BIN", root / "br21loader.bin"));
  EXPECT_EQ(slurp(root / "br21loader.bin"), "loader");
}

TEST_F(ZipTest, ExtractNamedWithoutAMatchFailsAndWritesNothing) {
  writeZip(archive, {{"readme.txt", "r"}, {"dir/isd_download.exe.bak", "b"}});
  // The bare name must match as a whole: a name that merely begins with the wanted one, like the
  // .bak file, does not count.
  EXPECT_FALSE(ZEF_Zip_extractNamed(archive, "isd_download.exe", root / "isd_download.exe"));
  EXPECT_FALSE(fs::exists(root / "isd_download.exe"));
}

TEST_F(ZipTest, WriteFailureIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  writeZip(archive, {{"big.bin", pattern(300000)}});
  // On Linux, writes to this device fail as if the disk were full.
  EXPECT_FALSE(ZEF_Zip_extractNamed(archive, "big.bin", "/dev/full"));
  // The cleanup after a failed write must not delete a target that is a device and not a regular
  // file.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A stream whose writes are refused, as on a full disk.
class RefusingHandle final : public ZEF_StreamHandle {
 public:
  std::int32_t read(void*, std::int32_t) override { return -1; }
  // Reports zero bytes taken, which the extraction must treat as a failure and not as a reason to
  // try again forever.
  std::int32_t write(const void*, std::int32_t) override { return 0; }
};

struct HookCall {
  int step;
  // A copy, because the hook receives a view that need not stay valid after the call.
  std::string name;
  std::uint64_t value;
};

TEST_F(ZipTest, ExtractPackageWritesTheFirstAcceptedEntryAndReportsProgress) {
  const std::string package = pattern(200000);
  writeZip(archive, {{"readme.txt", "r"},
                     {"empty.kpx", ""},
                     {"data/Update.KPX", package},
                     {"second.kpx", "not this one"}});
  std::vector<HookCall> calls;
  auto hook = [&](int step, std::string_view name, std::uint64_t value) {
    calls.push_back({step, std::string(name), value});
    // Step 0 offers an entry and the answer decides. Later steps get 0 here and the copy still
    // completes, so their answer does not stop it. The length check comes first because substr
    // would otherwise start from a wrapped-around position.
    return step == 0 && name.size() >= 4 &&
                   (name.substr(name.size() - 4) == ".KPX" ||
                    name.substr(name.size() - 4) == ".kpx")
               ? 1
               : 0;
  };
  ZEF_StreamPtr stream(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  ASSERT_TRUE(ZEF_Zip_extractPackage(archive, stream.get(), hook));
  ASSERT_EQ(ZEF_Stream_size(stream.get()), static_cast<std::int32_t>(package.size()));
  EXPECT_EQ(std::memcmp(ZEF_Stream_memoryData(stream.get()), package.data(), package.size()), 0);

  // Two offers, one opening and at least one progress report.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].step, 0);
  EXPECT_EQ(calls[0].name, "readme.txt");
  EXPECT_EQ(calls[1].step, 0);
  EXPECT_EQ(calls[1].name, "/Update.KPX");  // the empty entry was never offered
  EXPECT_EQ(calls[2].step, 1);
  EXPECT_EQ(calls[2].value, package.size());
  std::uint64_t last = 0;
  for (std::size_t i = 3; i < calls.size(); ++i) {
    // From here on there is only progress, so second.kpx was never offered once an entry had been
    // accepted.
    EXPECT_EQ(calls[i].step, 2);
    // Progress is a running total, not the size of a piece: it rises with each call and ends at
    // the package's full size.
    EXPECT_GT(calls[i].value, last);
    last = calls[i].value;
  }
  EXPECT_EQ(last, package.size());
}

TEST_F(ZipTest, ExtractPackageFailures) {
  writeZip(archive, {{"readme.txt", "r"}, {"pkg.kpx", "package"}});
  auto acceptAll = [](int, std::string_view, std::uint64_t) { return 1; };
  auto acceptNone = [](int, std::string_view, std::uint64_t) { return 0; };

  ZEF_StreamPtr memory(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  // Accepting nothing is a failure, not an empty success.
  EXPECT_FALSE(ZEF_Zip_extractPackage(archive, memory.get(), acceptNone));
  EXPECT_EQ(ZEF_Stream_size(memory.get()), 0);
  // A null stream and an empty hook are reported as failures and must not crash.
  EXPECT_FALSE(ZEF_Zip_extractPackage(archive, nullptr, acceptAll));
  EXPECT_FALSE(ZEF_Zip_extractPackage(archive, memory.get(), {}));

  // The entry is accepted here, so the failure arises in the copy to the stream.
  ZEF_StreamPtr refusing(
      ZEF_Stream_openHandle(std::make_unique<RefusingHandle>(), ZEF_STREAM_WRITE));
  EXPECT_FALSE(ZEF_Zip_extractPackage(archive, refusing.get(), acceptAll));
}

// The forms other writers make, through all three operations: data
// descriptors, zip64 sizes in local headers, a program before the archive,
// names in GBK, and a link entry, which is written as the plain file it
// stores (its target's text), never made a link.
TEST_F(ZipTest, OtherWritersFormsExtractAsFiles) {
  const std::string package = pattern(70000);
  Entry streamed{"data/update.kpx", package};
  streamed.descriptor = true;
  Entry zip64{"tool/isd_download.exe", "tool bytes"};
  zip64.zip64Local = true;
  Entry link{"tool/current", "../somewhere/else"};
  // The high byte 3 says the entry was made on Unix, which gives the upper half of the external
  // attributes its meaning as a file mode. Octal 0120777 is the mode of a symbolic link.
  link.madeBy = (3 << 8) | 20;
  link.external = 0120777u << 16;
  const Entry gbk{"tool\\\xD6\xD0\xCE\xC4.txt", "chinese name"};
  testsupport::ZipLayout layout;
  layout.prefix = std::string(4096, 'X');
  layout.comment = "made elsewhere";
  ASSERT_TRUE(testsupport::writeZip(archive, {streamed, zip64, link, gbk}, layout));

  ASSERT_TRUE(ZEF_Zip_extractAll(archive, target));
  EXPECT_EQ(slurp(target / "data/update.kpx"), package);
  EXPECT_EQ(slurp(target / "tool/isd_download.exe"), "tool bytes");
  // Following a link from an archive could lead later writes out of the target, so the entry must
  // end up as a regular file holding the text.
  EXPECT_FALSE(fs::is_symlink(target / "tool/current"));
  EXPECT_EQ(slurp(target / "tool/current"), "../somewhere/else");
  EXPECT_EQ(slurp(target / "tool" / fs::path(u8"中文.txt")), "chinese name");

  EXPECT_TRUE(ZEF_Zip_extractNamed(archive, "ISD_DOWNLOAD.exe", root / "tool.exe"));
  EXPECT_EQ(slurp(root / "tool.exe"), "tool bytes");
  std::vector<std::string> offered;
  ZEF_StreamPtr stream(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  ASSERT_TRUE(ZEF_Zip_extractPackage(archive, stream.get(),
                                     [&](int step, std::string_view name, std::uint64_t) {
                                       if (step == 0) offered.emplace_back(name);
                                       // Turns down three entries and takes the fourth, so the
                                       // list shows that the offers follow the archive's order and
                                       // that names arrive as UTF-8 even when stored in GBK.
                                       return step == 0 && name.ends_with(".txt") ? 1 : 0;
                                     }));
  EXPECT_EQ(offered, (std::vector<std::string>{"/update.kpx", "/isd_download.exe", "/current",
                                               "/中文.txt"}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ZEF_Stream_memoryData(stream.get())),
                        static_cast<std::size_t>(ZEF_Stream_size(stream.get()))),
            "chinese name");
}

// Forms the reader does not take stop the extraction like a corrupt entry.
TEST_F(ZipTest, EncryptedAndOtherMethodsStopTheExtraction) {
  Entry encrypted{"b.txt", "secret"};
  encrypted.flags = 1;
  Entry bzip2{"b.txt", "bzip2"};
  bzip2.method = 12;
  bzip2.packed = "BZh9...";
  for (const Entry& refused : {encrypted, bzip2}) {
    // a.txt is readable and comes first, so the missing target below also proves that it was taken
    // back.
    writeZip(archive, {{"a.txt", "a"}, refused});
    EXPECT_FALSE(ZEF_Zip_extractAll(archive, target));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(ZEF_Zip_extractNamed(archive, "b.txt", root / "b.txt"));
    EXPECT_FALSE(fs::exists(root / "b.txt"));
  }
}

// A name that Windows would read as a device, a drive or a stream is
// refused on every system, so an archive unpacks the same way on both.
TEST_F(ZipTest, ExtractAllRefusesNamesWindowsReadsAsSomethingElse) {
  // One name for each reading: a device despite its folder and extension, a drive, a stream, and a
  // part ending in a blank.
  for (const std::string name : {"tool/NUL.txt", "C:evil.dll", "a.txt:stream", ".. /evil"}) {
    SCOPED_TRACE(name);
    writeZip(archive, {{"before.txt", "b"}, {name, "x"}});
    EXPECT_FALSE(ZEF_Zip_extractAll(archive, target));
    EXPECT_FALSE(fs::exists(target));
  }
}

}  // namespace
