// Manifests with structured sections, packed and loaded back: every kind
// reaches the loader as the reader expects it, and bad descriptions give a
// reason instead of a package.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "package/builder/manifest.h"
#include "package/point_format.h"
#include "package/point_set.h"
#include "package/roll.h"
#include "package/voice_bank.h"
#include "sections_fixture.h"
#include "zef_common/text_codec.h"

namespace {

using namespace sections_test;
using nlohmann::json;

// Runs a description through the three stages of reading, building and loading, and stops at the
// first one that fails. Failure is a null package, with the reason in *error when the caller
// passed one; on success *error is left as it was.
PackagePtr packAndLoad(const json& manifest, const TempDir& dir, std::string* error = nullptr) {
  const auto content = ZEF_Manifest_read(manifest, dir.path());
  // The temporary directory is the base for file names in the manifest, so a section can say
  // "firmware.bin" without a path.
  if (!content) {
    if (error) *error = content.error();
    return nullptr;
  }
  std::string why;
  Bytes kpx = ZEF_Builder_buildKpx(*content, &why);
  // The builder reports failure by returning no bytes, with the reason in why.
  if (kpx.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  PackagePtr p = loadBytes(kpx);
  // The loader hands back just a null pointer, so a fixed text stands in for the reason.
  if (!p && error) *error = "the package does not load";
  return p;
}

// Writes each point as an array of five values whose meaning depends on position: coordinate1,
// coordinate2, type, speed, direction. Other tests here name the fields in an object instead, so
// both spellings get covered. Starting from json::array() makes a count of zero give [] and not
// null.
json pointsJson(std::size_t count, std::int32_t base) {
  json list = json::array();
  for (const PointSpec& p : points(count, base))
    list.push_back({p.coordinate1, p.coordinate2, p.type, p.speed, p.direction});
  return list;
}

// Packs one manifest plain and enciphered and expects the same loaded values from both, so the
// checks below make no distinction between the two runs.
TEST(Manifest, EveryStructuredKindLoadsBack) {
  TempDir dir;
  dir.put("firmware.bin", pattern(300, 7));
  // Sixteen points are chosen with the enciphered run in mind: regionGps2 stores 9-byte records,
  // and 16 * 9 = 144 bytes is exactly 18 cipher blocks of 8.
  dir.put("region-points.json", pointsJson(16, 4000000).dump());
  for (const bool enciphered : {false, true}) {
    SCOPED_TRACE(enciphered);
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, and
    // other lists become arrays. That is why a list of entries needs one more pair of braces than
    // a single entry, and why empty lists are spelled json::array().
    const json m = {
        {"enciphered", enciphered},
        {"sections",
         {{"program",
           {{"kind", "programDirectory"},
            {"format", "new"},
            {"entrySize", 1000},
            {"entries",
             {{{"model", "RQ17"},
               {"platform", 1},
               {"displayKind", 2},
               {"noVoice", true},
               {"serverSize", 4096},
               {"typeFilter", "01000000000000000000000000000000"},
               {"toolBundleUrl", "http://127.0.0.1/Sevrin.zip"},
               {"image", {{"file", "firmware.bin"}}}},
              {{"model", "RQ18"}, {"platform", 2}}}}}},
          {"regionGps",
           {{"kind", "regionGps"},
            {"stamp", "2021-06-15"},
            {"entries",
             {{{"name", "北京"}, {"pointsFile", "region-points.json"}},
              {{"name", "上海"}, {"points", json::array()}}}}}},
          {"regionGps2",
           {{"kind", "regionGps"},
            {"stamp", 1623715200},
            {"entries", {{{"name", "北京"}, {"pointsFile", "region-points.json"}}}}}},
          {"countryGps2",
           {{"kind", "countryGps"},
            {"stamp", "2021-06-15 12:30:00"},
            {"recordSize", 14},
            {"entries",
             {{{"name", "日本"},
               {"displayName", "Japan"},
               {"code", 81},
               {"points", pointsJson(3, 7000000)}}}}}},
          {"gpsData", {{"kind", "gps"}, {"stamp", 1623715200}, {"points", pointsJson(20, 10)}}},
          {"gpsData2",
           {{"kind", "gps"},
            {"stamp", 1623715200},
            {"index", true},
            {"points", pointsJson(20, 10)}}},
          {"voiceBank",
           {{"kind", "voiceBank"},
            {"stamp", 1623715200},
            {"formatCode", 2},
            {"items",
             {{{"id", 10001}, {"hex", "0102"}}, {{"id", 5}, {"fill", 7u}, {"size", 3u}}}}}},
          {"soundList",
           {{"kind", "soundList"},
            {"items",
             {{{"name", "标准"},
               {"displayName", "Standard"},
               {"kind", 1},
               {"data", {{"kind", "voiceBank"}, {"items", {{{"id", 1}, {"hex", "aa"}}}}}}},
              {{"displayName", "Quiet"}, {"kind", 0}, {"data", {{"hex", "00"}}}}}}}},
          {"pointList",
           {{"kind", "pointList"},
            {"stamp", 1623715200},
            {"recordSize", 22},
            {"points",
             {{{"word0", 7},
               {"word1", 8},
               {"coordinate1", 1000},
               {"coordinate2", 2000},
               {"type", 3}},
              {{"coordinate1", -5000}, {"coordinate2", 6000}, {"extra", "0a0b"}}}}}}}}};
    std::string error;
    const PackagePtr p = packAndLoad(m, dir, &error);
    // Has to be an ASSERT, since everything after it dereferences p.
    ASSERT_TRUE(p) << error;

    ASSERT_EQ(p->program.entries.size(), 2u);
    EXPECT_TRUE(p->program.newFormat);
    const ProgramEntry& e = p->program.entries[0];
    EXPECT_EQ(e.modelText(), "RQ17");
    EXPECT_EQ(e.displayKind(), 2);
    EXPECT_TRUE(e.noVoice());
    EXPECT_EQ(e.serverSize(), 4096u);
    EXPECT_EQ(e.typeFilter()[0], 0x01);
    EXPECT_EQ(e.typeFilter()[1], 0x00);
    EXPECT_EQ(e.toolBundleUrl(), "http://127.0.0.1/Sevrin.zip");
    EXPECT_TRUE(e.radarMute());  // a default
    // The builder scrambled the image while packing, so the test descrambles a copy in place,
    // beginning from a fresh roll state, before comparing it with the 300 bytes put into
    // firmware.bin.
    Bytes image = e.image;
    ZEF_RollState roll = ZEF_Roll_beginDescramble();
    ZEF_Roll_descramble(&roll, image);
    EXPECT_EQ(image, pattern(300, 7));
    EXPECT_EQ(p->program.entries[1].platform(), 2u);
    // The second entry names no image, which is allowed and shows up as imageRead() being false.
    EXPECT_FALSE(p->program.entries[1].imageRead());

    ASSERT_EQ(p->regionGps.entries.size(), 2u);
    // Names are UTF-8 in the manifest but GBK in the package, so the expected text is converted
    // first.
    EXPECT_EQ(p->regionGps.entries[0].nameText(), ZEF_Text_utf8ToGbk("北京"));
    EXPECT_EQ(p->regionGps.entries[0].recordCount, 16u);
    EXPECT_EQ(p->regionGps.entries[1].recordCount, 0u);
    // A stamp given as a date alone means midnight UTC: 2021-06-15 is 1623715200, the same number
    // other sections here give directly.
    EXPECT_EQ(p->regionGps.stamp.seconds, 1623715200u);
    ASSERT_EQ(p->regionGps2.entries.size(), 1u);
    // The manifest gives no recordSize for this section, so 9 is the default.
    EXPECT_EQ(p->regionGps2.recordSize, 9u);
    // Decodes the stored records through the point reader, to show that the packed bytes mean the
    // same points and not merely that their count is right.
    PointSetPtr set(ZEF_PointSet_create());
    set->shortForm = 1;
    ZEF_PointSet_addRecords(p->regionGps2.entries[0].records, 9, set.get(), 16, nullptr, true,
                            true);
    ASSERT_EQ(set->points.size(), 16u);
    EXPECT_EQ(ZEF_Point_coordinate1(set->points[3]), points(16, 4000000)[3].coordinate1);

    ASSERT_EQ(p->countryGps2.entries.size(), 1u);
    EXPECT_EQ(p->countryGps2.recordSize, 14u);
    EXPECT_EQ(p->countryGps2.entries[0].displayNameText(), "Japan");
    EXPECT_EQ(p->countryGps2.entries[0].code, 81u);
    // A time of day is added to the date: 12:30:00 is 45000 seconds after midnight.
    EXPECT_EQ(p->countryGps2.stamp.seconds, 1623715200u + 12 * 3600 + 30 * 60);

    EXPECT_TRUE(p->gpsData.storedScrambled);
    EXPECT_EQ(p->gpsData.stamp.seconds, 1623715200u);
    EXPECT_EQ(p->gpsData2.stamp.seconds, 1623715200u);
    PointSetPtr gps(ZEF_PointSet_create());
    EXPECT_EQ(1, ZEF_PointSet_parse(p->gpsData2.data, gps.get(), nullptr, true));
    EXPECT_EQ(gps->points.size(), 20u);

    VoiceBank bank;
    ASSERT_TRUE(ZEF_VoiceBank_parse(p->voiceBank.data, &bank));
    EXPECT_EQ(bank.formatCode, 2u);
    ASSERT_EQ(bank.items.size(), 2u);
    // Items keep the manifest's order and are not sorted by id: 10001 stays ahead of 5.
    EXPECT_EQ(bank.items[0].id, 10001);
    // "fill" with "size" generates the data: value 7 repeated 3 times.
    EXPECT_EQ(bank.items[1].data, Bytes(3, 7));

    ASSERT_EQ(p->soundList.items.size(), 2u);
    EXPECT_EQ(p->soundList.items[0].nameText(), ZEF_Text_utf8ToGbk("标准"));
    EXPECT_EQ(p->soundList.items[0].displayNameText(), "Standard");
    // The item's data was itself described as a voice bank, so it must parse as one. The bank
    // object from above is used again, and its first item must now be the new one, which requires
    // the parse to replace earlier items.
    ASSERT_TRUE(ZEF_VoiceBank_parse(p->soundList.items[0].data, &bank));
    EXPECT_EQ(bank.items[0].data, Bytes{0xAA});

    ASSERT_EQ(p->pointList.records.size(), 2u);
    EXPECT_EQ(p->pointList.recordSize, 22u);
    EXPECT_EQ(p->pointList.records[0].word0, 7u);
    EXPECT_EQ(ZEF_Point_coordinate1(p->pointList.records[1].point), -5000);
    // A record needs at least 20 bytes, so recordSize 22 leaves 2 for "extra"; "0a0b" fills them
    // and the last byte is 0x0B.
    EXPECT_EQ(p->pointList.records[1].point.extra[1], 0x0B);
  }
}

// The old format stores little more than model and image per entry, so the total can be checked
// exactly: 4 + 16 + 8 = 28 bytes, the last 8 being the image.
TEST(Manifest, OldDirectoryWithEntrySizeAndDefaults) {
  TempDir dir;
  const json m = {{"sections",
                   {{"program",
                     {{"kind", "programDirectory"},
                      {"format", "old"},
                      {"entries",
                       {{{"model", "RQ11"},
                         {"image", {{"hex", "0102030405060708"}}},
                         {"imageStored", true}}}}}}}}};
  std::string error;
  const PackagePtr p = packAndLoad(m, dir, &error);
  ASSERT_TRUE(p) << error;
  ASSERT_EQ(p->program.entries.size(), 1u);
  EXPECT_FALSE(p->program.newFormat);
  EXPECT_EQ(p->program.raw.size(), 4u + 16 + 8);
  // With "imageStored" the given bytes go in unchanged, so they compare equal without the
  // descrambling that the other image test needs.
  EXPECT_EQ(p->program.entries[0].image, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  // An old entry has no room for a platform; the value 1 is what the loaded entry reports by
  // default.
  EXPECT_EQ(p->program.entries[0].platform(), 1u);
}

TEST(Manifest, BadDescriptionsGiveAReason) {
  struct Case {
    const char* name;
    json section;  // the "sections" object
    const char* reason;
  };
  // Several cases are set up so that the intended check is the one that answers. The short
  // typeFilter comes with entrySize 756 so that the field fits the entry and its size is what is
  // wrong, while toolBundleUrl relies on the default of 220 bytes being too small. The pointList
  // case has no points, so its record size must be judged even for an empty list.
  const Case cases[] = {
      {"unknown kind", {{"voice", {{"kind", "nope"}}}}, "unknown \"kind\""},
      {"unknown program key",
       {{"program", {{"kind", "programDirectory"}, {"entries", {{{"modle", "RQ17"}}}}}}},
       "entry 0: unknown key \"modle\""},
      {"model too long",
       {{"program", {{"kind", "programDirectory"}, {"entries", {{{"model", "RQ171"}}}}}}},
       "\"model\" is 5 bytes"},
      {"filter of the wrong size",
       {{"program",
         {{"kind", "programDirectory"},
          {"entrySize", 756},
          {"entries", {{{"typeFilter", "ff"}}}}}}},
       "\"typeFilter\" must be 16 bytes"},
      {"field beyond the stored entry",
       {{"program", {{"kind", "programDirectory"}, {"entries", {{{"toolBundleUrl", "x"}}}}}}},
       "\"toolBundleUrl\" lies beyond the 220 bytes"},
      {"old entries store only model and image",
       {{"program",
         {{"kind", "programDirectory"}, {"format", "old"}, {"entries", {{{"platform", 2}}}}}}},
       "\"platform\" lies beyond the 12 bytes"},
      {"bad stamp",
       {{"regionGps",
         {{"kind", "regionGps"}, {"stamp", "2021-13-01"}, {"entries", json::array()}}}},
       "\"stamp\""},
      {"region name too long",
       {{"regionGps", {{"kind", "regionGps"}, {"entries", {{{"name", std::string(51, 'x')}}}}}}},
       "region 0: \"name\" is 51 bytes"},
      {"bad point",
       {{"gpsData", {{"kind", "gps"}, {"points", {{{"coordinate1", 1}, {"type", 300}}}}}}},
       "point 0: \"type\""},
      {"missing points file",
       {{"gpsData", {{"kind", "gps"}, {"pointsFile", "nowhere.json"}}}},
       "no such file"},
      {"voice item without id",
       {{"voiceBank", {{"kind", "voiceBank"}, {"items", {{{"hex", "00"}}}}}}},
       "voice item 0"},
      {"point list record too small",
       {{"pointList", {{"kind", "pointList"}, {"recordSize", 12}, {"points", json::array()}}}},
       "at least 20"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(packAndLoad(json{{"sections", c.section}}, dir, &error));
    // The reason is searched for as a part of the message, so the wording around it may change. If
    // a bad description were accepted, error would stay empty and this would fail as well.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Three points of 9 bytes make 27, which is three blocks and 3 bytes over, so the entry cannot be
// enciphered as whole blocks.
TEST(Manifest, EncipheredRegionEntriesMustBeWholeBlocks) {
  TempDir dir;
  const json m = {{"enciphered", true},
                  {"sections",
                   {{"regionGps2",
                     {{"kind", "regionGps"},
                      {"entries", {{{"name", "北京"}, {"points", pointsJson(3, 1000)}}}}}}}}};
  std::string error;
  EXPECT_FALSE(packAndLoad(m, dir, &error));
  EXPECT_NE(error.find("8-byte blocks"), std::string::npos) << error;
  // The same entry is fine in a plain package.
  json plain = m;
  // Changing this one key in a copy shows that the refusal comes from enciphering and not from the
  // region itself.
  plain["enciphered"] = false;
  EXPECT_TRUE(packAndLoad(plain, dir, &error)) << error;
}

}  // namespace
