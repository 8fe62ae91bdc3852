// The build packs the demo package from samples/demo/manifest.json into the
// build tree (scripts/build copies it to samples/demo.kpx); the package holds
// what the demo and a newcomer rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "package/package.h"
#include "package/trailer.h"

namespace {

namespace fs = std::filesystem;

TEST(DemoSample, TheBuildPacksTheSamplePackage) {
#if defined(TARNLO_DEMO_KPX_BUILT)
  const fs::path built = TARNLO_DEMO_KPX_BUILT;
#else
  GTEST_SKIP() << "this build does not pack the demo package";
  const fs::path built;
#endif
  ASSERT_TRUE(fs::is_regular_file(built)) << built;

  const PackagePtr p = ZEF_Package_load(built);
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
