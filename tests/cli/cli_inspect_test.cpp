// Runs the built tarnlo-cli as a child process: exit codes, standard output
// and standard error as a script would see them.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "package/builder/kpx_writer.h"
#include "package/builder/trailer_writer.h"
#include "package/section_table.h"
#include "package/trailer.h"
#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"
#include "zef_common/path_text.h"
#include "zef_common/stream.h"

namespace {

using zef::package::Section;

namespace fs = std::filesystem;

using testsupport::TempDir;
using CliRun = testsupport::ChildRun;

// Runs tarnlo-cli with `args`, no shell in between.
using testsupport::cli::runCli;

// An enciphered package with four sections of different sizes, so that a mixed-up offset or size
// shows in the report. The trailer and format versions are left at KpxContent's defaults, which
// the JSON test expects to read back as 3 and 5.
KpxContent demoContent() {
  KpxContent c;
  c.enciphered = true;
  c.client = ZEF_Builder_clientBlock("TOLV");
  c.sections[Section::boot] = std::vector<std::uint8_t>(1024, 0xB0);
  c.sections[Section::radarMute] = std::vector<std::uint8_t>(64, 0x33);
  c.sections[Section::voice] = std::vector<std::uint8_t>(100, 0x44);
  c.sections[Section::voiceAlt] = std::vector<std::uint8_t>(8, 0x77);
  return c;
}

// Empty bytes mean the builder failed, and its error text becomes the test's message. The check
// does not stop the caller, which goes on with the empty bytes in a test already marked as failed.
std::vector<std::uint8_t> build(const KpxContent& c) {
  std::string error;
  auto bytes = ZEF_Builder_buildKpx(c, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

TEST(CliInspect, JsonReportOfABuiltPackage) {
  TempDir dir;
  const auto pkg = dir.put("demo.kpx", build(demoContent()));
  const CliRun r = runCli(dir, {"inspect", pkg.string(), "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  const auto& t = j.at("trailer");
  for (const char* key : {"version", "formatVersion", "enciphered", "brand", "client"})
    EXPECT_TRUE(t.contains(key)) << key;
  EXPECT_EQ(t["version"], 3);
  EXPECT_EQ(t["formatVersion"], 5);
  EXPECT_EQ(t["enciphered"], true);
  EXPECT_EQ(t["brand"], "TOLV");
  // The client block is reported whole as hex: 54 4f 4c 56 is "TOLV", and the 252 zero bytes after
  // it make 256 bytes, or 512 digits.
  EXPECT_EQ(t["client"], "544f4c56" + std::string(2 * 252, '0'));

  const auto& s = j.at("sections");
  ASSERT_EQ(s.size(), 26u);
  // The report must list the sections in the order of kSections, since entry i is compared with
  // row i. Sections the package leaves out are listed too, which is why there are 26 entries for
  // four filled ones.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto& info = zef::package::kSections[i];
    SCOPED_TRACE(info.name);
    for (const char* key : {"name", "offset", "size", "enciphered", "enabled", "outOfRange"})
      EXPECT_TRUE(s[i].contains(key)) << key;
    EXPECT_EQ(s[i]["name"], info.name);
    // Holds because the package as a whole is enciphered; in a plain package the flag is expected
    // to be false, as the older-trailer test checks.
    EXPECT_EQ(s[i]["enciphered"], info.tea);
    EXPECT_EQ(s[i]["outOfRange"], false);
    EXPECT_EQ(s[i]["enabled"], true);
  }
  EXPECT_EQ(s[0]["offset"], 0);
  EXPECT_EQ(s[0]["size"], 1024);
  // Sections are laid end to end, and an absent one takes no room: program, entry 1, is not in the
  // package, so radarMute starts right after boot's 1024 bytes and voice 64 bytes later, at 1088.
  EXPECT_EQ(s[2]["offset"], 1024);
  EXPECT_EQ(s[3]["offset"], 1024 + 64);
  EXPECT_EQ(s[6]["size"], 8);

  // The text form says the same things in lines.
  const CliRun text = runCli(dir, {"inspect", pkg.string()});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("version 3"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("TOLV"), std::string::npos);
  EXPECT_NE(text.out.find("radarMute"), std::string::npos);
}

// A name in any language reaches the file whole: the arguments are UTF-8 text, which Windows
// takes to its UTF-16 names (a std::string read as a path there is the ANSI code page).
TEST(CliInspect, APackageNamedInChineseIsRead) {
  TempDir dir;
  const testsupport::TextPath package =
      dir.path() / ZEF_Path_fromUtf8("\xE6\xB5\x8B\xE8\xAF\x95.kpx");  // 测试.kpx
  testsupport::writeBytes(package, build(demoContent()));
  // The same UTF-8 text is passed as the argument and looked for in the output, so a name changed
  // on the way in or on the way out fails the test.
  const std::string name = package;
  const CliRun r = runCli(dir, {"inspect", name});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("package   " + name + "\n"), std::string::npos) << r.out;
}

// No format version is set here, and the report is expected to give 3 beside trailer version 2,
// where demoContent's package gives 5. The run also puts --json before the file name, so both
// argument orders are covered.
TEST(CliInspect, OlderTrailerAndFormatVersion) {
  TempDir dir;
  KpxContent c;
  c.trailerVersion = 2;
  c.client = ZEF_Builder_clientBlock("AB");
  c.sections[Section::gpsData] = std::vector<std::uint8_t>(12, 5);
  const auto pkg = dir.put("old.kpx", build(c));
  const CliRun r = runCli(dir, {"inspect", "--json", pkg.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["trailer"]["version"], 2);
  EXPECT_EQ(j["trailer"]["formatVersion"], 3);
  EXPECT_EQ(j["trailer"]["enciphered"], false);
  EXPECT_EQ(j["trailer"]["brand"], "AB");
  EXPECT_EQ(j["sections"][4]["enciphered"], false);
  EXPECT_EQ(j["sections"][6]["enabled"], false);  // voiceAlt needs format version 5
}

// Locators that reach past the end of the file or into the trailer fail the
// load: the report still shows the trailer and every locator, marks each one
// at fault with its reason, and the exit code and the error line name the
// first.
TEST(CliInspect, LocatorsOutsideTheSectionsAreReportedAndFailTheLoad) {
  // The trailer is written directly, because these locators have to be wrong and buildKpx is given
  // section bytes, not offsets. Each locator is an offset and a size. With 100 bytes in front of
  // it, the trailer starts at byte 100 and fills the file up to 620.
  TempDir dir;
  TrailerContent t;
  t.client = ZEF_Builder_clientBlock("TOLV");
  t.locators[1] = {100, 50};                   // program: into the trailer of the 620-byte file
  t.locators[2] = {10, 50};                    // radarMute: fits
  t.locators[3] = {0xFFFFFFF0u, 0xFFFFFFFFu};  // voice: far beyond it
  t.locators[5] = {600, 21};                   // tarnloCopy: one byte past the end
  std::vector<std::uint8_t> file(100, 0);
  const auto stored = ZEF_Builder_writeTrailer(t);
  file.insert(file.end(), stored.begin(), stored.end());
  const auto pkg = dir.put("range.kpx", file);
  const CliRun r = runCli(dir, {"inspect", pkg.string(), "--json"});
  ASSERT_EQ(r.exitCode, 2) << r.err;
  // Messages count locators from 1 while the arrays count from 0, so locators[1] is "locator 2".
  // The range names its last byte, 100 + 50 - 1 = 149. The "2 more" are voice and tarnloCopy.
  EXPECT_EQ(r.err, "tarnlo-cli inspect: " + pkg.string() +
                       ": not a usable package: locator 2 (program): its bytes 100..149 reach "
                       "into the trailer (from byte 100) (and 2 more)\n");
  const auto j = nlohmann::json::parse(r.out);
  // Reaching into the trailer is still inside the file, so outOfRange stays false and the fault
  // text alone marks this locator.
  EXPECT_EQ(j["sections"][1]["outOfRange"], false);
  EXPECT_EQ(j["sections"][1]["fault"], "its bytes 100..149 reach into the trailer (from byte 100)");
  EXPECT_TRUE(j["sections"][2]["fault"].is_null());
  EXPECT_EQ(j["sections"][3]["outOfRange"], true);
  // Offset and size sum to more than 32 bits can hold: 4294967280 + 4294967295 - 1 = 8589934574.
  // The report has to add them in a wider type to print this end.
  EXPECT_EQ(j["sections"][3]["offset"], 0xFFFFFFF0u);
  EXPECT_EQ(j["sections"][3]["fault"],
            "its bytes 4294967280..8589934574 reach past the end of the file (620 bytes)");
  EXPECT_EQ(j["sections"][5]["outOfRange"], true);
  // loadError is the error line without its command and path prefix; the final - 1 drops the
  // newline.
  EXPECT_EQ(j["loadError"], r.err.substr(r.err.find("not a usable"),
                                         r.err.size() - r.err.find("not a usable") - 1));
  EXPECT_FALSE(j.contains("programs"));  // nothing was loaded
  const CliRun text = runCli(dir, {"inspect", pkg.string()});
  EXPECT_EQ(text.exitCode, 2);
  EXPECT_NE(text.out.find("PAST THE END"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("INTO THE TRAILER"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("load      FAILED: not a usable package: locator 2 (program)"),
            std::string::npos)
      << text.out;
}

// Sections that partly overlap load, with a warning for each pair.
TEST(CliInspect, PartlyOverlappingSectionsLoadWithAWarning) {
  TempDir dir;
  TrailerContent t;
  t.client = ZEF_Builder_clientBlock("TOLV");
  t.locators[2] = {0, 64};   // radarMute
  t.locators[3] = {32, 64};  // voice: its second half is radarMute's
  t.locators[8] = {0, 64};   // voiceB: radarMute's bytes again, not a warning of its own
  // 128 bytes put the trailer past every section here, the furthest ending at byte 96, so overlap
  // is the one thing to report.
  std::vector<std::uint8_t> file(128, 1);
  const auto stored = ZEF_Builder_writeTrailer(t);
  file.insert(file.end(), stored.begin(), stored.end());
  const auto pkg = dir.put("overlap.kpx", file);
  const CliRun r = runCli(dir, {"inspect", pkg.string(), "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_TRUE(j["loadError"].is_null());
  // The pairs are numbered from 1, and "to" is the first byte after the overlap: radarMute's 0..63
  // and voice's 32..95 share 32..63, given as 32 to 64. The text form below prints the last shared
  // byte instead.
  EXPECT_EQ(j["overlaps"],
            nlohmann::json::parse(R"([{"first": 3, "second": 4, "from": 32, "to": 64},
                                                     {"first": 4, "second": 9, "from": 32, "to": 64}])"));
  EXPECT_EQ(j["sections"][3]["loaded"], true);
  const CliRun text = runCli(dir, {"inspect", pkg.string()});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("warning   locator 3 (radarMute) and locator 4 (voice) partly overlap "
                          "(bytes 32..63)"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("warning   locator 4 (voice) and locator 9 (voiceB) partly overlap"),
            std::string::npos)
      << text.out;
}

// Four unusable inputs, a file of junk, an empty file, a missing one and a folder, must fail alike
// with and without --json: exit 2, no partial report on standard output and one error line naming
// the input.
TEST(CliInspect, NotAPackageOrMissingFileIsExitTwo) {
  TempDir dir;
  const auto junk = dir.put("junk.kpx", std::string(4000, 'x'));
  const auto empty = dir.put("empty.kpx", std::string());
  for (const std::filesystem::path& path :
       std::vector<std::filesystem::path>{junk, empty, dir / "missing.kpx", dir.path()}) {
    SCOPED_TRACE(path.string());
    for (bool json : {false, true}) {
      std::vector<std::string> args = {"inspect", path.string()};
      if (json) args.push_back("--json");
      const CliRun r = runCli(dir, args);
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_TRUE(r.out.empty()) << r.out;
      // The newline check below relies on this: for an empty string find gives npos, which equals
      // size() - 1 after wrapping, so it would pass without any error line.
      ASSERT_FALSE(r.err.empty());
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
      EXPECT_NE(r.err.find(path.filename().string()), std::string::npos) << r.err;
    }
  }
}

// Covers the three ways a manifest gives a section its bytes: from a file, as a repeated fill
// value with a size, and as hex text.
TEST(CliPack, BuildsWhatTheManifestSays) {
  TempDir dir;
  dir.put("boot.bin", std::string(300, 'B'));
  const auto manifest = dir.put("manifest.json", std::string(R"({
    "trailerVersion": 3, "formatVersion": 5, "enciphered": true, "client": "TOLV",
    "sections": {"boot": {"file": "boot.bin"}, "gpsData": {"fill": 7, "size": 64},
                 "voice": {"hex": "01 02 03"}}})"));
  const auto out = dir.path() / "out.kpx";
  const CliRun r = runCli(dir, {"pack", manifest.string(), "-o", out.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The result is read back with the library's trailer reader, not with inspect, so a fault in the
  // report cannot hide one in the packing. The sizes must be those of the input: 300, 3 and 64
  // bytes.
  ZEF_StreamPtr s(ZEF_Stream_openFile(out, ZEF_STREAM_READ));
  PackageTrailer t;
  ASSERT_EQ(ZEF_Package_readTrailer(s.get(), &t, nullptr), 1);
  EXPECT_EQ(t.locatorSize(Section::boot), 300u);
  EXPECT_EQ(t.locatorSize(Section::voice), 3u);
  EXPECT_EQ(t.locatorSize(Section::gpsData), 64u);
  EXPECT_TRUE(ZEF_Trailer_sectionEnciphered(&t, Section::gpsData));

  const auto bad =
      dir.put("bad.json", std::string(R"({"sections": {"nope": {"fill": 0, "size": 1}}})"));
  const CliRun failed =
      runCli(dir, {"pack", bad.string(), "-o", (dir.path() / "bad.kpx").string()});
  // A manifest with bad content gives exit 1 and leaves no output file, while a command line
  // without -o gives exit 2.
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.err.find("unknown section"), std::string::npos) << failed.err;
  EXPECT_FALSE(fs::exists(dir.path() / "bad.kpx"));
  EXPECT_EQ(runCli(dir, {"pack", manifest.string()}).exitCode, 2);
}

}  // namespace
