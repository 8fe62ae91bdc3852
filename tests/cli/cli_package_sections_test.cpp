// tarnlo-cli pack with structured sections and inspect --json of what the
// loader reads, run as child processes on packages built at test time.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "package/builder/kpx_writer.h"
#include "package/builder/trailer_writer.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using Folder = testsupport::TempDir;
using CliResult = testsupport::ChildRun;

// Puts the program in front of its arguments. args is taken by value, so callers can pass a braced
// list, and the insert and the move touch only this copy.
CliResult cli(const Folder& dir, std::vector<std::string> args) {
  args.insert(args.begin(), TARNLO_CLI_PATH);
  return testsupport::runChild(dir.path(), std::move(args));
}

// For packages that inspect must accept: another exit code is recorded as a failure without
// stopping. The third parse argument turns exceptions off, so text that is not JSON gives a
// discarded value; callers assert is_object() before they read keys.
json inspectJson(const Folder& dir, const fs::path& package) {
  const CliResult r = cli(dir, {"inspect", package.string(), "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return json::parse(r.out, nullptr, false);
}

// The stamps are given in three forms that mean the same moment: the date 2021-06-15, the number
// 1623715200, and in radarMute the raw bytes 80 ed c7 60, which read little-endian are 0x60c7ed80
// = 1623715200. Points may be arrays or objects, and one region has none.
const char* kManifest = R"({
  "enciphered": true,
  "sections": {
    "radarMute": {"hex": "80 ed c7 60 00 00 00 00"},
    "program": {"kind": "programDirectory", "entrySize": 756, "entries": [
      {"model": "RQ17", "platform": 1, "displayKind": 2, "eraseFlag": 1, "trackSize": 512,
       "toolBundleUrl": "http://127.0.0.1/Sevrin.zip", "image": {"hex": "01 02 03 04"}}]},
    "regionGps": {"kind": "regionGps", "stamp": "2021-06-15", "entries": [
      {"name": "北京", "points": [[11640000, 3990000, 1, 60, 90], [11640010, 3990010, 2, 50, 511]]},
      {"name": "台湾", "points": []}]},
    "regionGps2": {"kind": "regionGps", "stamp": 1623715200, "recordSize": 12, "entries": [
      {"name": "上海", "points": [[12147000, 3123000], [12147100, 3123100]]}]},
    "countryGps2": {"kind": "countryGps", "stamp": "2021-06-15", "entries": [
      {"name": "日本", "displayName": "日本 Japan", "code": 81, "points": [[13969000, 3569000]]}]},
    "soundList": {"kind": "soundList", "items": [
      {"name": "标准", "displayName": "Standard", "kind": 1, "data": {"fill": 7, "size": 4096}},
      {"displayName": "Quiet", "kind": 0, "data": {"hex": "00"}}]},
    "pointList": {"kind": "pointList", "stamp": "2021-06-15", "recordSize": 20, "points": [
      {"coordinate1": 1, "coordinate2": 2}, {"coordinate1": 3, "coordinate2": 4}, [5, 6]]}
  }
})";

TEST(CliPackageSections, PackThenInspectShowsWhatTheLoaderRead) {
  Folder dir;
  const fs::path manifest = dir.put("manifest.json", kManifest);
  const fs::path package = dir.path() / "sections.kpx";
  const CliResult packed = cli(dir, {"pack", manifest.string(), "-o", package.string()});
  ASSERT_EQ(packed.exitCode, 0) << packed.err;

  const json r = inspectJson(dir, package);
  ASSERT_TRUE(r.is_object());
  const json& sections = r["sections"];
  ASSERT_EQ(sections.size(), 26u);
  EXPECT_EQ(sections[2]["name"], "radarMute");
  EXPECT_EQ(sections[2]["stamp"], "2021-06-15 00:00:00");
  EXPECT_EQ(sections[2]["loaded"], true);
  EXPECT_EQ(sections[2]["scrambled"], false);
  EXPECT_TRUE(sections[0]["stamp"].is_null());  // boot: absent
  EXPECT_EQ(sections[0]["loaded"], false);

  ASSERT_EQ(r["programs"].size(), 1u);
  const json& p = r["programs"][0];
  EXPECT_EQ(p["model"], "RQ17");
  EXPECT_EQ(p["platform"], 1);
  EXPECT_EQ(p["imageSize"], 4);
  EXPECT_EQ(p["imageRead"], true);
  // The manifest entry says nothing of gpsFormat2, voiceBank, noVoice, radarMute or serverSize, so
  // these expectations fix what a program gets when they are left out. eraseFlag is written as 1
  // and reported as a boolean.
  EXPECT_EQ(p["gpsFormat2"], true);
  EXPECT_EQ(p["voiceBank"], true);
  EXPECT_EQ(p["displayKind"], 2);
  EXPECT_EQ(p["noVoice"], false);
  EXPECT_EQ(p["radarMute"], true);
  EXPECT_EQ(p["eraseFlag"], true);
  EXPECT_EQ(p["serverSize"], 0);
  EXPECT_EQ(p["trackSize"], 512);
  EXPECT_EQ(p["toolBundleUrl"], "http://127.0.0.1/Sevrin.zip");

  EXPECT_EQ(r["regionGps"]["stamp"], "2021-06-15 00:00:00");
  ASSERT_EQ(r["regionGps"]["entries"].size(), 2u);
  // Whole objects are compared, so an extra or missing key fails too. The parentheses keep the
  // commas inside the braces from splitting the macro's arguments. records counts an entry's
  // points, and a region without points is kept with 0.
  EXPECT_EQ(r["regionGps"]["entries"][0], (json{{"name", "北京"}, {"records", 2}}));
  EXPECT_EQ(r["regionGps"]["entries"][1], (json{{"name", "台湾"}, {"records", 0}}));
  EXPECT_EQ(r["regionGps2"]["recordSize"], 12);
  EXPECT_EQ(r["regionGps2"]["entries"][0]["name"], "上海");
  // The manifest gives no recordSize for countryGps2; 12 is what it gets by default.
  EXPECT_EQ(r["countryGps2"]["recordSize"], 12);
  EXPECT_EQ(r["countryGps2"]["entries"][0],
            (json{{"name", "日本"}, {"displayName", "日本 Japan"}, {"code", 81}, {"records", 1}}));
  // countryGps is not in the manifest, yet it is reported, with a null stamp and no entries.
  EXPECT_TRUE(r["countryGps"]["stamp"].is_null());
  EXPECT_TRUE(r["countryGps"]["entries"].empty());
  ASSERT_EQ(r["sounds"].size(), 2u);
  EXPECT_EQ(r["sounds"][0],
            (json{{"name", "标准"}, {"displayName", "Standard"}, {"kind", 1}, {"size", 4096}}));
  EXPECT_EQ(r["pointList"],
            (json{{"stamp", "2021-06-15 00:00:00"}, {"recordSize", 20}, {"count", 3}}));

  const CliResult text = cli(dir, {"inspect", package.string()});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("北京 2, 台湾 0"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("RQ17  platform 1"), std::string::npos) << text.out;
}

// The first three locators name the same eight bytes, so the outcome depends on how each section
// reads them. A section that does not parse is marked as not loaded and inspect still exits 0, as
// inspectJson checks; a range past the end of the file gives exit 2.
TEST(CliPackageSections, ASectionPastTheEndFailsTheLoadAndOneThatDoesNotParseIsNotLoaded) {
  Folder dir;
  TrailerContent t;
  t.locators[2 - 1] = {0, 8};   // program: 8 bytes that are no directory
  t.locators[3 - 1] = {0, 8};   // radarMute: fine
  t.locators[19 - 1] = {0, 8};  // soundList: 8 bytes, not the list marker
  // No byte here is zero, so building the string from a literal keeps all eight.
  std::string bytes = "\x80\xed\xc7\x60\x01\x02\x03\x04";
  const auto trailer = ZEF_Builder_writeTrailer(t);
  bytes.append(trailer.begin(), trailer.end());
  const json r = inspectJson(dir, dir.put("hostile.kpx", bytes));
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["sections"][1]["loaded"], false);
  EXPECT_EQ(r["sections"][2]["loaded"], true);
  // The unmarked sound list is one item of kind 3 named "全部" (stored GBK).
  ASSERT_EQ(r["sounds"].size(), 1u);
  EXPECT_EQ(r["sounds"][0]["displayName"], "全部");
  EXPECT_EQ(r["sounds"][0]["kind"], 3);
  EXPECT_EQ(r["sounds"][0]["size"], 8);
  const CliResult text = cli(dir, {"inspect", (dir.path() / "hostile.kpx").string()});
  EXPECT_NE(text.out.find("NOT LOADED"), std::string::npos) << text.out;

  // The same with a voice locator past the end of the file: no package at all.
  t.locators[4 - 1] = {4, 100000};
  // bytes already ends with the first trailer, so only its eight body bytes are taken before the
  // new one is added. With the 520-byte trailer the file has 528 bytes, and voice would end at 4 +
  // 100000 - 1 = 100003.
  std::string past = bytes.substr(0, 8);
  const auto trailer2 = ZEF_Builder_writeTrailer(t);
  past.append(trailer2.begin(), trailer2.end());
  const auto file = dir.put("past.kpx", past);
  // Run through cli, because inspectJson would count exit 2 as a failure. The locators are still
  // reported under sections, but sounds needs a loaded package and is left out.
  const CliResult failed = cli(dir, {"inspect", file.string(), "--json"});
  EXPECT_EQ(failed.exitCode, 2);
  const json f = json::parse(failed.out, nullptr, false);
  ASSERT_TRUE(f.is_object());
  EXPECT_EQ(f["sections"][3]["outOfRange"], true);
  EXPECT_FALSE(f.contains("sounds"));
  EXPECT_NE(failed.err.find("locator 4 (voice): its bytes 4..100003 reach past the end of the "
                            "file (528 bytes)"),
            std::string::npos)
      << failed.err;
}

// A misspelled key is an error and is not skipped: the message gives the entry, counted from 0,
// and the key, and no package is left behind.
TEST(CliPackageSections, PackReportsABadStructuredSection) {
  Folder dir;
  const fs::path manifest =
      dir.put("bad.json",
              R"({"sections": {"regionGps": {"kind": "regionGps", "entries": [{"nam": "x"}]}}})");
  const CliResult r =
      cli(dir, {"pack", manifest.string(), "-o", (dir.path() / "out.kpx").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("region 0: unknown key \"nam\""), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.path() / "out.kpx"));
}

}  // namespace
