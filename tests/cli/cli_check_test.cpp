// tarnlo-cli check run as a child process on packages built by the builder
// and device records written by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "package/check_fixture.h"
#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace check_test;
using Json = nlohmann::json;

using testsupport::TempDir;
using CliRun = testsupport::ChildRun;

using testsupport::cli::runCli;

// A HID package of platform 1 with one profile "RQ20", boot, voice bank,
// gps data in format 2, region data of format 2 and countries.
class CliCheck : public testing::Test {
 protected:
  // The package's bytes, with this client text.
  static Bytes packageBytes(const char* client) {
    // Everything but the client text is fixed, so two packages from here differ only in brand. The
    // sizes set below come back as exact numbers in the report tests, so a change here has to be
    // carried over there.
    PackageSpec recipe;
    recipe.client(client);
    ProgramEntrySpec& e = recipe.profile("RQ20", ZEF_Platform::hidUpper);
    // These two sizes shape the expected layout: 0x21000 + 0x1000 puts the voice area at 0x22000,
    // and 0x20000 is the reported track size.
    setWord(e, Entry::kServerSizeAt, 0x1000);
    setWord(e, Entry::kTrackSizeAt, 0x20000);
    recipe.section(Section::boot, filler(256, 1));
    recipe.section(Section::voiceBank, voiceBank({1, 2, 3}));
    recipe.section(Section::radarMute, filler(40, 3));
    recipe.section(Section::gpsData2, gpsSection(pointsOfTypes({1, 2, 3}), true));
    // Region 0 has two points and region 5 has one, so at 9 bytes a point the report shows 18 and
    // 9. The other regions stay empty, which the region 7 case relies on.
    recipe.section(Section::regionGps2,
                   regionSection({{0, pointsOfTypes({1, 2})}, {5, pointsOfTypes({3})}}, true));
    // France must stay the only country, since an expected error text lists the package's
    // countries in full.
    recipe.section(Section::countryGps2, countrySection({{"France", pointsOfTypes({7})}}, true));
    return recipe.bytes();
  }
  // Runs before each test on a fresh fixture, so a test may replace package or info without
  // touching the others.
  void SetUp() override {
    package = dir.put("hid.kpx", packageBytes("TOLV"));
    info = writeInfo(device("RQ20", ZEF_Platform::hidUpper));
  }
  // Only returns the path; a test must assign it to info before checkJson sees the new device.
  std::string writeInfo(const Info& i, const std::string& name = "info.bin") {
    return dir.put(name, i.bytes);
  }
  // The report; its exit code says whether it is writable.
  Json checkJson(std::vector<std::string> more) {
    // package and info are read at call time, so a test switches device or package by assigning
    // the member first.
    std::vector<std::string> args = {"check",         "--package", package,
                                     "--device-info", info,        "--json"};
    args.insert(args.end(), more.begin(), more.end());
    const CliRun r = runCli(dir, args);
    // With exceptions off, output that is not JSON gives a discarded value, and the failure can
    // then show the child's stderr instead of ending in a parse exception.
    Json j = Json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.err;
    if (!j.is_discarded()) {
      // Every report fetched through here is also held to two rules: exit code 0 goes with
      // writable and 1 without, and writable means result 0 with no refusals. A package of another
      // brand has result 0 but a refusal, so it must exit with 1.
      EXPECT_EQ(r.exitCode, j["writable"].get<bool>() ? 0 : 1) << r.err;
      EXPECT_EQ(j["writable"], j["result"] == 0 && j["refusals"].empty());
    }
    return j;
  }

  TempDir dir;
  std::string package;
  std::string info;
};

TEST_F(CliCheck, JsonReportOfAFittingPackage) {
  const Json j = checkJson({});
  // Stops here because a discarded value cannot be indexed by key.
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["result"], 0);
  EXPECT_EQ(j["profile"], "RQ20");
  EXPECT_EQ(j["eraseInfo"], false);
  for (const char* key : {"boot", "program", "voice", "radarMute", "gps", "tarnloCopy", "display",
                          "resetSettings", "clientBlock"}) {
    EXPECT_TRUE(j["flags"].contains(key)) << key;
  }
  EXPECT_EQ(j["flags"]["clientBlock"], false);
  for (const char* key :
       {"boot", "program", "voice", "radarMute", "tarnloCopy", "display", "gps"}) {
    // ASSERT rather than EXPECT: j is const, and the library's const operator[] needs the key to
    // exist.
    ASSERT_TRUE(j["data"].contains(key)) << key;
    EXPECT_TRUE(j["data"][key].contains("size")) << key;
    EXPECT_TRUE(j["data"][key].contains("scrambled")) << key;
  }
  EXPECT_EQ(j["data"]["boot"]["size"], 256);
  EXPECT_EQ(j["data"]["boot"]["scrambled"], true);
  // No region or country was chosen, so the stored gps data is used as it is.
  EXPECT_EQ(j["data"]["voice"]["rebuilt"], false);
  EXPECT_EQ(j["data"]["gps"]["rebuilt"], false);
  EXPECT_EQ(j["data"]["radarMute"]["size"], 40);

  // The HID layout of an upper-layout device: server data from 0x21000.
  const Json& l = j["layout"];
  for (const char* key :
       {"areaBase", "server", "voice", "tarnloCopy", "display", "track", "radarMute", "gps",
        "usedEnd", "mainSettings", "clientId", "settingsBlock"}) {
    EXPECT_TRUE(l.contains(key)) << key;
  }
  EXPECT_EQ(l["areaBase"], 0x21000);
  // Layout entries are pairs of start and size.
  EXPECT_EQ(l["server"], Json::array({0x21000, 0x1000}));
  EXPECT_EQ(l["voice"][0], 0x22000);
  EXPECT_EQ(l["track"][1], 0x20000);
  // The three settings areas lie below areaBase: 0x1E000 + 0x1000 ends where clientId starts, and
  // clientId ends at 0x20000, short of 0x21000.
  EXPECT_EQ(l["mainSettings"], Json::array({0x1E000, 0x1000}));
  EXPECT_EQ(l["clientId"], Json::array({0x1F000, 0x1000}));
  EXPECT_EQ(l["settingsBlock"], Json::array({0x19000, 0x1000}));
  // Stays 0 when the package fits; the too small device in the next test gets a real end address.
  EXPECT_EQ(j["neededEnd"], 0);
  // The room left for gps data is there for a fitting package too.
  EXPECT_EQ(j["gpsRoom"],
            l["capacity"].get<std::uint64_t>() -
                (l["radarMute"][0].get<std::uint64_t>() + l["radarMute"][1].get<std::uint64_t>()));
  ASSERT_TRUE(j.contains("regionSizes"));
  // One entry for each region, numbered 0 to 33. This is why 34 is refused as a region number
  // further down.
  ASSERT_EQ(j["regionSizes"].size(), 34u);
  EXPECT_EQ(j["regionSizes"][0], 18);  // two points of 9 bytes
  EXPECT_EQ(j["regionSizes"][5], 9);
  // A region without data keeps its place with size 0, so the index is the region number.
  EXPECT_EQ(j["regionSizes"][1], 0);
}

TEST_F(CliCheck, ResultBitsThatStopTheUpdateExitWith1) {
  // 0x40000 is too small even with no voice data: the track area would start at 0x22000 at the
  // earliest, and 0x22000 + 0x20000 = 0x42000.
  info = writeInfo(device("RQ20", ZEF_Platform::hidUpper, 0x40000), "small.bin");
  const Json small = checkJson({});
  EXPECT_EQ(small["result"], 1);
  EXPECT_GT(small["neededEnd"].get<std::uint32_t>(), 0x40000u);
  // Reported as 0, not as a negative or wrapped difference.
  EXPECT_EQ(small["gpsRoom"], 0);  // the track data alone passes the end

  // Same device name but another platform: the profile is not found, so result is 32 and the
  // fields that depend on a profile are null, false or absent.
  info = writeInfo(device("RQ20", ZEF_Platform::disk), "disk.bin");
  const Json disk = checkJson({});
  EXPECT_EQ(disk["result"], 32);
  EXPECT_TRUE(disk["profile"].is_null());
  EXPECT_EQ(disk["flags"]["program"], false);
  EXPECT_FALSE(disk.contains("regionSizes"));  // no profile, no format to estimate in

  // Another brand's package fits but is not written: update refuses it too.
  package = dir.put("other.kpx", packageBytes("ABCD"));
  // The HID device has to be put back, or the disk record from the step above would give 32 again
  // and hide the brand refusal.
  info = writeInfo(device("RQ20", ZEF_Platform::hidUpper));
  const Json foreign = checkJson({});
  EXPECT_EQ(foreign["result"], 0);
  EXPECT_EQ(foreign["writable"], false);
  EXPECT_NE(foreign["refusals"][0].get<std::string>().find("brand TOLV"), std::string::npos);
}

// The program is still written and the settings are still reset; only the other sections drop out.
TEST_F(CliCheck, OnlyGpsSetsTheFlagsAsTheUpdateJobDoes) {
  const Json j = checkJson({"--only-gps"});
  EXPECT_EQ(j["result"], 0);
  const Json& f = j["flags"];
  EXPECT_EQ(f["boot"], false);
  EXPECT_EQ(f["program"], true);
  EXPECT_EQ(f["voice"], false);
  EXPECT_EQ(f["radarMute"], false);
  EXPECT_EQ(f["gps"], true);
  EXPECT_EQ(f["tarnloCopy"], false);
  EXPECT_EQ(f["display"], false);
  EXPECT_EQ(f["resetSettings"], true);
  // A section that is not written reports size 0, although the package holds 256 bytes of boot
  // data.
  EXPECT_EQ(j["data"]["voice"]["size"], 0);
  EXPECT_EQ(j["data"]["boot"]["size"], 0);
}

TEST_F(CliCheck, ChoicesRebuildTheGpsData) {
  // Regions 0 and 5 together hold three points and region 5 alone one, so the second result must
  // be smaller.
  const Json regions = checkJson({"--regions", "0,5"});
  EXPECT_EQ(regions["result"], 0);
  EXPECT_EQ(regions["data"]["gps"]["rebuilt"], true);
  const Json one = checkJson({"--regions", "5"});
  EXPECT_LT(one["data"]["gps"]["size"].get<int>(), regions["data"]["gps"]["size"].get<int>());
  // 7 is a valid region number but has no data here. That is a report with result 4 and exit code
  // 1, unlike an unknown region, which is a usage error with exit code 2.
  const Json none = checkJson({"--regions", "7"});
  EXPECT_EQ(none["result"], 4);

  // One known name is enough: Nowhere is passed over because France is in the list.
  const Json country = checkJson({"--countries", "Nowhere,France"});
  EXPECT_EQ(country["result"], 0);
  EXPECT_EQ(country["data"]["gps"]["rebuilt"], true);

  // Names the package does not have: a list of only such names, or such a
  // sound, is an error that names what it has.
  const std::pair<std::vector<std::string>, std::string> faults[] = {
      {{"--countries", "Nowhere"}, "--countries names no country of the package (it has: France)"},
      {{"--sound", "Nobody"}, "--sound Nobody is no sound of the package (it has: "},
      {{"--regions", "atlantis"}, "'atlantis' is neither (regions: 0 beijing, 1 "},
  };
  // Run directly and not through checkJson, because these inputs give no report: stdout stays
  // empty and the message goes to stderr. Only its start is compared.
  for (const auto& [more, shown] : faults) {
    std::vector<std::string> args = {"check", "--package", package, "--device-info", info};
    args.insert(args.end(), more.begin(), more.end());
    const CliRun r = runCli(dir, args);
    EXPECT_EQ(r.exitCode, 2) << more[1];
    EXPECT_EQ(r.out, "") << more[1];
    EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
  }
  // Regions by name; the text report lists those with data by name.
  const Json byName = checkJson({"--regions", "BEIJING,5"});
  // Names match in either letter case: BEIJING is region 0, so the size equals that of "0,5".
  EXPECT_EQ(byName["data"]["gps"]["size"], regions["data"]["gps"]["size"]);
  const CliRun text = runCli(dir, {"check", "--package", package, "--device-info", info});
  EXPECT_NE(text.out.find("region     0 beijing"), std::string::npos) << text.out;
}

TEST_F(CliCheck, PlatformCodeAndEraseDefault) {
  // Platform code 2 takes a HID device without a boot requirement; the erase
  // default stands only while no profile overrides it.
  info = writeInfo(device("RQ20", ZEF_Platform::disk), "disk.bin");
  // The disk device finds no profile, so the default decides; the HID device finds RQ20, whose own
  // setting replaces it.
  EXPECT_EQ(checkJson({"--erase-default", "1"})["eraseInfo"], true);
  info = writeInfo(device("RQ20", ZEF_Platform::hidUpper), "hid.bin");
  EXPECT_EQ(checkJson({"--erase-default", "1"})["eraseInfo"], false);
  EXPECT_EQ(checkJson({"--platform-code", "3"})["result"], 0);  // no tool test here: open
}

TEST_F(CliCheck, TextReport) {
  // Without --json the same verdict comes as aligned text, and the spacing is part of what is
  // compared.
  const CliRun r = runCli(dir, {"check", "--package", package, "--device-info", info});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("result    0 (fits)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("profile   RQ20"), std::string::npos);
}

TEST_F(CliCheck, UnusableInputExitsWith2) {
  const std::string shortInfo = dir.put("short.bin", Bytes(230, 0));
  const std::string notPackage = dir.put("junk.kpx", Bytes(1000, 0x55));
  // One byte short of the 218-byte record accepted at the end of this test; both are all zeros, so
  // only the length differs.
  const std::string badApn = dir.put("apn.bin", Bytes(217, 0));
  // From the fourth line on, each command would be complete but for one fault, so the exit code
  // can be traced to that fault. In the last one, --sound is given without its value.
  const std::vector<std::vector<std::string>> cases = {
      {"check"},
      {"check", "--package", package},
      {"check", "--device-info", info},
      {"check", "--package", package, "--device-info", shortInfo},
      {"check", "--package", notPackage, "--device-info", info},
      {"check", "--package", (dir.path() / "missing.kpx").string(), "--device-info", info},
      {"check", "--package", package, "--device-info", info, "--apn", badApn},
      {"check", "--package", package, "--device-info", info, "--regions", "0,34"},
      {"check", "--package", package, "--device-info", info, "--regions", "x"},
      {"check", "--package", package, "--device-info", info, "--platform-code", "4"},
      {"check", "--package", package, "--device-info", info, "--erase-default", "2"},
      {"check", "--package", package, "--device-info", info, "--bogus"},
      {"check", "--package", package, "--device-info", info, "stray"},
      {"check", "--package", package, "--device-info", info, "--sound"},
  };
  for (const auto& args : cases) {
    // Exit code 2 also means a message on stderr and nothing on stdout, so a script never reads
    // half a report.
    const CliRun r = runCli(dir, args);
    EXPECT_EQ(r.exitCode, 2) << args.back();
    EXPECT_FALSE(r.err.empty()) << args.back();
    EXPECT_TRUE(r.out.empty()) << args.back();
  }
  // A valid APN record file is taken.
  const std::string apn = dir.put("good-apn.bin", Bytes(218, 0));
  EXPECT_EQ(
      runCli(dir, {"check", "--package", package, "--device-info", info, "--apn", apn}).exitCode,
      0);
}

}  // namespace
