// ZEF_Package_load on packages built by the builder: every section read,
// deciphered and stamped; trailer versions; hostile locators and counts;
// finding a device profile; clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>

#include "package/builder/gps_data_writers.h"
#include "package/builder/list_writers.h"
#include "package/builder/program_directory_writer.h"
#include "package/builder/tea_encipher.h"
#include "package/builder/trailer_writer.h"
#include "package/locator_check.h"
#include "package/package.h"
#include "package/roll.h"
#include "package/section_reader.h"
#include "sections_fixture.h"

namespace {

using zef::package::Section;

using namespace sections_test;

// Most stamped sections below carry this value plus an offset of their own, so a stamp read from
// the wrong section shows as a wrong number. radarMute, voice and gpsData share offset 0.
constexpr std::uint32_t kStamp = 1623715200;  // 2021-06-15 00:00:00

// A blob whose first words are given and whose rest is filler; whole 8-byte
// blocks so that it survives TEA.
Bytes blob(std::initializer_list<std::uint32_t> head, std::size_t size, std::uint8_t seed) {
  // The filler goes in first and the head words then overwrite its start. The copy checks no
  // bounds, so `size` must be at least the head's length in bytes: the 13-byte blob further down
  // has room for its one word.
  Bytes b = pattern(size, seed);
  const Bytes h = words(head);
  std::copy(h.begin(), h.end(), b.begin());
  return b;
}

// Takes its bytes by value, so the caller's copy stays as it was, and begins a new roll state in
// each call, so no state runs on from one section into the next.
Bytes scrambled(Bytes plain) {
  ZEF_RollState roll = ZEF_Roll_beginScramble();
  ZEF_Roll_scramble(&roll, plain);
  return plain;
}

// One RQ17 profile. Its image is handed to the builder unscrambled, while the load test expects
// scrambled(pattern(1000, 3)) back: the scrambling happens on the way into the section and the
// load leaves it in place.
Bytes programSection() {
  ProgramDirectorySpec recipe;
  ProgramEntrySpec e;
  zef::bytes::storeLe32(e.record.data() + ProgramEntry::kModelCodeAt,
                        ZEF_Program_modelCode("RQ17"));
  e.image = pattern(1000, 3);
  recipe.entries.push_back(e);
  std::string error;
  return ZEF_Builder_programDirectory(recipe, &error);
}

// Three entries named A, B and C, with 12-byte records in format 1 and 16-byte records in format
// 2. The entry cipher is chosen apart from the package's magic, so a caller that wants the two to
// agree must pass the same flag to both.
Bytes regionSection(int format, bool encipherEntries) {
  RegionGpsSpec recipe;
  recipe.format = format;
  recipe.stamp = kStamp + 1;
  recipe.secondWord = 77;
  recipe.recordSize = format == 2 ? 16 : 12;
  recipe.encipherEntries = encipherEntries;
  for (int r = 0; r < 3; ++r) {
    RegionEntrySpec e;
    e.name[0] = static_cast<std::uint8_t>('A' + r);
    e.recordCount = r == 1 ? 0 : 4;  // an entry without records keeps its name
    // The length must match recordCount * recordSize: 4 * 12 = 48 bytes for A and C in format 1,
    // none for B. The seed is the entry's index, so records handed to the wrong entry would not
    // compare equal.
    e.records = pattern(e.recordCount * recipe.recordSize, static_cast<std::uint8_t>(r));
    recipe.entries.push_back(e);
  }
  std::string error;
  Bytes out = ZEF_Builder_regionGps(recipe, &error);
  EXPECT_FALSE(out.empty()) << error;
  // Rounds up to whole 8-byte TEA blocks with zeros: 61 bytes become 64, and 64 stay 64. An empty
  // result stays empty, so a failed build is not hidden by the padding.
  out.resize((out.size() + 7) / 8 * 8, 0);
  return out;
}

// Both country sections are built from this, so they share stamp and contents. The 28 record bytes
// are two records of 14.
Bytes countrySection() {
  CountryGpsSpec recipe;
  recipe.stamp = kStamp + 2;
  recipe.recordSize = 14;
  CountryEntrySpec e;
  e.displayName[0] = 'X';
  e.code = 86;
  e.recordCount = 2;
  e.records = pattern(28, 9);
  recipe.entries.push_back(e);
  std::string error;
  return ZEF_Builder_countryGps(recipe, &error);
}

// The second item is a copy of the first with another name and kind, so both carry the same 40
// data bytes. The load test checks the item of kind 0, whose data must come back just as it was
// given.
Bytes soundSection() {
  SoundItemSpec a;
  a.displayName[0] = 'a';
  a.kind = 1;
  a.data = pattern(40, 1);
  SoundItemSpec b = a;
  b.displayName[0] = 'b';
  b.kind = 0;
  std::string error;
  return ZEF_Builder_soundList({a, b}, &error);
}

// Every item gets the words 5 and 6 in front of its point; the load test looks for the 5 in the
// last record, which proves that the record step of 24 bytes was kept to the end.
Bytes pointListSection() {
  PointListSpec recipe;
  recipe.stamp = kStamp + 3;
  recipe.recordSize = 24;
  for (const auto& p : points(3)) recipe.items.push_back({5, 6, p});
  std::string error;
  return ZEF_Builder_pointList(recipe, &error);
}

// Every one of the 26 sections, with the stamp words that each rule reads.
KpxContent fullContent(bool enciphered) {
  KpxContent c;
  // The sections below are given as they are before TEA, and the flag goes along for buildKpx.
  // That lets the same map serve as the expected plain bytes under either magic.
  c.enciphered = enciphered;
  c.client = ZEF_Builder_clientBlock("TOLVclient");
  c.sections[Section::boot] = pattern(64, 1);                                 // boot
  c.sections[Section::program] = programSection();                            // program
  c.sections[Section::radarMute] = blob({kStamp}, 64, 3);                     // radarMute
  // The voice sections keep their stamp in the second word, with 9 as the first. A reader that
  // took the first word would report 9 instead of the stamp.
  c.sections[Section::voice] = blob({9, kStamp}, 64, 4);                      // voice
  // The stamp is written first and scrambled along with the rest, so it can be read back only
  // after the roll is undone on the head.
  c.sections[Section::gpsData] = scrambled(blob({kStamp, 1}, 512, 5));        // gpsData
  c.sections[Section::tarnloCopy] = pattern(40, 6);                           // tarnloCopy
  c.sections[Section::voiceAlt] = blob({9, kStamp + 7}, 64, 7);               // voiceAlt
  c.sections[Section::regionGps] = regionSection(1, false);                   // regionGps
  c.sections[Section::voiceB] = blob({9, kStamp + 9}, 64, 9);                 // voiceB
  c.sections[Section::voiceBAlt] = blob({9, kStamp + 10}, 64, 10);            // voiceBAlt
  c.sections[Section::voiceC] = blob({9, kStamp + 11}, 64, 11);               // voiceC
  c.sections[Section::voiceCAlt] = blob({9, kStamp + 12}, 64, 12);            // voiceCAlt
  c.sections[Section::gpsDataFlat] = scrambled(blob({kStamp + 13}, 64, 13));  // gpsDataFlat
  // Here the stamp is the second word, under the scrambling; display3 below is scrambled too but
  // has its stamp in the first word. The display sections do not share one rule.
  c.sections[Section::display1] = scrambled(blob({0x12345678, kStamp + 14}, 64, 14));  // display1
  c.sections[Section::voiceBankAlt] = blob({kStamp + 15}, 64, 15);         // voiceBankAlt
  c.sections[Section::gpsData2] = blob({1, kStamp + 16}, 64, 16);          // gpsData2
  c.sections[Section::voiceBank] = blob({kStamp + 17}, 64, 17);            // voiceBank
  // The entry cipher follows the package's magic here, while regionGps above is built with it off
  // in both runs.
  c.sections[Section::regionGps2] = regionSection(2, enciphered);          // regionGps2
  c.sections[Section::soundList] = soundSection();                         // soundList
  c.sections[Section::tarnloCopy2] = pattern(48, 20);                      // tarnloCopy2
  c.sections[Section::countryGps] = countrySection();                      // countryGps
  c.sections[Section::countryGps2] = countrySection();                     // countryGps2
  c.sections[Section::display2] = blob({kStamp + 23}, 64, 23);             // display2
  c.sections[Section::display3] = scrambled(blob({kStamp + 24}, 64, 24));  // display3
  c.sections[Section::pointList] = pointListSection();                     // pointList
  c.sections[Section::display4] = blob({kStamp + 26}, 64, 26);             // display4
  return c;
}

// The package in `kpx`, read to `depth`.
PackagePtr readBytes(const Bytes& kpx, ZEF_PackageDepth depth) {
  ZEF_StreamPtr stream(ZEF_Section_openSpanStream(kpx));
  auto read = ZEF_Package_read(stream.get(), kpx.size(), depth);
  EXPECT_TRUE(read) << read.error();
  // The expectation above records a failure but does not return, so a failed read must be caught
  // here before its value is touched. Callers get null and need their own ASSERT.
  return read ? std::move(*read) : nullptr;
}

// The parameter is the trailer's magic: true for an enciphered package, false for a plain one.
// Tests of this suite run once with each.
class PackageLoadTest : public testing::TestWithParam<bool> {};

TEST_P(PackageLoadTest, ReadsEverySectionDecipheredAndStamped) {
  const bool enciphered = GetParam();
  const KpxContent content = fullContent(enciphered);
  const Bytes kpx = buildKpx(content);
  TempDir dir;
  const PackagePtr fromFile = ZEF_Package_load(dir.put("full.kpx", kpx));
  const PackagePtr fromMemory = loadBytes(kpx);
  ASSERT_TRUE(fromFile);
  ASSERT_TRUE(fromMemory);

  // The file and the memory load are held to the same expectations, so a difference between the
  // two ways in shows up as a failure in one pass.
  for (const Package* p : {fromFile.get(), fromMemory.get()}) {
    EXPECT_EQ(0, std::memcmp(p->clientBlock.data(), "TOLVclient", 10));
    // Section numbers start at 1 and the array at 0, hence n - 1 here and wherever `loaded` is
    // indexed.
    for (int n = 1; n <= 26; ++n) EXPECT_TRUE(p->loaded[n - 1]) << "section " << n;

    // Blobs hold their plain bytes whatever the trailer's magic.
    EXPECT_EQ(p->radarMute.data, content.sections.at(Section::radarMute));
    // The expected bytes are the scrambled ones. Loading takes off the TEA layer but leaves the
    // roll scrambling in `data`, and storedScrambled below tells a user of the bytes so.
    EXPECT_EQ(p->gpsData.data, content.sections.at(Section::gpsData));
    EXPECT_EQ(p->gpsData2.data, content.sections.at(Section::gpsData2));
    EXPECT_EQ(p->voiceCAlt.data, content.sections.at(Section::voiceCAlt));
    EXPECT_EQ(p->tarnloCopy2.data, content.sections.at(Section::tarnloCopy2));

    // The boot bytes were never passed through scrambled(), yet the flag is expected. It is
    // therefore no proof that this test scrambled them.
    EXPECT_TRUE(p->boot.storedScrambled);
    EXPECT_TRUE(p->gpsData.storedScrambled);
    EXPECT_TRUE(p->display1.storedScrambled);
    EXPECT_FALSE(p->display2.storedScrambled);
    EXPECT_FALSE(p->gpsData2.storedScrambled);

    EXPECT_FALSE(p->boot.stamp.present);
    EXPECT_FALSE(p->tarnloCopy.stamp.present);
    EXPECT_EQ(p->radarMute.stamp.seconds, kStamp);
    EXPECT_EQ(stampText(p->radarMute.stamp), "2021-06-15 00:00:00");
    EXPECT_EQ(p->voice.stamp.seconds, kStamp);
    // This is the number put in before scrambling, though `data` is still scrambled: the stamp is
    // taken from an unscrambled view of the head, not from the kept bytes.
    EXPECT_EQ(p->gpsData.stamp.seconds, kStamp);
    EXPECT_EQ(p->gpsDataFlat.stamp.seconds, kStamp + 13);
    EXPECT_EQ(p->display1.stamp.seconds, kStamp + 14);
    EXPECT_EQ(p->display3.stamp.seconds, kStamp + 24);
    EXPECT_EQ(p->gpsData2.stamp.seconds, kStamp + 16);
    EXPECT_EQ(p->voiceBank.stamp.seconds, kStamp + 17);

    ASSERT_EQ(p->program.entries.size(), 1u);
    EXPECT_TRUE(p->program.entries[0].imageRead());
    EXPECT_EQ(p->program.entries[0].image, scrambled(pattern(1000, 3)));

    // One set of checks serves both formats: entry C holds 4 * 12 = 48 bytes in regionGps and 4 *
    // 16 = 64 in regionGps2. In the enciphered run the latter's records must come back plain as
    // well.
    for (const RegionGps* r : {&p->regionGps, &p->regionGps2}) {
      ASSERT_EQ(r->entries.size(), 3u);
      EXPECT_EQ(r->entries[1].nameText(), "B");
      // B has no records but stands between two entries that do. Checking C after it shows that an
      // empty entry does not shift the records of the next.
      EXPECT_EQ(r->entries[1].recordCount, 0u);
      EXPECT_TRUE(r->entries[1].records.empty());
      EXPECT_EQ(bytesOf(r->entries[2].records), pattern(4 * r->recordSize, 2));
      EXPECT_EQ(r->stamp.seconds, kStamp + 1);
    }
    EXPECT_EQ(p->regionGps.recordSize, 12u);
    EXPECT_EQ(p->regionGps2.recordSize, 16u);
    EXPECT_EQ(p->regionGps2.secondWord, 77u);

    ASSERT_EQ(p->countryGps2.entries.size(), 1u);
    EXPECT_EQ(p->countryGps2.entries[0].code, 86u);
    EXPECT_EQ(bytesOf(p->countryGps2.entries[0].records), pattern(28, 9));
    ASSERT_EQ(p->soundList.items.size(), 2u);
    EXPECT_EQ(p->soundList.items[1].displayNameText(), "b");
    EXPECT_EQ(p->soundList.items[1].data, pattern(40, 1));
    ASSERT_EQ(p->pointList.records.size(), 3u);
    EXPECT_EQ(p->pointList.records[2].word0, 5u);
    EXPECT_EQ(p->pointList.stamp.seconds, kStamp + 3);

    // The section state must agree with the fields checked above, as the summary test compares
    // packages through it.
    const PackageSectionState s = ZEF_Package_sectionState(p, Section::regionGps2);
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(s.stamp.seconds, kStamp + 1);
    EXPECT_TRUE(ZEF_Package_sectionState(p, Section::display1).storedScrambled);
  }
}

INSTANTIATE_TEST_SUITE_P(Magic, PackageLoadTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Enciphered" : "Plain"; });

// Writes `body` and a trailer whose locators are given as they are.
Bytes assemble(const Bytes& body, const std::vector<std::pair<int, TrailerLocator>>& locators,
               bool enciphered = false, int version = 3, std::uint32_t formatVersion = 5) {
  // Locators are copied in without any check against the body, so tests can point them past the
  // end or into the trailer. Tests that need a well-formed package must get offsets and sizes
  // right themselves.
  TrailerContent t;
  t.version = version;
  t.formatVersion = formatVersion;
  t.enciphered = enciphered;
  // `n` is the section number from 1 to 26. Sections not named keep the locator of a new
  // TrailerContent, and for a number given twice the last one stands.
  for (const auto& [n, loc] : locators) t.locators[n - 1] = loc;
  Bytes out = body;
  append(out, ZEF_Builder_writeTrailer(t));
  return out;
}

// What a report reads of a package: every section's state, the entries'
// names and counts, the point list's header.
struct Told {
  std::vector<std::tuple<bool, bool, bool, std::uint32_t>> sections;  // loaded, scrambled, stamp
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  std::vector<std::string> programs;
  std::vector<std::pair<std::string, std::size_t>> sounds;
  std::tuple<std::uint32_t, std::uint32_t, std::uint32_t> pointList;
  // Compares member by member, and vectors by position, so two packages are equal only if they
  // list the same things in the same order.
  bool operator==(const Told&) const = default;
};

Told told(const Package& p) {
  Told t;
  for (int n = 1; n <= 26; ++n) {
    const PackageSectionState s = ZEF_Package_sectionState(&p, n);
    t.sections.emplace_back(s.loaded, s.storedScrambled, s.stamp.present, s.stamp.seconds);
  }
  for (const RegionGps* r : {&p.regionGps, &p.regionGps2}) {
    // Header values go into the same list as the entries, under a label. Their position marks
    // where one region section ends and the next begins, so entries that moved between the two
    // would not compare equal.
    t.entries.emplace_back("region record size", r->recordSize);
    t.entries.emplace_back("region second word", r->secondWord);
    for (const RegionEntry& e : r->entries) t.entries.emplace_back(e.nameText(), e.recordCount);
  }
  for (const CountryGps* c : {&p.countryGps, &p.countryGps2}) {
    t.entries.emplace_back("country record size", c->recordSize);
    for (const CountryEntry& e : c->entries)
      t.entries.emplace_back(std::string(e.displayNameText()) + "/" + std::to_string(e.code),
                             e.recordCount);
  }
  // Whether an image was read is part of the comparison, so a summary has to report imageRead()
  // just as the full read does.
  for (const ProgramEntry& e : p.program.entries)
    t.programs.push_back(std::string(e.modelText()) + (e.imageRead() ? " read" : ""));
  // The size is taken from the data itself and not from a count in a header, so sound items must
  // have data of the same length at both depths.
  for (const SoundItem& s : p.soundList.items)
    t.sounds.emplace_back(s.displayNameText(), s.data.size());
  t.pointList = {p.pointList.stamp.seconds, p.pointList.recordSize, p.pointList.count};
  return t;
}

// A summary tells what the full read tells, from the heads: blobs shorter
// than a stamp's head or not whole TEA blocks, entry headers past the first
// read, the stamps' three rules under both magics.
TEST_P(PackageLoadTest, ASummaryTellsWhatTheFullReadTells) {
  KpxContent content = fullContent(GetParam());
  {
    // The 16-byte header and 100 entry headers of 54 bytes come to 16 + 5400 = 5416 bytes, more
    // than the 4096 of a first read. A reader that did not go on for more would lose the last
    // entries.
    RegionGpsSpec many;  // entry headers reach past the first 4 KiB
    many.format = 2;
    many.stamp = kStamp + 32;
    many.recordSize = 16;
    many.encipherEntries = GetParam();
    for (int r = 0; r < 100; ++r) {
      RegionEntrySpec e;
      // Letter and digit together make each name differ: entry 0 is a0, entry 26 is a1, entry 99
      // is v3. A skipped or repeated entry therefore changes what told() returns.
      e.name[0] = static_cast<std::uint8_t>('a' + r % 26);
      e.name[1] = static_cast<std::uint8_t>('0' + r / 26);
      // Counts run 0, 1, 2, 0 and so on, which mixes entries without records among the others.
      e.recordCount = static_cast<std::uint32_t>(r % 3);
      e.records = pattern(e.recordCount * 16, static_cast<std::uint8_t>(r));
      many.entries.push_back(e);
    }
    std::string error;
    Bytes section = ZEF_Builder_regionGps(many, &error);
    section.resize((section.size() + 7) / 8 * 8, 0);
    content.sections[Section::regionGps2] = section;
  }
  // Deciphered as they are, a partial TEA block zero-padded.
  Bytes odd = blob({kStamp + 30}, 13, 3);
  // The second section starts at byte 13, so neither its offset nor its size is a multiple of 8:
  // 13 is one block and 5 bytes, 1203 is 150 blocks and 3 bytes.
  const auto oddAt = static_cast<std::uint32_t>(odd.size());
  append(odd, scrambled(blob({kStamp + 31, 1}, 1204, 5)));
  // In the enciphered run these bytes get deciphered without having been enciphered, so the stamps
  // come out as arbitrary numbers. That does no harm, as the two depths are compared with each
  // other and not with kStamp.
  const Bytes oddKpx = assemble(odd, {{3, {0, oddAt}}, {5, {oddAt, 1203}}}, GetParam());
  for (const Bytes& kpx : {buildKpx(content), oddKpx}) {
    const PackagePtr full = readBytes(kpx, ZEF_PackageDepth::full);
    const PackagePtr summary = readBytes(kpx, ZEF_PackageDepth::summary);
    ASSERT_TRUE(full);
    ASSERT_TRUE(summary);
    EXPECT_EQ(full->depth, ZEF_PackageDepth::full);
    EXPECT_EQ(summary->depth, ZEF_PackageDepth::summary);
    EXPECT_TRUE(told(*full) == told(*summary));
  }
  const PackagePtr summary = readBytes(buildKpx(content), ZEF_PackageDepth::summary);
  ASSERT_TRUE(summary);
  // Equality with the full read would also hold if both stopped early at the same entry, so the
  // count is checked on its own.
  EXPECT_EQ(summary->regionGps2.entries.size(), 100u);

  // The bulk is neither kept nor, for the TEA sections, deciphered.
  EXPECT_TRUE(summary->gpsData.empty());
  EXPECT_TRUE(summary->voice.empty());
  EXPECT_TRUE(summary->regionGps.bytes.empty());
  EXPECT_TRUE(summary->countryGps2.bytes.empty());
  // Names and counts stay while records are empty: entry A still says 4 but has no bytes. Code
  // that walks records by recordCount must look at the package's depth first.
  for (const RegionEntry& e : summary->regionGps.entries) EXPECT_TRUE(e.records.empty());
  EXPECT_TRUE(summary->pointList.records.empty());
}
TEST(PackageLoad, PlainMagicDeciphersNothingEvenInTeaSections) {
  // TEA-enciphered bytes under the plain magic stay as they are.
  Bytes stored = blob({kStamp}, 64, 3);
  ZEF_Builder_teaEncipher(stored);
  const PackagePtr p = loadBytes(assemble(stored, {{3, {0, 64}}}, false));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->radarMute.data, stored);
}

TEST(PackageLoad, OlderTrailersAndFormatVersionsLimitTheSections) {
  // Version 1: only the first five locators exist.
  KpxContent v1;
  v1.trailerVersion = 1;
  // Five filler sections of 16 bytes, the seed being the section number, so a locator taken for
  // its neighbour gives the wrong bytes.
  for (int n = 1; n <= 5; ++n)
    v1.sections[static_cast<Section>(n)] = pattern(16, static_cast<std::uint8_t>(n));
  const PackagePtr p1 = loadBytes(buildKpx(v1));
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1->trailer.versionFound, 1);
  EXPECT_EQ(p1->boot.data, pattern(16, 1));
  EXPECT_EQ(p1->voice.data, pattern(16, 4));
  EXPECT_EQ(p1->gpsData.data, pattern(16, 5));
  EXPECT_FALSE(p1->loaded[2 - 1]);  // filler announces more entries than it holds
  // The first word is filler and not a chosen date, yet it counts as a stamp: presence says that
  // the section has a stamp, not that its value is plausible.
  EXPECT_TRUE(p1->radarMute.stamp.present);
  for (int n = 6; n <= 26; ++n) EXPECT_FALSE(p1->loaded[n - 1]) << n;

  // Format version 4 skips the three alternative voice sections.
  KpxContent v4 = fullContent(false);
  // The section data and locators stay in the package; the changed number alone must make the load
  // pass over them. The ordinary voice sections, checked below, are not affected.
  v4.formatVersion = 4;
  const PackagePtr p4 = loadBytes(buildKpx(v4));
  ASSERT_TRUE(p4);
  EXPECT_TRUE(p4->voiceAlt.empty());
  EXPECT_TRUE(p4->voiceBAlt.empty());
  EXPECT_TRUE(p4->voiceCAlt.empty());
  EXPECT_FALSE(p4->loaded[7 - 1]);
  EXPECT_EQ(p4->voice.data, v4.sections.at(Section::voice));
  EXPECT_EQ(p4->voiceC.data, v4.sections.at(Section::voiceC));
}

TEST(PackageLoad, VersionedGpsData2TakesItsStampFromTheHeader) {
  struct Case {
    std::uint32_t first;
    std::uint32_t expected;
  };
  // A first word of 1 or 2 is a header version, and the stamp is then the second word. With kStamp
  // + 5 in front the first word is itself the stamp, although the second word still holds kStamp.
  for (const Case c : {Case{1, kStamp}, Case{2, kStamp}, Case{kStamp + 5, kStamp + 5}}) {
    const PackagePtr p = loadBytes(assemble(blob({c.first, kStamp}, 64, 1), {{16, {0, 64}}}));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->gpsData2.stamp.seconds, c.expected) << c.first;
  }
}

// Sections that share bytes load, each with its own bytes; only partial
// overlaps are reported (one range given twice is plain sharing).
TEST(PackageLoad, SectionsThatOverlapStillLoad) {
  // The first two words are the same stamp because the ranges below share them: radarMute takes
  // its stamp from the first word, voice from the second.
  const Bytes body = blob({kStamp, kStamp}, 256, 1);
  const Bytes kpx = assemble(body, {
                                       {3, {0, 64}},    // radarMute
                                       {4, {0, 256}},   // voice: holds radarMute's bytes
                                       {9, {32, 64}},   // voiceB: partly both
                                       {11, {0, 256}},  // voiceC: voice's bytes again
                                       {17, {900, 0}},  // voiceBank: absent, its offset unused
                                   });
  const PackagePtr p = loadBytes(kpx);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->radarMute.data, Bytes(body.begin(), body.begin() + 64));
  EXPECT_EQ(p->voice.data, body);
  EXPECT_EQ(p->voiceB.data, Bytes(body.begin() + 32, body.begin() + 96));
  EXPECT_EQ(p->voiceC.data, body);
  EXPECT_TRUE(p->voiceBank.empty());
  // A local copy of the overlap's four values that has operator==, so that the whole list can be
  // compared at once, order included.
  struct Pair {
    int first, second;
    std::uint64_t from, to;
    bool operator==(const Pair&) const = default;
  };
  std::vector<Pair> overlaps;
  for (const ZEF_SectionOverlap& o : ZEF_Locators_overlaps(p->trailer))
    overlaps.push_back({o.first, o.second, o.from, o.to});
  // Ranges are half open: section 3 covers 0 to 64 and section 9 covers 32 to 96, which gives 32
  // to 64. Sections 4 and 11 have the same range and so are not a pair here, but each is still
  // paired with 3 and 9.
  EXPECT_EQ(overlaps,
            (std::vector<Pair>{
                {3, 4, 0, 64}, {3, 9, 32, 64}, {3, 11, 0, 64}, {4, 9, 32, 96}, {9, 11, 32, 96}}));
}

// A section the load reads must lie wholly before the trailer: a locator
// that reaches into the trailer or past the end of the file fails the load,
// and the reason names it. (Such sections were once read from whatever the
// file held there, the trailer included.)
TEST(PackageLoad, ALocatorOutsideTheSectionsFailsTheLoad) {
  const Bytes body = blob({kStamp, kStamp}, 256, 1);
  const auto size = static_cast<std::uint32_t>(body.size());
  struct Case {
    int n;
    TrailerLocator locator;
    const char* why;
  };
  // The body is 256 bytes and the trailer 520, so the file has 776. A message gives the last byte,
  // not the end: 756 plus 100 reads 756..855. Section 15 starts inside the trailer but crosses
  // 776, so it is told as past the end; section 2 ends at 775, the last byte of the file, and so
  // only reaches into the trailer.
  const Case cases[] = {
      {9, {size + 500, 100}, "voiceB): its bytes 756..855 reach past the end of the file (776"},
      {11, {0xFFFFFF00u, 64}, "voiceC): its bytes 4294967040..4294967103 reach past the end"},
      {17, {0, 0xFFFFFFFFu}, "voiceBank): its bytes 0..4294967294 reach past the end"},
      {15, {size + 516, 8}, "voiceBankAlt): its bytes 772..779 reach past the end"},
      {23, {size, 16}, "display2): its bytes 256..271 reach into the trailer (from byte 256)"},
      {4, {size - 8, 9}, "voice): its bytes 248..256 reach into the trailer"},
      {2, {0, size + 520}, "program): its bytes 0..775 reach into the trailer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const Bytes kpx = assemble(body, {{3, {0, 64}}, {c.n, c.locator}});
    // loadBytes tells only that there is no package. The same bytes are then read through a stream
    // to get at the reason.
    EXPECT_FALSE(loadBytes(kpx));
    ZEF_StreamPtr stream(ZEF_Section_openSpanStream(kpx));
    const auto loaded = ZEF_Package_read(stream.get(), kpx.size());
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find("locator " + std::to_string(c.n) + " (" + c.why),
              std::string::npos)
        << loaded.error();
  }
  // Two at fault: the first is named, the other counted.
  const Bytes two = assemble(body, {{9, {size, 1}}, {11, {size, 1}}});
  ZEF_StreamPtr stream(ZEF_Section_openSpanStream(two));
  const auto loaded = ZEF_Package_read(stream.get(), two.size());
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().find("locator 9 (voiceB)"), std::string::npos) << loaded.error();
  EXPECT_NE(loaded.error().find("(and 1 more)"), std::string::npos) << loaded.error();
}

// Only sections the load reads are held to the file: an absent one (size 0)
// and one its format version turns off may say anything.
TEST(PackageLoad, LocatorsTheLoadSkipsMaySayAnything) {
  const Bytes body = blob({kStamp, kStamp}, 256, 1);
  // The offset lies far outside the file, but with size 0 there is no byte to read and nothing to
  // check.
  const PackagePtr absent = loadBytes(assemble(body, {{3, {0, 64}}, {9, {0xFFFFFFF0u, 0}}}));
  ASSERT_TRUE(absent);
  EXPECT_EQ(absent->radarMute.data.size(), 64u);
  // Format version 4: voiceAlt (7) is not read.
  const PackagePtr v4 =
      loadBytes(assemble(body, {{3, {0, 64}}, {7, {0xFFFFFF00u, 64}}}, false, 3, 4));
  ASSERT_TRUE(v4);
  EXPECT_TRUE(v4->voiceAlt.empty());
  EXPECT_EQ(v4->radarMute.data.size(), 64u);
}

// An older trailer is shorter; its sections must end before it all the same.
TEST(PackageLoad, OlderTrailersHoldTheirSectionsToTheirOwnStart) {
  const Bytes body = blob({kStamp, kStamp}, 64, 1);
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    const std::size_t stored = version == 1 ? kTrailerV1.size : kTrailerV2.size;
    const auto size = static_cast<std::uint32_t>(body.size());
    // A section may end right at the trailer: bytes 0..63 of a 64-byte body load, and one more
    // byte does not.
    EXPECT_TRUE(loadBytes(assemble(body, {{4, {0, size}}}, false, version)));
    const Bytes kpx = assemble(body, {{4, {0, size + 1}}}, false, version);
    // Makes sure that the shorter trailer was really written; with the current one the test would
    // pass without touching the older layouts.
    ASSERT_EQ(kpx.size(), body.size() + stored);
    ZEF_StreamPtr stream(ZEF_Section_openSpanStream(kpx));
    const auto loaded = ZEF_Package_read(stream.get(), kpx.size());
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find("locator 4 (voice): its bytes 0..64 reach into the trailer"),
              std::string::npos)
        << loaded.error();
  }
}

// A summary refuses what a full read refuses, from the headers alone.
TEST(PackageLoad, HostileStructuredSectionsAreEmptyAndTheRestIntact) {
  struct Case {
    const char* name;
    int section;
    Bytes bytes;
  };
  Bytes truncatedRegion = regionSection(1, false);
  // The builder's padding is at most 7 bytes, so cutting 16 is sure to take at least 9 bytes of
  // real content.
  truncatedRegion.resize(truncatedRegion.size() - 16);
  const Case cases[] = {
      {"region count 0", 8, words({kStamp, 0})},
      {"region count huge", 8, words({kStamp, 0xFFFFFFFFu, 0, 0})},
      {"region records truncated", 8, truncatedRegion},
      {"region2 record size 0", 18, words({kStamp, 0, 0, 1, 0, 0})},
      {"region2 records huge", 18,
       [] {
         // Four header words, then one 54-byte entry header with its record count 50 bytes in. The
         // record size 0xFFFFFFF0 times the count 0xFFFFFFFF would come to just 16 in 32 bits, so
         // the check must multiply in a wider type or divide.
         Bytes b = words({kStamp, 0, 0xFFFFFFF0u, 1});
         b.resize(16 + 54);
         zef::bytes::storeLe32(b.data() + 16 + 50, 0xFFFFFFFFu);
         return b;
       }()},
      {"country count huge", 21, words({kStamp, 12, 0x7FFFFFFFu})},
      {"country record size 4", 21, words({kStamp, 4, 1})},
      {"sound count huge", 19, words({0x12345678u, 0x40000000u})},
      {"point list count huge", 25, words({kStamp, 0, 20, 0xFFFFFFFFu})},
      {"point list record size 8", 25, words({kStamp, 0, 8, 1, 0, 0})},
      {"program count huge", 2, words({0xFFFFFFFFu, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    // A summary reads no records but must still weigh the counts against the section's size, so
    // both depths have to turn down the same cases.
    for (const ZEF_PackageDepth depth : {ZEF_PackageDepth::full, ZEF_PackageDepth::summary}) {
      SCOPED_TRACE(std::string(c.name) + (depth == ZEF_PackageDepth::full ? "" : ", summary"));
      Bytes body = blob({kStamp}, 64, 1);
      const std::uint32_t at = static_cast<std::uint32_t>(body.size());
      append(body, c.bytes);
      const PackagePtr p = readBytes(
          assemble(body,
                   {{3, {0, 64}}, {c.section, {at, static_cast<std::uint32_t>(c.bytes.size())}}}),
          depth);
      // The package itself loads. A locator outside the file fails the whole load, but a section
      // that is broken inside is only left out.
      ASSERT_TRUE(p);
      EXPECT_FALSE(p->loaded[c.section - 1]);
      // Nothing may be left from the entries read before the fault was found, so the lists are
      // checked for being empty and not just `loaded` for being false.
      EXPECT_TRUE(p->regionGps.entries.empty());
      EXPECT_TRUE(p->regionGps2.entries.empty());
      EXPECT_TRUE(p->countryGps.entries.empty());
      EXPECT_TRUE(p->soundList.items.empty());
      EXPECT_TRUE(p->pointList.records.empty());
      EXPECT_TRUE(p->program.entries.empty());
      EXPECT_TRUE(p->program.raw.empty());
      // The stamp is checked rather than the data because it is there at both depths.
      EXPECT_EQ(p->radarMute.stamp.seconds, kStamp);
    }
  }
}

TEST(PackageLoad, NoPackageWithoutAValidTrailer) {
  TempDir dir;
  EXPECT_FALSE(ZEF_Package_load(dir.path() / "missing.kpx"));
  EXPECT_FALSE(ZEF_Package_load(dir.put("empty.kpx", Bytes{})));
  EXPECT_FALSE(ZEF_Package_load(dir.put("junk.kpx", pattern(4096, 5))));
  EXPECT_FALSE(ZEF_Package_load(dir.path()));
  EXPECT_FALSE(ZEF_Package_loadMemory({}));
  // A trailer with a broken checksum.
  Bytes kpx = buildKpx(fullContent(false));
  // One flipped bit in the last byte is enough to refuse a package that is otherwise whole.
  kpx[kpx.size() - 1] ^= 1;
  EXPECT_FALSE(loadBytes(kpx));
}

TEST(PackageLoad, ClientBlockComesFromTheTrailer) {
  KpxContent c;
  c.client = ZEF_Builder_clientBlock("SEVRxyz");
  c.sections[Section::radarMute] = pattern(8, 1);
  const PackagePtr p = loadBytes(buildKpx(c));
  ASSERT_TRUE(p);
  // The text has 7 characters, so comparing 8 bytes takes in the zero that ends it; the next line
  // checks the far end of the block.
  EXPECT_EQ(0, std::memcmp(p->clientBlock.data(), "SEVRxyz", 8));
  EXPECT_EQ(p->clientBlock[255], 0);
}

TEST(PackageLoad, ClearEmptiesEverything) {
  // Starts from a package with all 26 sections, since a section that was empty before would pass
  // the checks below even if clear skipped it.
  PackagePtr p = loadBytes(buildKpx(fullContent(true)));
  ASSERT_TRUE(p);
  ZEF_Package_clear(p.get());
  EXPECT_TRUE(std::all_of(p->clientBlock.begin(), p->clientBlock.end(),
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(p->boot.empty());
  EXPECT_TRUE(p->display4.empty());
  EXPECT_TRUE(p->program.entries.empty());
  EXPECT_TRUE(p->program.raw.empty());
  EXPECT_TRUE(p->regionGps2.entries.empty());
  EXPECT_TRUE(p->soundList.items.empty());
  EXPECT_TRUE(p->countryGps.entries.empty());
  EXPECT_TRUE(p->pointList.records.empty());
  for (int n = 1; n <= 26; ++n) EXPECT_FALSE(ZEF_Package_sectionState(p.get(), n).loaded);
  // Clear and free both accept null, so callers need no test before them. The package above was
  // emptied but not freed; its PackagePtr still owns it.
  ZEF_Package_clear(nullptr);
  ZEF_Package_free(nullptr);
}

// A package whose program directory holds the given (model, platform) profiles.
PackagePtr withProfiles(const std::vector<std::pair<const char*, ZEF_Platform>>& profiles) {
  ProgramDirectorySpec recipe;
  for (const auto& [model, platform] : profiles) {
    ProgramEntrySpec e;
    // Model and platform are written little-endian at fixed offsets in the record, the places
    // where the lookup finds them. The rest of the record stays as ProgramEntrySpec sets it up.
    zef::bytes::storeLe32(e.record.data() + ProgramEntry::kModelCodeAt,
                          ZEF_Program_modelCode(model));
    zef::bytes::storeLe32(e.record.data() + ProgramEntry::kPlatformAt, ZEF_Platform_code(platform));
    e.image = pattern(8, 1);
    recipe.entries.push_back(e);
  }
  KpxContent c;
  std::string error;
  c.sections[Section::program] = ZEF_Builder_programDirectory(recipe, &error);
  return loadBytes(buildKpx(c));
}

TEST(PackageFindProgram, MatchesPlatformAndModel) {
  constexpr ZEF_Platform kLower = ZEF_Platform::hidLower, kUpper = ZEF_Platform::hidUpper,
                         kDisk = ZEF_Platform::disk, kCam = ZEF_Platform::dashcam;
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, ZEF_Platform>> profiles;
    ZEF_Platform platform;
    const char* model;
    int expected;  // index of the profile found, -1 for none
  };
  const Case cases[] = {
      {"one profile, any model", {{"RQ11", kUpper}}, kUpper, "ZZZZ", 0},
      {"one profile, platform 0 reads as 1", {{"RQ11", kLower}}, kUpper, "ZZZZ", 0},
      {"one profile, device platform 0", {{"RQ11", kUpper}}, kLower, "RQ11", 0},
      {"one profile, other platform", {{"RQ11", kDisk}}, kUpper, "RQ11", -1},
      {"one profile, model 0", {{"RQ11", kUpper}}, kUpper, "", 0},
      {"two profiles, the model decides", {{"RQ11", kUpper}, {"RQ12", kUpper}}, kUpper, "RQ12", 1},
      {"two profiles, platform must match", {{"RQ12", kDisk}, {"RQ12", kUpper}}, kUpper, "RQ12", 1},
      {"two profiles, unknown model", {{"RQ11", kUpper}, {"RQ12", kUpper}}, kUpper, "RQ99", -1},
      {"two profiles, model 0", {{"RQ11", kUpper}, {"RQ12", kUpper}}, kUpper, "", -1},
      {"RQ17 takes RQ18", {{"RQ11", kUpper}, {"RQ18", kUpper}}, kUpper, "RQ17", 1},
      {"RQ18 does not take RQ17", {{"RQ11", kUpper}, {"RQ17", kUpper}}, kUpper, "RQ18", -1},
      {"dashcam platform 3", {{"RQ11", kUpper}, {"RQ11", kCam}}, kCam, "RQ11", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PackagePtr p = withProfiles(c.profiles);
    ASSERT_TRUE(p);
    const ProgramEntry* found =
        ZEF_Package_findProgram(p.get(), c.platform, ZEF_Program_modelCode(c.model));
    if (c.expected < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      // Compares addresses, not contents: the result points into the package's own entries, so it
      // is good only as long as the package lives and its entries are not changed.
      EXPECT_EQ(found, &p->program.entries[static_cast<std::size_t>(c.expected)]);
    }
  }
  EXPECT_EQ(ZEF_Package_findProgram(nullptr, ZEF_Platform::hidUpper, 0), nullptr);
  // An empty directory still makes a package that loads; the lookup then has to return null rather
  // than touch a first entry.
  const PackagePtr none = withProfiles({});
  ASSERT_TRUE(none);
  EXPECT_EQ(
      ZEF_Package_findProgram(none.get(), ZEF_Platform::hidUpper, ZEF_Program_modelCode("RQ11")),
      nullptr);
}

}  // namespace
