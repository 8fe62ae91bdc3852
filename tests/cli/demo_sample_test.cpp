// The build packs samples/demo.kpx from samples/demo/manifest.json; the
// package holds what the demo and a newcomer rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "package/package.h"
#include "package/trailer.h"

namespace {

namespace fs = std::filesystem;

fs::path fromEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? fs::path(v) : fs::path();
}

std::vector<char> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DemoSample, TheBuildPacksTheSamplePackage) {
  const fs::path source = fromEnv("TARNLO_SOURCE_DIR");
  const fs::path binary = fromEnv("TARNLO_BINARY_DIR");
  ASSERT_FALSE(source.empty() || binary.empty()) << "run through ctest";
  const fs::path sample = source / "samples" / "demo.kpx";
  const fs::path built = binary / "tools" / "demo_sample" / "demo.kpx";
  ASSERT_TRUE(fs::is_regular_file(built)) << built;
  ASSERT_TRUE(fs::is_regular_file(sample)) << sample;
  EXPECT_EQ(bytesOf(sample), bytesOf(built));

  const PackagePtr p = ZEF_Package_load(sample);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->trailer.versionFound, 3);
  EXPECT_FALSE(p->boot.data.empty());
  ASSERT_EQ(p->program.entries.size(), 1u);
  const ProgramEntry& e = p->program.entries[0];
  EXPECT_EQ(e.platform(), 1u);
  EXPECT_TRUE(e.imageRead());
  EXPECT_FALSE(e.image.empty());
  EXPECT_FALSE(p->voice.data.empty() && p->voiceBank.data.empty());
  EXPECT_FALSE(p->radarMute.data.empty());
  EXPECT_FALSE(p->gpsData.data.empty());
  EXPECT_FALSE(p->gpsData2.data.empty());
  EXPECT_EQ(p->regionGps.entries.size(), 34u);
  EXPECT_EQ(p->regionGps2.entries.size(), 34u);
  EXPECT_GE(p->countryGps.entries.size() + p->countryGps2.entries.size(), 2u);
  EXPECT_EQ(p->soundList.items.size(), 2u);
}

}  // namespace
