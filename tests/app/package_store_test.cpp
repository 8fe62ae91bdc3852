/*
 * Checks the folder that keeps downloaded packages by version, each beside a checksum file. The
 * keep helper makes a download and hands it to ZEF_PackageStore_keep; the tests then read the
 * result back through ZEF_PackageStore_find, which refuses bytes that do not match their checksum,
 * and ZEF_PackageStore_list, which gives the latest first. Pruning is tested with write times set
 * by hand, so there each package has to be kept, stamped and pruned in that order.
 */
#include "app/package_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/env_override.h"
#include "support/platform.h"
#include "support/temp_dir.h"
#include "zef_common/sha256.h"

namespace {

using testsupport::TempDir;

// Keeps `size` bytes as `version`, kept `age` hours after a fixed start.
ZEF_KeptPackage keep(const TempDir& dir, std::int32_t version, std::size_t size = 100,
                     ZEF_PackageStoreLimits limits = {3, 1 << 30}) {
  // The content is the version number as a byte, repeated: version 7 gives 100 bytes of 0x07. The
  // download lies outside the packages folder, so source and kept copy can be told apart.
  const auto source =
      dir.put("download-" + std::to_string(version), std::string(size, static_cast<char>(version)));
  auto kept = ZEF_PackageStore_keep(dir / "packages", version, source, limits);
  // EXPECT, not ASSERT: a fatal assertion cannot be used in a function that returns a value.
  EXPECT_TRUE(kept) << kept.error();
  return kept ? *kept : ZEF_KeptPackage{};
}

TEST(PackageStore, KeptUnderItsVersionWithAChecksumSha256sumReads) {
  const std::string home = testsupport::absoluteFolder("c");
  testsupport::EnvOverride cache(testsupport::kCacheHomeVariable, home);
  EXPECT_EQ(ZEF_PackageStore_root(),
            std::filesystem::path(home) / testsupport::kHomeFolderName / "packages");

  TempDir dir;
  const ZEF_KeptPackage p = keep(dir, 7);
  EXPECT_EQ(p.file, dir / "packages" / "7.kpx");
  EXPECT_EQ(testsupport::slurp(p.file), std::string(100, '\x07'));
  const std::string digest = ZEF_Sha256_hex(*ZEF_Sha256_ofFile(p.file));
  // Digest, two blanks, bare file name: the line `sha256sum -c` reads when run inside the packages
  // folder.
  EXPECT_EQ(testsupport::slurp(dir / "packages" / "7.kpx.sha256"), digest + "  7.kpx\n");
  // The download it came from stays where it was.
  EXPECT_TRUE(std::filesystem::exists(dir / "download-7"));
  auto found = ZEF_PackageStore_find(dir / "packages", 7);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->sha256, digest);
}

TEST(PackageStore, AlteredOrMissingPackagesAreNotHandedOut) {
  TempDir dir;
  const ZEF_KeptPackage p = keep(dir, 7);
  auto missing = ZEF_PackageStore_find(dir / "packages", 8);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("no package of version 8"), std::string::npos);
  // The same length as before, so only the digest can tell the change.
  dir.put("packages/7.kpx", std::string(100, 'x'));
  auto altered = ZEF_PackageStore_find(dir / "packages", 7);
  ASSERT_FALSE(altered);
  EXPECT_NE(altered.error().find("no longer matches its checksum"), std::string::npos);
  // A package without its checksum file is not one the store kept.
  dir.put("packages/9.kpx", std::string(10, 'y'));
  dir.put("packages/09.kpx.sha256", std::string(64, 'a') + "  09.kpx\n");
  // The altered version 7 still counts here: listing does not compare digests, find does.
  EXPECT_EQ(ZEF_PackageStore_list(dir / "packages").size(), 1u);
}

TEST(PackageStore, TheLatestKeptStayWithinCountAndSize) {
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;  // kept in this order, versions 1, 2, ...
    ZEF_PackageStoreLimits limits;
    std::vector<std::int32_t> left;  // latest first
  };
  // By size, three packages of 100 make 300, over 250, so version 1 goes and 200 stay. In the last
  // case 1000 is over 500 on its own, yet the latest package is kept and only the older ones go.
  const Case cases[] = {
      {"by count", {10, 10, 10, 10, 10}, {3, 1 << 30}, {5, 4, 3}},
      {"by size", {100, 100, 100}, {3, 250}, {3, 2}},
      {"latest alone too big", {10, 10, 1000}, {3, 500}, {3}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Ten hours back, so the stamps (at most five hours on) stay in the past and a package just
    // kept is newer than those stamped before it.
    const auto start = std::filesystem::file_time_type::clock::now() - std::chrono::hours(10);
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      const auto v = static_cast<std::int32_t>(i + 1);
      keep(dir, v, c.sizes[i], c.limits);
      // Kept an hour apart, whatever the file system's clock resolution.
      std::filesystem::last_write_time(dir / "packages" / (std::to_string(v) + ".kpx.sha256"),
                                       start + std::chrono::hours(v));
      ZEF_PackageStore_prune(dir / "packages", c.limits);
    }
    std::vector<std::int32_t> left;
    for (const auto& p : ZEF_PackageStore_list(dir / "packages")) left.push_back(p.version);
    EXPECT_EQ(left, c.left) << c.name;
    // Looks at the disk too: a package dropped from the list must also have lost its file.
    for (std::int32_t v = 1; v <= static_cast<std::int32_t>(c.sizes.size()); ++v) {
      const bool kept = std::find(c.left.begin(), c.left.end(), v) != c.left.end();
      EXPECT_EQ(std::filesystem::exists(dir / "packages" / (std::to_string(v) + ".kpx")), kept)
          << c.name << " " << v;
    }
  }
}

}  // namespace
