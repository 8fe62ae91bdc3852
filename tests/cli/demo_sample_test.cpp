// The build packs the demo package from samples/demo/manifest.json and the
// disk device's from samples/demo-disk/manifest.json into the build tree
// (scripts/build copies them to samples/); the packages hold what the demos
// and a newcomer rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "machine/disk/jieli_bundle.h"
#include "package/package.h"
#include "package/roll.h"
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

// One profile of the disk platform, which any disk device matches, whose
// program is a firmware bundle of the four files the Jieli tool flashes.
TEST(DemoSample, TheBuildPacksTheDiskSamplePackage) {
#if defined(TARNLO_DEMO_DISK_KPX_BUILT)
  const fs::path built = TARNLO_DEMO_DISK_KPX_BUILT;
#else
  GTEST_SKIP() << "this build does not pack the sample packages";
  const fs::path built;
#endif
  const PackagePtr p = ZEF_Package_load(built);
  ASSERT_TRUE(p) << built;
  ASSERT_EQ(p->program.entries.size(), 1u);
  const ProgramEntry& e = p->program.entries[0];
  EXPECT_EQ(e.platform(), 2u);
  const std::optional<std::vector<std::uint8_t>> image = ZEF_Roll_descrambledCopy(e.image);
  ASSERT_TRUE(image);
  const auto bundle = ZEF_Jieli_readBundle(*image);
  ASSERT_TRUE(bundle);
  std::vector<std::string> names;
  for (const ZEF_JieliBundleEntry& file : *bundle) names.push_back(file.name);
  EXPECT_EQ(names, (std::vector<std::string>{"uboot.boot", "sdk.app", "bt_cfg.bin", "ffat.bin"}));
  EXPECT_FALSE(p->voice.data.empty());
  EXPECT_FALSE(p->radarMute.data.empty());
  EXPECT_FALSE(p->gpsData2.data.empty());
}

}  // namespace
