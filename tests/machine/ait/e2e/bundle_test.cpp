// Where the dashcam tool comes from: the user's bundle copied as the private
// folder, a downloaded archive unpacked only when its program has the pinned
// digest.
#include <gtest/gtest.h>

#include "dashcam_stack.h"
#include "machine/ait/ait_bundle.h"
#include "machine/ait/ait_tool.h"
#include "support/platform.h"
#include "zef_common/sha256.h"

namespace {

using namespace dashcamstack;
namespace fs = std::filesystem;

const Bytes kProgram = pattern(300, 9);

struct DashcamBundle : testing::Test {
  TempDir tmp;
  fs::path work() const { return tmp / "base" / "Sevrin"; }
  void SetUp() override {
    ZEF_AitToolConfig config;
    config.toolDigest = ZEF_Sha256_hex(ZEF_Sha256_of(kProgram));
    config.userBundle = tmp / "user";
    ZEF_Ait_configure(config);
  }
  void TearDown() override { ZEF_Ait_configure({}); }
};

TEST_F(DashcamBundle, ADownloadedArchiveIsKeptOnlyWithThePinnedProgram) {
  struct Case {
    const char* name;
    std::vector<BundleFile> files;
    bool kept;
  };
  std::vector<BundleFile> inSubfolder = bundleFiles(kProgram);
  inSubfolder[0].name = "sub/DownloadTool.exe";
  std::vector<BundleFile> noProgram = bundleFiles(kProgram);
  noProgram.erase(noProgram.begin());
  for (const Case& c : {Case{"pinned", bundleFiles(kProgram), true},
                        Case{"another program", bundleFiles(pattern(300, 10)), false},
                        Case{"no program", noProgram, false},
                        // Found by its name, but not where the tool is started from.
                        Case{"program in a subfolder", inSubfolder, false}}) {
    SCOPED_TRACE(c.name);
    const fs::path archive = tmp / "Sevrin.zip";
    fs::remove(archive);
    writeZipOf(archive, c.files);
    tmp.put("base/Sevrin/stale.bin", "from before");
    const ZEF_Result<void> unpacked = ZEF_Ait_unpackBundle(archive, work());
    EXPECT_EQ(unpacked.has_value(), c.kept) << unpacked.error();
    EXPECT_EQ(fs::exists(work()), c.kept);
    if (c.kept) {
      EXPECT_EQ(testsupport::readFile(work() / "DownloadTool.exe"), kProgram);
      EXPECT_EQ(testsupport::readFile(work() / "CodeRes" / "Logo.dat"), pattern(777, 0x61));
      EXPECT_FALSE(fs::exists(work() / "stale.bin"));  // a fresh folder, not a mix
    }
  }
  // Without a digest nothing downloaded is even unpacked.
  ZEF_AitToolConfig config = ZEF_Ait_config();
  config.toolDigest = "";
  ZEF_Ait_configure(config);
  if (ZEF_Ait_pinnedDigest().empty()) {
    EXPECT_FALSE(ZEF_Ait_unpackBundle(tmp / "Sevrin.zip", work()));
  }
}

TEST_F(DashcamBundle, TheUsersBundleIsCopiedWithoutFollowingFolderLinks) {
  TARNLO_SKIP_WITHOUT_SYMLINKS();
  EXPECT_TRUE(ZEF_Ait_installedBundle().empty());
  writeBundleFolder(tmp / "user", pattern(5, 1));
  // A linked folder in the bundle would lead the tool's writes out of the copy.
  tmp.put("elsewhere/secret.bin", "keep");
  fs::create_directory_symlink(tmp / "elsewhere", tmp / "user" / "linked");
  tmp.put("base/Sevrin/stale.bin", "from before");
  EXPECT_EQ(ZEF_Ait_installedBundle(), tmp / "user");

  ASSERT_TRUE(ZEF_Ait_copyBundle(tmp / "user", work()));
  EXPECT_EQ(testsupport::readFile(work() / "DownloadTool.exe"), pattern(5, 1));
  EXPECT_EQ(testsupport::readFile(work() / "CodeRes" / "Logo.dat"), pattern(777, 0x61));
  EXPECT_FALSE(fs::exists(work() / "linked"));
  EXPECT_FALSE(fs::exists(work() / "stale.bin"));

  // The copy is the one folder deleted at the end; the user's stays.
  EXPECT_TRUE(ZEF_Ait_deleteToolFolder());
  EXPECT_FALSE(fs::exists(work()));
  EXPECT_TRUE(fs::exists(tmp / "user" / "DownloadTool.exe"));

  // A working folder inside the bundle would copy itself without end.
  EXPECT_FALSE(ZEF_Ait_copyBundle(tmp / "user", tmp / "user" / "Sevrin"));
  EXPECT_FALSE(fs::exists(tmp / "user" / "Sevrin"));
}

}  // namespace
