/*
 * Tests the way from a JSON manifest to a finished kpx file. The writer tests fill a KpxContent by
 * hand, build it, then read the trailer back with the package reader and compare each section with
 * what went in. The manifest tests stop one stage earlier, at the KpxContent that loading yields,
 * and do not write a package. Refusals are checked by a piece of the error text, so rewording a
 * message can fail a test here.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package/builder/kpx_writer.h"
#include "package/builder/manifest.h"
#include "package/cipher.h"
#include "package/section_table.h"
#include "package/trailer.h"
#include "support/temp_dir.h"
#include "zef_common/stream.h"

namespace {

using zef::package::Section;

using testsupport::readFile;
using testsupport::TempDir;

// The factor 13 is odd, so the values repeat only after 256 bytes and shifted data shows up. The
// seed keeps equal-sized sections apart: seed 1 gives 1, 14, 27, seed 2 gives 2, 15, 28.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 13);
  return v;
}

// A file that can't be opened and a trailer that isn't recognised both give false; only a reader
// result of 1 counts as found.
bool readTrailerFile(const std::filesystem::path& p, PackageTrailer* t) {
  ZEF_StreamPtr s(ZEF_Stream_openFile(p, ZEF_STREAM_READ));
  return s && ZEF_Package_readTrailer(s.get(), t, nullptr) == 1;
}

// Returns a copy, so a caller can decipher it in place and leave the file's bytes as they were.
// The trailer must come from the same file, since its offsets are used directly.
std::vector<std::uint8_t> sectionBytes(const std::vector<std::uint8_t>& file,
                                       const PackageTrailer& t, Section n) {
  const auto begin = file.begin() + t.locatorOffset(n);
  return {begin, begin + t.locatorSize(n)};
}

// The sizes matter. The two TEA sections, 4096 and 800 bytes, are whole 8-byte blocks, as
// enciphering demands; 333 and 17 are not, which is allowed because those sections stay plain. A
// new TEA section here needs a size divisible by 8.
KpxContent sample(bool enciphered) {
  KpxContent c;
  c.enciphered = enciphered;
  c.client = ZEF_Builder_clientBlock("TOLV");
  c.sections[Section::boot] = pattern(1024, 1);       // boot
  c.sections[Section::radarMute] = pattern(4096, 2);  // radarMute, TEA
  c.sections[Section::voice] = pattern(333, 3);       // voice
  c.sections[Section::gpsData] = pattern(800, 4);     // gpsData, TEA
  c.sections[Section::display4] = pattern(17, 5);     // display4
  return c;
}

TEST(KpxWriter, LaysOutSectionsAndEnciphersOnlyTheTeaOnes) {
  for (bool enciphered : {false, true}) {
    SCOPED_TRACE(enciphered);
    const KpxContent c = sample(enciphered);
    TempDir dir;
    const auto path = dir.path() / "p.kpx";
    std::string error;
    ASSERT_TRUE(ZEF_Builder_writeKpxFile(c, path, &error)) << error;
    const auto file = readFile(path);
    PackageTrailer t;
    ASSERT_TRUE(readTrailerFile(path, &t));
    EXPECT_EQ(t.versionFound, 3);
    EXPECT_EQ(t.formatVersion(), 5u);
    EXPECT_EQ(ZEF_Trailer_isEnciphered(&t), enciphered);
    // The sum leaves no room for padding: even after the sections of 333 and 17 bytes, what
    // follows starts on the very next byte.
    EXPECT_EQ(file.size(), 1024u + 4096 + 333 + 800 + 17 + PackageTrailer::kSize);

    // The order in which c.sections is walked is also the order in the file, so a running sum of
    // the sizes predicts each offset.
    std::uint32_t expectOffset = 0;
    for (const auto& [n, plain] : c.sections) {
      SCOPED_TRACE(ZEF_Section_info(n).name);
      EXPECT_EQ(t.locatorOffset(n), expectOffset);
      EXPECT_EQ(t.locatorSize(n), plain.size());
      expectOffset += static_cast<std::uint32_t>(plain.size());
      auto stored = sectionBytes(file, t, n);
      const bool tea = ZEF_Trailer_sectionEnciphered(&t, n);
      // Both conditions are needed: the package must be enciphered as a whole and the section must
      // be of a TEA kind.
      EXPECT_EQ(tea, enciphered && ZEF_Section_info(n).tea);
      if (tea) {
        EXPECT_NE(stored, plain);
        ZEF_Cipher_teaDecipher(stored);
      }
      EXPECT_EQ(stored, plain);
    }
    // A section that was not given has offset 0 too, not the running offset at its place in the
    // order.
    EXPECT_EQ(t.locatorSize(Section::program), 0u);
    EXPECT_EQ(t.locatorOffset(Section::program), 0u);
  }
}

TEST(KpxWriter, OlderTrailerVersions) {
  for (int version : {1, 2}) {
    KpxContent c;
    c.trailerVersion = version;
    // 32768 bytes is the largest boot section that gets through; the refusal test uses one byte
    // more.
    c.sections[Section::boot] = pattern(32768, 1);
    c.sections[Section::gpsData] = pattern(999, 2);
    std::string error;
    const auto file = ZEF_Builder_buildKpx(c, &error);
    ASSERT_FALSE(file.empty()) << error;
    // The trailer's size depends on its version, so it comes from the layout table and not from
    // PackageTrailer::kSize.
    EXPECT_EQ(file.size(), 32768u + 999 + ZEF_Trailer_layout(version)->size);
    TempDir dir;
    const auto path = dir.put("old.kpx", std::string(file.begin(), file.end()));
    PackageTrailer t;
    ASSERT_TRUE(readTrailerFile(path, &t));
    EXPECT_EQ(t.versionFound, version);
    EXPECT_EQ(sectionBytes(file, t, Section::gpsData), c.sections[Section::gpsData]);
  }
}

TEST(KpxWriter, RefusesWhatNoReaderWouldAccept) {
  struct Case {
    const char* what;
    KpxContent content;
    const char* errorHas;
  };
  // Takes the section as a plain int so that a number such as 27, which has no locator, can be
  // tried as well.
  auto with = [](int version, bool enc, int n, std::size_t size) {
    KpxContent c;
    c.trailerVersion = version;
    c.enciphered = enc;
    c.sections[static_cast<Section>(n)] = std::vector<std::uint8_t>(size, 1);
    return c;
  };
  // The sizes sit just past a limit: 32769 is 32 KiB plus one byte, 819201 is 800 KiB plus one,
  // and 801 is a hundred 8-byte blocks plus one.
  const Case cases[] = {
      {"bad version", with(4, false, 1, 8), "trailer version"},
      {"boot too big", with(3, false, 1, 32769), "boot"},
      {"v1 radar mute too big", with(1, false, 3, 819201), "radarMute"},
      {"v2 section 6", with(2, false, 6, 8), "no locator"},
      {"index 27", with(3, false, 27, 8), "no locator"},
      {"v2 enciphered", with(2, true, 1, 8), "version 3"},
      {"TEA section of partial blocks", with(3, true, 5, 801), "8-byte blocks"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Declared inside the loop so that a message left by an earlier case can't satisfy a later
    // one.
    std::string error;
    EXPECT_TRUE(ZEF_Builder_buildKpx(k.content, &error).empty());
    EXPECT_NE(error.find(k.errorHas), std::string::npos) << error;
  }
  // The same partial-block section is fine when nothing is enciphered.
  std::string error;
  EXPECT_FALSE(ZEF_Builder_buildKpx(with(3, false, 5, 801), &error).empty()) << error;
}

TEST(KpxWriter, FailedWriteKeepsTheExistingFile) {
  TempDir dir;
  const auto path = dir.put("keep.kpx", "old contents");
  KpxContent bad;
  // 40000 bytes is over the boot limit, so the write is refused because of its content while the
  // path itself is fine. The second attempt below is the reverse: good content, but a folder that
  // doesn't exist and must not be created.
  bad.sections[Section::boot] = std::vector<std::uint8_t>(40000, 0);
  std::string error;
  EXPECT_FALSE(ZEF_Builder_writeKpxFile(bad, path, &error));
  EXPECT_EQ(readFile(path), std::vector<std::uint8_t>(
                                {'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));
  EXPECT_FALSE(
      ZEF_Builder_writeKpxFile(sample(false), dir.path() / "no-such-dir" / "x.kpx", &error));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no-such-dir"));
}

TEST(Manifest, BuildsAllPlainKinds) {
  TempDir dir;
  dir.put("parts/boot.bin", "BOOTCODE");
  dir.put("outside.bin", "up one level");
  // File paths are taken from the manifest's own folder, m, which is why they begin with "..". In
  // the raw string, \n reaches the JSON parser as an escape, so the hex text holds a real line
  // break and shows that white space is skipped. Format version 4 differs from the default of 5,
  // so the check proves it was read.
  const auto manifest = dir.put("m/manifest.json", R"({
    "trailerVersion": 3, "formatVersion": 4, "enciphered": true,
    "client": {"hex": "54 4f 4c 56 01"},
    "sections": {
      "boot": {"file": "../parts/boot.bin"},
      "program": {"kind": "file", "file": "../outside.bin"},
      "radarMute": {"fill": 255, "size": 1024},
      "voice": {"hex": "00 01 02\n ff"}
    }})");
  const auto loaded = ZEF_Manifest_load(manifest);
  ASSERT_TRUE(loaded) << loaded.error();
  const KpxContent& c = *loaded;
  EXPECT_EQ(c.trailerVersion, 3);
  EXPECT_EQ(c.formatVersion, 4u);
  EXPECT_TRUE(c.enciphered);
  EXPECT_EQ(c.client[0], 'T');
  EXPECT_EQ(c.client[4], 1);
  // The hex gives five bytes; the rest of the client block is zero.
  EXPECT_EQ(c.client[5], 0);
  EXPECT_EQ(c.sections.at(Section::boot),
            std::vector<std::uint8_t>({'B', 'O', 'O', 'T', 'C', 'O', 'D', 'E'}));
  EXPECT_EQ(c.sections.at(Section::program).size(), 12u);
  EXPECT_EQ(c.sections.at(Section::radarMute), std::vector<std::uint8_t>(1024, 0xFF));
  EXPECT_EQ(c.sections.at(Section::voice), std::vector<std::uint8_t>({0, 1, 2, 0xFF}));
}

TEST(Manifest, DefaultsAndTextClient) {
  nlohmann::json m = {{"client", "ACME"}};
  auto c = ZEF_Manifest_read(m, ".");
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->trailerVersion, 3);
  EXPECT_EQ(c->formatVersion, 5u);
  EXPECT_FALSE(c->enciphered);
  EXPECT_EQ(c->client, ZEF_Builder_clientBlock("ACME"));
  EXPECT_TRUE(c->sections.empty());
  // Numbers written in code are signed in the JSON value; non-negative ones count.
  m["sections"] = {{"voice", {{"fill", 7}, {"size", 16}}}};
  auto filled = ZEF_Manifest_read(m, ".");
  ASSERT_TRUE(filled) << filled.error();
  EXPECT_EQ(filled->sections.at(Section::voice), std::vector<std::uint8_t>(16, 7));
  // Cut to a byte, -1 would pass for a fill of 255; it has to be refused instead.
  m["sections"] = {{"voice", {{"fill", -1}, {"size", 16}}}};
  EXPECT_FALSE(ZEF_Manifest_read(m, ".").has_value());
}

TEST(Manifest, ClearErrors) {
  struct Case {
    const char* text;
    const char* errorHas;
  };
  // Several values are the first ones out of range: 4294967296 is one more than 32 bits hold, and
  // 256 one more than a byte. The misspelled "enciphred" must be an error, since skipping it would
  // quietly build a plain package.
  const Case cases[] = {
      {"[1, 2]", "JSON object"},
      {"{\"sections\": ", "not valid JSON"},
      {R"({"enciphred": true})", "unknown key"},
      {R"({"trailerVersion": 4})", "trailerVersion"},
      {R"({"trailerVersion": -1})", "trailerVersion"},
      {R"({"formatVersion": 4294967296})", "formatVersion"},
      {R"({"enciphered": 1})", "enciphered"},
      {R"({"client": {"hex": "zz"}})", "client"},
      {R"({"client": 7})", "client"},
      {R"({"sections": {"radar-mute": {"fill": 0, "size": 4}}})", "unknown section"},
      {R"({"sections": {"boot": {"hex": "0"}}})", "boot"},
      {R"({"sections": {"boot": {"hex": "00", "fill": 1, "size": 1}}})", "one of"},
      {R"({"sections": {"boot": {}}})", "no \"file\""},
      {R"({"sections": {"boot": {"kind": "noSuchKind"}}})", "unknown \"kind\""},
      {R"({"sections": {"voice": {"fill": 256, "size": 4}}})", "fill"},
      {R"({"sections": {"voice": {"fill": 0, "size": 1099511627776}}})", "size"},
      // Sections are taken in name order: "program" uses up the room "voice" needed,
      // so nothing of 2 GB is ever allocated.
      {R"({"sections": {"voice": {"fill": 0, "size": 2147483000}, "program": {"fill": 0, "size": 2000}}})",
       "fits a package"},
      {R"({"sections": {"voice": {"file": "missing.bin"}}})", "no such file"},
      {R"({"sections": {"voice": {"file": ""}}})", "file"},
      {R"({"sections": {"voice": 5}})", "object"},
  };
  TempDir dir;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    // Each case overwrites the same file, so it must be loaded before the next one is put.
    const auto path = dir.put("bad.json", k.text);
    const auto c = ZEF_Manifest_load(path);
    EXPECT_FALSE(c.has_value());
    EXPECT_NE(c.error().find(k.errorHas), std::string::npos) << c.error();
  }
  const auto absent = ZEF_Manifest_load(dir.path() / "absent.json");
  EXPECT_FALSE(absent.has_value());
  EXPECT_FALSE(absent.error().empty());
}

TEST(Manifest, ClientTooLong) {
  // The client block holds 256 bytes and needs no terminator: 256 characters fit, 257 are refused,
  // and the message names the limit.
  nlohmann::json m = {{"client", std::string(257, 'x')}};
  const auto tooLong = ZEF_Manifest_read(m, ".");
  EXPECT_FALSE(tooLong.has_value());
  EXPECT_NE(tooLong.error().find("256"), std::string::npos) << tooLong.error();
  m = {{"client", std::string(256, 'x')}};
  const auto fits = ZEF_Manifest_read(m, ".");
  EXPECT_TRUE(fits) << fits.error();
}

}  // namespace
