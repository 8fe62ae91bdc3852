// The program directory in both stored formats: header check, entry stride
// and read size, defaults for what is not stored, images inside the section.
#include <gtest/gtest.h>

#include "package/builder/program_directory_writer.h"
#include "package/program_directory.h"
#include "package/roll.h"
#include "sections_fixture.h"
#include "zef_common/mem.h"

namespace {

using namespace sections_test;
using zef::bytes::loadLe32;
using zef::bytes::storeLe32;

ProgramEntrySpec entry(const char* model, std::uint32_t platform, Bytes image) {
  ProgramEntrySpec e;
  storeLe32(e.record.data() + ProgramEntry::kModelCodeAt, ZEF_Program_modelCode(model));
  storeLe32(e.record.data() + ProgramEntry::kPlatformAt, platform);
  storeLe32(e.record.data() + ProgramEntry::kServerSizeAt, 0x1000);
  e.record[ProgramEntry::kDisplayKindAt] = 3;
  e.record[ProgramEntry::kTypeFilterAt] = 0x01;
  e.record[ProgramEntry::kVoiceFilter50000At + 99] = 0x5A;  // the last byte of the layout
  e.image = std::move(image);
  return e;
}

Bytes build(bool newFormat, std::uint32_t entrySize, std::vector<ProgramEntrySpec> entries) {
  ProgramDirectorySpec recipe;
  recipe.newFormat = newFormat;
  recipe.entrySize = entrySize;
  recipe.entries = std::move(entries);
  std::string error;
  Bytes out = ZEF_Builder_programDirectory(recipe, &error);
  EXPECT_FALSE(out.empty()) << error;
  return out;
}

Bytes scrambled(Bytes plain) {
  ZEF_RollState roll = ZEF_Roll_beginScramble();
  ZEF_Roll_scramble(&roll, plain);
  return plain;
}

TEST(ProgramDirectory, EntryStrideAndReadSize) {
  struct Case {
    const char* name;
    bool newFormat;
    std::uint32_t entrySize;
    std::size_t bytesKept;  // how much of the record the reader takes
  };
  const Case cases[] = {
      {"old format", false, 0, 12},  // model, offset, size (the 4th word is the entry size)
      {"new format", true, 0, 220},
      {"new format, entry size 300", true, 300, 300},
      {"new format, entry size 1000", true, 1000, 756},
      {"old format, entry size 756", false, 756, 756},
      {"new format, entry size 100", true, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes section =
        build(c.newFormat, c.entrySize,
              {entry("RQ11", 2, pattern(33, 1)), entry("RQ12", 3, pattern(20, 2))});
    ProgramDirectory dir;
    ASSERT_TRUE(ZEF_ProgramDirectory_parse(section, &dir));
    EXPECT_EQ(dir.newFormat, c.newFormat);
    EXPECT_EQ(dir.raw, section);
    ASSERT_EQ(dir.entries.size(), 2u);
    const ProgramEntry& e = dir.entries[1];
    EXPECT_EQ(e.modelText(), "RQ12");
    EXPECT_TRUE(e.imageRead());
    EXPECT_EQ(e.image, scrambled(pattern(20, 2)));
    EXPECT_EQ(loadLe32(e.bytes.data() + ProgramEntry::kImageBufferAt), 0u);
    // Fields inside the part read are the stored ones, the rest the defaults.
    const auto defaults = ProgramEntry::defaults();
    EXPECT_EQ(e.platform(), c.bytesKept > ProgramEntry::kPlatformAt ? 3u : 1u);
    EXPECT_EQ(e.serverSize(), c.bytesKept > ProgramEntry::kServerSizeAt ? 0x1000u : 0u);
    EXPECT_EQ(e.typeFilter()[0], c.bytesKept > ProgramEntry::kTypeFilterAt ? 0x01 : 0xFF);
    EXPECT_EQ(e.bytes[755], c.bytesKept == 756 ? 0x5A : defaults[755]);
    EXPECT_TRUE(e.gpsFormat2());
    EXPECT_TRUE(e.voiceBank());
    EXPECT_TRUE(e.radarMute());
  }
}

TEST(ProgramDirectory, ABadHeaderChecksumMeansTheOldFormat) {
  Bytes section = build(true, 0, {entry("RQ11", 1, pattern(8, 1))});
  section[20] ^= 1;  // inside bytes 0..55: the checksum no longer matches
  ProgramDirectory dir;
  // Read as old: its count is the section's first word, 0 here.
  ASSERT_TRUE(ZEF_ProgramDirectory_parse(section, &dir));
  EXPECT_FALSE(dir.newFormat);
  EXPECT_TRUE(dir.entries.empty());
  EXPECT_EQ(dir.raw, section);
}

TEST(ProgramDirectory, ImagesOutsideTheSectionAreNotRead) {
  // The overrides change the stored offset and size only; the layout stays.
  const std::uint32_t size =
      static_cast<std::uint32_t>(build(false, 0, {entry("RQ11", 1, pattern(16, 1))}).size());
  struct Case {
    const char* name;
    std::uint32_t offset;
    std::uint32_t size;
    bool read;
  };
  const Case cases[] = {
      {"inside", 4, 16, true},
      {"ends at the section end", size - 16, 16, true},
      {"one byte past", size - 15, 16, false},
      {"huge size", 0, 0xFFFFFFFFu, false},
      {"offset wraps", 0xFFFFFFF0u, 0x20, false},
      {"size 0", 4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramEntrySpec e = entry("RQ11", 1, pattern(16, 1));
    e.imageOffset = c.offset;
    e.imageSize = c.size;
    ProgramDirectory dir;
    ASSERT_TRUE(ZEF_ProgramDirectory_parse(build(false, 0, {e}), &dir));
    ASSERT_EQ(dir.entries.size(), 1u);
    EXPECT_EQ(dir.entries[0].imageRead(), c.read);
    EXPECT_EQ(dir.entries[0].image.size(), c.read ? c.size : 0u);
  }
}

TEST(ProgramDirectory, StoredInMemoryFieldsAreCleared) {
  ProgramEntrySpec e = entry("RQ11", 1, {});
  ProgramDirectorySpec recipe;
  recipe.entrySize = 300;
  recipe.entries = {e};
  std::string error;
  Bytes section = ZEF_Builder_programDirectory(recipe, &error);
  // A stored "image read" flag and image buffer word mean nothing.
  const std::size_t used = ProgramDirectory::kHeaderSize + ProgramDirectory::kNewEntrySize;
  storeLe32(section.data() + used + ProgramEntry::kImageReadAt, 1);
  storeLe32(section.data() + used + ProgramEntry::kImageBufferAt, 0xDEADBEEF);
  ProgramDirectory dir;
  ASSERT_TRUE(ZEF_ProgramDirectory_parse(section, &dir));
  ASSERT_EQ(dir.entries.size(), 1u);
  EXPECT_FALSE(dir.entries[0].imageRead());
  EXPECT_EQ(loadLe32(dir.entries[0].bytes.data() + ProgramEntry::kImageBufferAt), 0u);
}

TEST(ProgramDirectory, EntriesPastTheSectionFailIt) {
  struct Case {
    const char* name;
    Bytes section;
  };
  Bytes newHeader(60, 0);
  storeLe32(newHeader.data() + 4, 0x12345678);
  storeLe32(newHeader.data() + 12, 3);
  storeLe32(newHeader.data() + 56, ZEF_Mem_byteSum(newHeader.data(), 56));
  Bytes newWithTwo = newHeader;
  newWithTwo.resize(60 + 2 * 220);  // three announced, two present
  Bytes cut = build(true, 1000, {entry("RQ11", 1, {}), entry("RQ12", 1, {})});
  cut.resize(60 + 2 * 220 + 1000 + 755);  // the last entry's 756 bytes are one short
  // A count and entry size whose offsets wrap 64-bit arithmetic round to a
  // small end: 60 + n * 220 + (n - 1) * w + 756 = 2^64 + 1032.
  Bytes wrapping(2000, 0);
  storeLe32(wrapping.data() + 4, 0x12345678);
  storeLe32(wrapping.data() + 12, 0xFFFFFFFFu);
  storeLe32(wrapping.data() + 16, 0xFFFFFF26u);
  storeLe32(wrapping.data() + 56, ZEF_Mem_byteSum(wrapping.data(), 56));
  const Case cases[] = {
      {"old count huge", words({0xFFFFFFFFu, 0, 0, 0, 0})},
      {"offsets that wrap", wrapping},
      {"old count one too many", words({2, 1, 2, 3, 0})},
      {"new count past the end", newWithTwo},
      {"last entry one byte short", cut},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramDirectory dir;
    dir.entries.resize(1);
    EXPECT_FALSE(ZEF_ProgramDirectory_parse(c.section, &dir));
    EXPECT_TRUE(dir.entries.empty());
    EXPECT_TRUE(dir.raw.empty());
  }
  // The exact fit works.
  Bytes whole = build(true, 1000, {entry("RQ11", 1, {}), entry("RQ12", 1, {})});
  whole.resize(60 + 2 * 220 + 1000 + 756);
  ProgramDirectory dir;
  EXPECT_TRUE(ZEF_ProgramDirectory_parse(whole, &dir));
  EXPECT_EQ(dir.entries.size(), 2u);
}

TEST(ProgramDirectory, ShortOldSectionReadsItsEntrySizeAsZero) {
  // One old entry: 20 bytes, shorter than the 60-byte header peek.
  const Bytes section = words({1, ZEF_Program_modelCode("RQ11"), 0, 0, 0});
  ProgramDirectory dir;
  ASSERT_TRUE(ZEF_ProgramDirectory_parse(section, &dir));
  ASSERT_EQ(dir.entries.size(), 1u);
  EXPECT_EQ(dir.entries[0].modelText(), "RQ11");
  EXPECT_EQ(dir.entries[0].platform(), 1u);
  EXPECT_FALSE(dir.entries[0].imageRead());
}

TEST(ProgramEntry, DefaultsAndAccessors) {
  ProgramEntry e;
  EXPECT_EQ(e.modelCode(), 0u);
  EXPECT_EQ(e.platform(), 1u);
  EXPECT_TRUE(e.gpsFormat2());
  EXPECT_TRUE(e.voiceBank());
  EXPECT_EQ(e.writeOption(), 1u);
  EXPECT_TRUE(e.radarMute());
  EXPECT_EQ(e.displayKind(), 0);
  EXPECT_FALSE(e.imageRead());
  for (std::size_t i = ProgramEntry::kRegionPreselectAt; i < ProgramEntry::kToolBundleUrlAt; ++i)
    EXPECT_EQ(e.bytes[i], 0xFF) << i;
  for (std::size_t i = ProgramEntry::kToolBundleUrlAt; i < ProgramEntry::kVoiceFilter50000At; ++i)
    EXPECT_EQ(e.bytes[i], 0) << i;
  EXPECT_EQ(e.toolBundleUrl(), "");
  // An address that fills its field is cut at the field, not read beyond.
  std::fill_n(e.bytes.begin() + ProgramEntry::kToolBundleUrlAt, ProgramEntry::kToolBundleUrlSize,
              'a');
  EXPECT_EQ(e.toolBundleUrl().size(), ProgramEntry::kToolBundleUrlSize);
}

}  // namespace
