/*
 * Builds trailers with the package builder, puts them at the end of real files and reads them back
 * through a stream. The path is the same in most tests: sampleContent() fills the fields, the
 * builder seals them, fileWith() adds filler in front, and readTrailerOf() runs the reader. The
 * reader has to recognise three stored versions, undo the key XOR, check the fields and turn every
 * version into one common form. On a rejected file it returns 0 and leaves a blank result, and
 * either way it puts the stream position back.
 */
#include "package/trailer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "package/builder/trailer_writer.h"
#include "package/cipher.h"
#include "support/temp_dir.h"
#include "zef_common/bytes.h"
#include "zef_common/stream.h"

namespace {

using zef::package::Section;

namespace b = zef::bytes;

// The version must be one that has a layout, since the pointer is used unchecked. Format version 5
// is set for all of them, though versions 1 and 2 read back with 1 and 3.
TrailerContent sampleContent(int version) {
  TrailerContent c;
  c.version = version;
  c.formatVersion = 5;
  c.enciphered = version == 3;
  for (std::size_t i = 0; i < c.client.size(); ++i) c.client[i] = static_cast<std::uint8_t>(i + 1);
  const int count = ZEF_Trailer_layout(version)->locatorCount;
  // n is the section number, which starts at 1, while the array starts at 0. Section 3 gets offset
  // 3000 and size 30, so a locator read from the wrong slot, or with its two words swapped, gives
  // a wrong number.
  for (int n = 1; n <= count; ++n)
    c.locators[static_cast<std::size_t>(n - 1)] = {static_cast<std::uint32_t>(n * 1000),
                                                   static_cast<std::uint32_t>(n * 10)};
  return c;
}

// A file image: `before` bytes of filler, then the stored trailer.
std::vector<std::uint8_t> fileWith(const std::vector<std::uint8_t>& trailer,
                                   std::size_t before = 77) {
  std::vector<std::uint8_t> f(before, 0xA5);
  f.insert(f.end(), trailer.begin(), trailer.end());
  return f;
}

// The shared temporary folder; write() stores a numbered package file through a stream.
class TempDir : public testsupport::TempDir {
 public:
  // The running number keeps several files of one test apart. The stream goes out of scope on
  // return, before a reader opens the path. Empty input still creates the file, just without a
  // write.
  std::filesystem::path write(const std::vector<std::uint8_t>& bytes) {
    const auto p = path() / ("f" + std::to_string(count_++) + ".kpx");
    ZEF_StreamPtr s(ZEF_Stream_openFile(p, ZEF_STREAM_WRITE));
    if (!bytes.empty())
      ZEF_Stream_write(s.get(), bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return p;
  }

 private:
  int count_ = 0;
};

// Writes `file` to a real file and reads its trailer, starting at `startAt`.
int readTrailerOf(const std::vector<std::uint8_t>& file, PackageTrailer* out,
                  std::uint8_t* client = nullptr, std::int32_t startAt = 0,
                  std::int32_t* positionAfter = nullptr) {
  // The folder is declared before the stream, so the stream is destroyed first and the file is no
  // longer held open when the folder goes.
  TempDir dir;
  ZEF_StreamPtr s(ZEF_Stream_openFile(dir.write(file), ZEF_STREAM_READ));
  EXPECT_TRUE(s);
  ZEF_Stream_seek(s.get(), startAt);
  const int r = ZEF_Package_readTrailer(s.get(), out, client);
  if (positionAfter) *positionAfter = ZEF_Stream_tell(s.get());
  return r;
}

// Reading back what the writer made, and the normalised form of each version.
TEST(Trailer, ReadsEachVersionAndNormalises) {
  // Reading starts at position 33, which is neither the start of the file nor the trailer's place,
  // so the reader must seek for itself and then come back.
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    const TrailerContent c = sampleContent(version);
    auto file = fileWith(ZEF_Builder_writeTrailer(c));
    PackageTrailer t;
    std::array<std::uint8_t, kClientBlockSize> client{};
    std::int32_t after = -1;
    ASSERT_EQ(readTrailerOf(file, &t, client.data(), 33, &after), 1);
    EXPECT_EQ(after, 33);
    EXPECT_EQ(t.versionFound, version);
    EXPECT_EQ(client, c.client);
    EXPECT_TRUE(std::equal(c.client.begin(), c.client.end(), t.clientBlock().begin()));
    // Versions 1 and 2 store five locators. The common form still answers for all 26, with zeros
    // for the rest: in version 2, section 5 gives 5000 and 50, and section 6 gives 0 and 0.
    const int count = version == 3 ? 26 : 5;
    for (int n = 1; n <= 26; ++n) {
      EXPECT_EQ(t.locatorOffset(n), n <= count ? n * 1000u : 0u) << n;
      EXPECT_EQ(t.locatorSize(n), n <= count ? n * 10u : 0u) << n;
    }
    // The length and format version belong to the common form and need not equal the stored words.
    // Version 1 reports 304 here, while a stored version 1 length of 304 is refused in
    // RejectsBrokenFields.
    switch (version) {
      case 3:
        EXPECT_EQ(t.recordLength(), 516u);
        EXPECT_EQ(t.formatVersion(), 5u);
        EXPECT_EQ(t.magic(), kTrailerMagicTea);
        EXPECT_TRUE(ZEF_Trailer_sectionEnciphered(&t, Section::radarMute));
        EXPECT_FALSE(ZEF_Trailer_sectionEnciphered(&t, Section::voice));
        EXPECT_TRUE(ZEF_Trailer_sectionEnabled(&t, Section::voiceAlt));
        break;
      case 2:
        EXPECT_EQ(t.recordLength(), 520u);
        EXPECT_EQ(t.formatVersion(), 3u);
        break;
      case 1:
        EXPECT_EQ(t.recordLength(), 304u);
        EXPECT_EQ(t.formatVersion(), 1u);
        break;
    }
    if (version != 3) {
      // Older trailers never encipher and never enable the newer voice sections.
      EXPECT_EQ(t.magic(), 0u);
      EXPECT_EQ(t.checksum(), 0u);
      for (int n = 1; n <= 26; ++n) EXPECT_FALSE(ZEF_Trailer_sectionEnciphered(&t, n)) << n;
      EXPECT_FALSE(ZEF_Trailer_sectionEnabled(&t, Section::voiceAlt));
      EXPECT_TRUE(ZEF_Trailer_sectionEnabled(&t, Section::regionGps));
      // Starts right behind the fifth locator and runs to the end of the record, so nothing of an
      // older trailer's other fields may be left in the common form.
      for (std::size_t i = PackageTrailer::kLocatorsAt + 5 * kLocatorSize;
           i < PackageTrailer::kSize; ++i)
        ASSERT_EQ(t.bytes[i], 0) << i;
    }
  }
}

// Even in a version 3 trailer the format version decides: with 4, sections 7, 10 and 12 are off
// and their neighbours stay on. Numbers outside 1 to 26 and a null trailer count as disabled.
TEST(Trailer, FormatVersionFourDisablesTheNewerVoiceSections) {
  TrailerContent c = sampleContent(3);
  c.formatVersion = 4;
  c.enciphered = false;
  auto file = fileWith(ZEF_Builder_writeTrailer(c));
  PackageTrailer t;
  ASSERT_EQ(readTrailerOf(file, &t), 1);
  for (int n : {7, 10, 12}) EXPECT_FALSE(ZEF_Trailer_sectionEnabled(&t, n)) << n;
  for (int n : {1, 6, 9, 26}) EXPECT_TRUE(ZEF_Trailer_sectionEnabled(&t, n)) << n;
  for (int n = 1; n <= 26; ++n) EXPECT_FALSE(ZEF_Trailer_sectionEnciphered(&t, n)) << n;
  EXPECT_FALSE(ZEF_Trailer_sectionEnabled(&t, 0));
  EXPECT_FALSE(ZEF_Trailer_sectionEnabled(&t, 27));
  EXPECT_FALSE(ZEF_Trailer_sectionEnabled(nullptr, Section::boot));
}

// One locator gets the given size. accepted speaks of the whole trailer, because a single section
// over its limit rejects all of it.
struct LimitCase {
  int version;
  int section;
  std::uint32_t size;
  bool accepted;
};

TEST(Trailer, SectionSizeLimits) {
  // Most limits are tried at the last allowed size and one byte above it, such as 819200 and
  // 819201. Which sections are limited depends on the version: section 3 is capped in versions 1
  // and 2, but takes the largest 32-bit size in version 3.
  const LimitCase cases[] = {
      {3, 1, 32768, true},    {3, 1, 32769, false},   {3, 3, 0xFFFFFFFF, true},
      {2, 1, 32768, true},    {2, 1, 32769, false},   {2, 3, 819200, true},
      {2, 3, 819201, false},  {2, 4, 2097152, true},  {2, 4, 2097153, false},
      {2, 5, 5382144, true},  {2, 5, 5382145, false}, {2, 2, 0xFFFFFFFF, true},
      {1, 1, 32769, false},   {1, 3, 819200, true},   {1, 3, 819201, false},
      {1, 4, 2097153, false}, {1, 5, 5382145, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message()
                 << "v" << k.version << " section " << k.section << " size " << k.size);
    TrailerContent c = sampleContent(k.version);
    // The size is changed before the writer seals the trailer, so the checksum is right and only
    // the size limit can cause a rejection.
    c.locators[static_cast<std::size_t>(k.section - 1)].size = k.size;
    auto file = fileWith(ZEF_Builder_writeTrailer(c));
    PackageTrailer t;
    EXPECT_EQ(readTrailerOf(file, &t), k.accepted ? 1 : 0);
    if (k.accepted) {
      EXPECT_EQ(t.versionFound, k.version);
      EXPECT_EQ(t.locatorSize(k.section), k.size);
    } else {
      EXPECT_EQ(t.versionFound, 0);
      // Comparing every byte with a fresh object shows that no half-read fields stay behind after
      // a rejection.
      EXPECT_EQ(t.bytes, PackageTrailer{}.bytes);
    }
  }
}

// Huge offsets and sizes are the section reader's business, not the trailer's.
TEST(Trailer, KeepsHugeLocatorsAsGiven) {
  TrailerContent c = sampleContent(3);
  // The array entries 1 and 25 are sections 2 and 26. Offset plus size passes 2^32 for the first,
  // and the file holds nothing but the trailer, so neither section can exist. The trailer is
  // accepted all the same, and whoever reads a section has to check its range.
  c.locators[1] = {0xFFFFFFF0u, 0xFFFFFFFFu};
  c.locators[25] = {0x7FFFFFFFu, 0x80000000u};
  auto file = fileWith(ZEF_Builder_writeTrailer(c), 0);
  PackageTrailer t;
  ASSERT_EQ(readTrailerOf(file, &t), 1);
  EXPECT_EQ(t.locatorOffset(Section::program), 0xFFFFFFF0u);
  EXPECT_EQ(t.locatorSize(Section::program), 0xFFFFFFFFu);
  EXPECT_EQ(t.locatorSize(Section::display4), 0x80000000u);
  EXPECT_EQ(t.locatorSize(0), 0u);
  EXPECT_EQ(t.locatorSize(27), 0u);
}

// Each field the reader checks, broken one at a time in an otherwise good trailer.
TEST(Trailer, RejectsBrokenFields) {
  // at is a byte offset in the trailer with the XOR undone. With reseal the checksum is made to
  // fit the changed bytes, so only the check of that field can refuse it; without it the checksum
  // is itself the broken field.
  struct Break {
    const char* what;
    int version;
    std::size_t at;
    std::uint32_t value;
    bool reseal;
  };
  const Break cases[] = {
      {"v3 length", 3, 0, 520, true},     {"v3 magic", 3, 512, 0x1234567A, true},
      {"v3 magic zero", 3, 512, 0, true}, {"v3 checksum", 3, 516, 1, false},
      {"v2 length", 2, 0, 320, true},     {"v2 checksum", 2, 316, 7, false},
      {"v1 length", 1, 0, 304, true},     {"v1 checksum", 1, 300, 0, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const TrailerLayout& layout = *ZEF_Trailer_layout(k.version);
    auto stored = ZEF_Builder_writeTrailer(sampleContent(k.version));
    // XOR with the same key undoes itself, so this call gives the plain fields to patch and the
    // same call below restores the stored form. Patching without it would change scrambled bytes,
    // and the value would not arrive as written.
    ZEF_Cipher_xorKey8(stored);
    b::setLe32(stored, k.at, k.value);
    if (k.reseal)
      ASSERT_TRUE(ZEF_Builder_sealTrailer(stored, layout));
    else
      ZEF_Cipher_xorKey8(stored);
    auto file = fileWith(stored);
    PackageTrailer t;
    EXPECT_EQ(readTrailerOf(file, &t), 0);
    EXPECT_EQ(t.versionFound, 0);
  }
}

// The unscrambled trailer is checked, not the stored one: a trailer written
// without the key XOR is not accepted.
TEST(Trailer, RejectsUnscrambledTrailer) {
  auto stored = ZEF_Builder_writeTrailer(sampleContent(3));
  ZEF_Cipher_xorKey8(stored);
  auto file = fileWith(stored);
  PackageTrailer t;
  EXPECT_EQ(readTrailerOf(file, &t), 0);
}

TEST(Trailer, ShortAndEmptyInputs) {
  // The fixed seed gives the same junk on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // The sizes lie around the ends of the checksum words: 300 + 4 = 304 for version 1, 316 + 4 =
  // 320 for version 2 and 516 + 4 = 520 for version 3. Files too short for one or all layouts must
  // fail without a bad read.
  for (std::size_t size : {0u, 1u, 303u, 304u, 319u, 519u, 520u, 4096u}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> junk(size);
    for (auto& x : junk) x = static_cast<std::uint8_t>(rng());
    PackageTrailer t;
    // A stale version is set first, so the 0 expected afterwards proves that the reader resets its
    // output even for an empty file.
    t.versionFound = 9;
    EXPECT_EQ(readTrailerOf(junk, &t), 0);
    EXPECT_EQ(t.versionFound, 0);
  }
  // A trailer alone, with no sections before it, is a package.
  for (int version : {1, 2, 3}) {
    auto file = ZEF_Builder_writeTrailer(sampleContent(version));
    PackageTrailer t;
    EXPECT_EQ(readTrailerOf(file, &t), 1) << version;
    EXPECT_EQ(t.versionFound, version);
  }
  // One byte short of the trailer is not.
  auto cut = ZEF_Builder_writeTrailer(sampleContent(1));
  // Dropping the first byte keeps the end of the trailer in place at the end of the file. Version
  // 1 is used because its trailer is the shortest, so no smaller layout could fit instead.
  cut.erase(cut.begin());
  PackageTrailer t;
  EXPECT_EQ(readTrailerOf(cut, &t), 0);
  EXPECT_EQ(ZEF_Package_readTrailer(nullptr, &t, nullptr), 0);
  EXPECT_EQ(ZEF_Package_readTrailer(nullptr, nullptr, nullptr), 0);
}

TEST(Trailer, RestoresThePositionOnSuccessAndFailure) {
  TempDir dir;
  const auto good = dir.write(fileWith(ZEF_Builder_writeTrailer(sampleContent(3)), 1000));
  const auto empty = dir.write({});
  const auto junk = dir.write(std::vector<std::uint8_t>(2000, 0x11));
  for (const auto& [path, expect] : {std::pair{good, 1}, std::pair{empty, 0}, std::pair{junk, 0}}) {
    SCOPED_TRACE(path.filename().string());
    ZEF_StreamPtr s(ZEF_Stream_openFile(path, ZEF_STREAM_READ));
    ASSERT_TRUE(s);
    // Position 123 lies inside the filler, away from both ends of the file, so a reader that left
    // the stream at the start or at the trailer would be noticed. The empty file has no position
    // but 0.
    const std::int32_t at = path == empty ? 0 : 123;
    ZEF_Stream_seek(s.get(), at);
    PackageTrailer t;
    EXPECT_EQ(ZEF_Package_readTrailer(s.get(), &t, nullptr), expect);
    EXPECT_EQ(ZEF_Stream_tell(s.get()), at);
  }
}

}  // namespace
