// Region and country point data through the builder, the loader and the
// point decoder: format 1 scrambled per entry, format 2 enciphered per entry
// inside an enciphered section, country data plain.
#include <gtest/gtest.h>

#include "package/builder/gps_data_writers.h"
#include "package/point_set.h"
#include "package/region_gps.h"
#include "sections_fixture.h"
#include "zef_common/text_codec.h"

namespace {

using zef::package::Section;

using namespace sections_test;

// Makes the producer's form of one entry. recordCount counts points, not bytes: 40 points stored
// as 12-byte records give a count of 40 beside 480 bytes. The GBK name is copied to the front of a
// fixed-size field without a length check, so it has to fit there.
RegionEntrySpec region(const std::string& utf8Name, const std::vector<PointSpec>& pts,
                       PointStoredForm form, std::uint32_t recordSize) {
  RegionEntrySpec e;
  const std::string gbk = ZEF_Text_utf8ToGbk(utf8Name);
  std::copy(gbk.begin(), gbk.end(), e.name.begin());
  e.recordCount = static_cast<std::uint32_t>(pts.size());
  e.records = ZEF_PointEncoder_records(pts, form, recordSize);
  return e;
}

// The points of one loaded entry, decoded as the selection reads them.
std::vector<PointWords> decode(const RegionEntry& e, std::uint32_t recordSize, bool blockForm) {
  // The set owns the decoded points and dies on return, so the caller gets a copy of them.
  // recordSize and blockForm must match how region() stored the points: 12 and false for raw9
  // here, 9 and true for block9.
  PointSetPtr set(ZEF_PointSet_create());
  set->shortForm = 1;
  EXPECT_EQ(1, ZEF_PointSet_addRecords(e.records, recordSize, set.get(), e.recordCount, nullptr,
                                       blockForm, true));
  return set->points;
}

// The size check comes first because the loop indexes both lists by want. A fatal failure here
// leaves only this helper, and the calling test goes on. Speed and span are not compared.
void expectSamePoints(const std::vector<PointWords>& got, const std::vector<PointSpec>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(ZEF_Point_coordinate1(got[i]), want[i].coordinate1) << i;
    EXPECT_EQ(ZEF_Point_coordinate2(got[i]), want[i].coordinate2) << i;
    EXPECT_EQ(ZEF_Point_type(got[i]), want[i].type) << i;
    EXPECT_EQ(ZEF_Point_direction(got[i]), want[i].direction) << i;
  }
}

// At 12 bytes a record the entries take 480 and 360 bytes, so both cross the 256-byte mark. If the
// state left by the first entry ran on into the second, the first would still match and only the
// points of b would come out wrong.
TEST(RegionGps, Format1EntriesAreDescrambledEachFromAFreshStart) {
  // Entries above 256 bytes show whether each one restarts the rolling XOR.
  const auto a = points(40, 3000000), b = points(30, 5000000);
  RegionGpsSpec recipe;
  recipe.stamp = 1623715200;
  recipe.entries = {region("北京", a, PointStoredForm::raw9, 12),
                    region("上海", b, PointStoredForm::raw9, 12)};
  std::string error;
  KpxContent c;
  c.enciphered = true;
  c.sections[Section::regionGps] = ZEF_Builder_regionGps(recipe, &error);
  // An enciphered section has to fill whole 8-byte blocks, so it is padded with zeros up to the
  // next multiple: 956 bytes would become 960, and 960 would stay. The parser therefore has to
  // accept a few bytes after the last record.
  c.sections[Section::regionGps].resize((c.sections[Section::regionGps].size() + 7) / 8 * 8);
  const PackagePtr p = loadBytes(buildKpx(c));
  ASSERT_TRUE(p);
  const RegionGps& r = p->regionGps;
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.stamp.seconds, 1623715200u);
  EXPECT_EQ(r.entries[0].nameText(), ZEF_Text_utf8ToGbk("北京"));
  EXPECT_EQ(ZEF_Text_gbkToUtf8(r.entries[1].nameText()), "上海");
  EXPECT_EQ(r.entries[1].recordCount, 30u);
  expectSamePoints(decode(r.entries[0], 12, false), a);
  expectSamePoints(decode(r.entries[1], 12, false), b);
}

// The point counts are multiples of 8 so that 9-byte records fill whole cipher blocks: 16 * 9 =
// 144 bytes is 18 blocks and 8 * 9 = 72 is 9. The two passes switch the entry cipher and the
// section cipher together, first both off, then both on.
TEST(RegionGps, Format2EntriesAreDecipheredOnTheirOwn) {
  const auto a = points(16, 3000000), b = points(8, 5000000);
  for (const bool enciphered : {false, true}) {
    SCOPED_TRACE(enciphered);
    RegionGpsSpec recipe;
    recipe.format = 2;
    recipe.stamp = 1623715200;
    recipe.secondWord = 5;
    recipe.recordSize = 9;
    recipe.encipherEntries = enciphered;
    recipe.entries = {region("北京", a, PointStoredForm::block9, 9),
                      region("台湾", b, PointStoredForm::block9, 9)};
    std::string error;
    KpxContent c;
    c.enciphered = enciphered;
    c.sections[Section::regionGps2] = ZEF_Builder_regionGps(recipe, &error);
    // Checked before the padding and the load, so that a refusal by the builder is reported with
    // its own message and not as a package that fails to load.
    ASSERT_FALSE(c.sections[Section::regionGps2].empty()) << error;
    c.sections[Section::regionGps2].resize((c.sections[Section::regionGps2].size() + 7) / 8 * 8);
    const PackagePtr p = loadBytes(buildKpx(c));
    ASSERT_TRUE(p);
    const RegionGps& r = p->regionGps2;
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.recordSize, 9u);
    EXPECT_EQ(r.secondWord, 5u);
    expectSamePoints(decode(r.entries[0], 9, true), a);
    expectSamePoints(decode(r.entries[1], 9, true), b);
  }
}

// Over 1 MiB of entries: the second decipher is shared out over the cores in
// block ranges that cut through entries (one entry of a single block among
// them), and every entry must come out as the producer wrote it.
TEST(RegionGps, LargeEntriesDecipheredInRangesComeOutWhole) {
  // The records take 360000 + 72 + 720072 = 1080144 bytes, just over the 1048576 of 1 MiB. Fewer
  // points would drop below that size and no longer exercise the shared work. Each entry is also a
  // multiple of 8 bytes, which the entry cipher needs.
  RegionGpsSpec recipe;
  recipe.format = 2;
  recipe.recordSize = 9;
  recipe.encipherEntries = true;
  recipe.entries = {region("北京", points(40000), PointStoredForm::block9, 9),
                    region("上海", points(8, 2000000), PointStoredForm::block9, 9),
                    region("台湾", points(80008, 3000000), PointStoredForm::block9, 9)};
  std::string error;
  KpxContent c;
  c.enciphered = true;
  c.sections[Section::regionGps2] = ZEF_Builder_regionGps(recipe, &error);
  ASSERT_FALSE(c.sections[Section::regionGps2].empty()) << error;
  c.sections[Section::regionGps2].resize((c.sections[Section::regionGps2].size() + 7) / 8 * 8);
  const PackagePtr p = loadBytes(buildKpx(c));
  ASSERT_TRUE(p);
  const RegionGps& r = p->regionGps2;
  ASSERT_EQ(r.entries.size(), 3u);
  // The recipe still holds the plain records after the build, so the loaded bytes can be compared
  // with it directly, without going through the point decoder.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(bytesOf(r.entries[i].records) == recipe.entries[i].records) << i;
}

// The entries refer to the section's bytes; a copy refers to its own.
TEST(RegionGps, ACopyKeepsItsRecordsWhenTheOriginalIsGone) {
  RegionGpsSpec recipe;
  recipe.entries = {region("北京", points(40), PointStoredForm::raw9, 12),
                    region("上海", points(30, 5000000), PointStoredForm::raw9, 12)};
  std::string error;
  // The section is parsed directly, with no package around it. Being const, it also shows that the
  // parser does not descramble in the caller's buffer: the plain records checked below lie in the
  // bytes that the RegionGps owns.
  const Bytes section = ZEF_Builder_regionGps(recipe, &error);
  auto original = std::make_unique<RegionGps>();
  ASSERT_TRUE(ZEF_RegionGps_parse1(section, original.get()));
  const Bytes second = bytesOf(original->entries[1].records);
  EXPECT_EQ(second, recipe.entries[1].records);
  // The second entry is the one followed because its records start well inside the buffer, so the
  // copy has to keep the right offset as well as the right base. A plain memberwise copy of the
  // views would leave them pointing at memory that reset() frees.
  const RegionGps copy = *original;
  original.reset();
  ASSERT_EQ(copy.entries.size(), 2u);
  const auto& records = copy.entries[1].records;
  // Both ends are checked, so the whole view must lie inside the copy's own buffer. Comparing
  // contents alone could pass by luck on freed memory.
  EXPECT_GE(records.data(), copy.bytes.data());
  EXPECT_LE(records.data() + records.size(), copy.bytes.data() + copy.bytes.size());
  EXPECT_EQ(bytesOf(records), second);
}

// Three 9-byte records make 27 bytes, 3 more than three whole blocks. The builder has to return
// nothing and give the reason, since the last bytes could not be enciphered.
TEST(RegionGps, BuilderRefusesEntriesThatCannotBeEncipheredWhole) {
  RegionGpsSpec recipe;
  recipe.format = 2;
  recipe.recordSize = 9;
  recipe.encipherEntries = true;
  recipe.entries = {region("北京", points(3), PointStoredForm::block9, 9)};
  std::string error;
  EXPECT_TRUE(ZEF_Builder_regionGps(recipe, &error).empty());
  EXPECT_NE(error.find("8-byte blocks"), std::string::npos) << error;
}

TEST(RegionGps, ParsersRejectWhatTheSectionCannotHold) {
  struct Case {
    const char* name;
    int format;
    Bytes section;
  };
  // Appends one 54-byte entry header, with its record count as a little-endian word at offset 50,
  // and then recordBytes zeros. Count and bytes are passed separately so that a case can promise
  // more records than it holds.
  auto withEntry = [](Bytes head, std::uint32_t records, std::size_t recordBytes) {
    Bytes e(54, 0);
    e[0] = 'A';
    zef::bytes::storeLe32(e.data() + 50, records);
    append(head, e);
    head.resize(head.size() + recordBytes, 0);
    return head;
  };
  // The format 1 head is two words ending in the entry count; the format 2 head is four, with the
  // record size third and the count last. Two records need 2 * 12 = 24 or 2 * 9 = 18 bytes, so 23
  // and 17 are one short. The huge count asks for over 51 billion bytes and has 12.
  const Case cases[] = {
      {"format 1 count 0", 1, words({1, 0})},
      {"format 1 header cut", 1, words({1})},
      {"format 1 headers past the end", 1, words({1, 2})},
      {"format 1 records one short", 1, withEntry(words({1, 1}), 2, 23)},
      {"format 1 records huge", 1, withEntry(words({1, 1}), 0xFFFFFFFFu, 12)},
      {"format 2 count 0", 2, words({1, 0, 9, 0})},
      {"format 2 record size 8", 2, withEntry(words({1, 0, 8, 1}), 1, 8)},
      {"format 2 records one short", 2, withEntry(words({1, 0, 9, 1}), 2, 17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegionGps r;
    // A leftover entry is put in first, so that the empty list expected below proves the parser
    // clears its output when it fails.
    r.entries.resize(1);
    const bool ok = c.format == 1 ? ZEF_RegionGps_parse1(c.section, &r)
                                  : ZEF_RegionGps_parse2(c.section, false, &r);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(r.entries.empty());
    EXPECT_FALSE(r.stamp.present);
  }
  // The same shapes with the missing byte added are accepted, which ties the two "one short"
  // rejections to the length and not to some other field of the made-up entry.
  RegionGps r;
  EXPECT_TRUE(ZEF_RegionGps_parse1(withEntry(words({1, 1}), 2, 24), &r));
  EXPECT_TRUE(ZEF_RegionGps_parse2(withEntry(words({1, 0, 9, 1}), 2, 18), false, &r));
}

TEST(CountryGps, RoundTripAndBadHeaders) {
  const auto pts = points(6);
  CountryGpsSpec recipe;
  recipe.stamp = 1623715200;
  recipe.recordSize = 15;
  CountryEntrySpec e;
  const std::string name = ZEF_Text_utf8ToGbk("日本");
  std::copy(name.begin(), name.end(), e.name.begin());
  std::copy_n("Japan", 5, e.displayName.begin());
  e.code = 81;
  e.recordCount = 6;
  e.records = ZEF_PointEncoder_records(pts, PointStoredForm::raw12, 15);
  // The second entry is left at its defaults and has no records. It must still come back as an
  // entry, with an empty view, and not be dropped or fail the section.
  recipe.entries = {e, CountryEntrySpec{}};
  std::string error;
  const Bytes section = ZEF_Builder_countryGps(recipe, &error);
  CountryGps c;
  ASSERT_TRUE(ZEF_CountryGps_parse(section, &c));
  EXPECT_EQ(c.recordSize, 15u);
  ASSERT_EQ(c.entries.size(), 2u);
  EXPECT_EQ(c.entries[0].displayNameText(), "Japan");
  EXPECT_EQ(c.entries[0].code, 81u);
  EXPECT_EQ(bytesOf(c.entries[0].records), e.records);
  EXPECT_TRUE(c.entries[1].records.empty());

  // The heads carry an entry count of 0, a record size of 11 and a count with no entries behind
  // it. The last input is the good section without its final byte, so a cut of a single byte is
  // enough to fail it.
  for (const Bytes& bad : {words({1, 12, 0}), words({1, 11, 1}), words({1, 12, 0xFFFFFFFFu}),
                           Bytes(section.begin(), section.end() - 1)}) {
    CountryGps out;
    EXPECT_FALSE(ZEF_CountryGps_parse(bad, &out));
    EXPECT_TRUE(out.entries.empty());
  }
}

}  // namespace
