// The Update job's network steps against a real HTTP server on 127.0.0.1:
// the package from the update index when no file is chosen, and the tool
// bundle of a profile.
#include <gtest/gtest.h>

#include <cstdlib>

#include "hid_stack.h"
#include "package/package.h"
#include "package/package_check.h"
#include "package/program_entry.h"
#include "support/local_http_server.h"
#include "support/zip_bomb.h"
#include "support/zip_writer.h"
#include "tarnlo_settings.h"
#include "zef_common/sha256.h"

using namespace hidstack;
using testsupport::LocalHttpServer;

namespace {

// Serves a temporary www folder over HTTP and lets the update code fetch from it while a simulated
// device stands ready to be written. The plain tests hand the stack's online source a package
// address, run a whole update without a file, and judge it by the report's message and the date
// the device then gives. The bundle tests skip the whole job: they put the server's address into a
// copied profile and call the fetch step directly, looking at its code and at what it leaves on
// disk. In each test the served file has to lie under www before the fetch starts.
class OnlineE2E : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "www");
    server = LocalHttpServer::files(dir / "www");
    // A fatal failure here keeps the test body from running, so the tests can use the server
    // pointer without checking it.
    ASSERT_TRUE(server);
  }
  // Declared before the server, so it is destroyed after it: the folder outlives the server that
  // reads from it.
  TempDir dir;
  LogCapture log;
  std::unique_ptr<LocalHttpServer> server;
};

TEST_F(OnlineE2E, WithoutAFileThePackageOfTheIndexIsDownloadedAndWritten) {
  buildPackage(dir, PackageOptions{}, "www/new.kpx");
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  stack.online.setPackageUrl(server->url("/new.kpx"));
  const ZEF_UpdateReport report = stack.update("");
  EXPECT_EQ(report.message(), u"Update Successfully!");
  EXPECT_EQ(ZEF_Machine_dateText(stack.devices()), "20210615");
  // The download drove the bar and its timer.
  EXPECT_FALSE(stack.window.calls(ZEF_FakeCall::Kind::timerStart).empty());
  // Starting the timer is not enough; it must also be stopped by the time the update returns.
  EXPECT_FALSE(stack.window.timerRunning(kZEF_DownloadTimerId));
}

TEST_F(OnlineE2E, AFailedDownloadAsksForALocalFile) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  // Nothing is put under www by this name, so the download has no file to find.
  stack.online.setPackageUrl(server->url("/missing.kpx"));
  const ZEF_UpdateReport report = stack.update("");
  EXPECT_EQ(report.message(), u"Error! Please update by local file!");
  // The result code stays 0 although nothing was installed, so the message is what tells this
  // failure.
  EXPECT_EQ(report.resultCode, 0);
}

// With the index's digest the package is checked before anything reaches
// the device: a mismatch has its own message and the device keeps its data.
TEST_F(OnlineE2E, APackageThatIsNotTheIndexedOneIsNeverWritten) {
  const auto file = buildPackage(dir, PackageOptions{}, "www/new.kpx");
  const std::string digest = ZEF_Sha256_hex(ZEF_Sha256_ofFile(file).value());
  std::string other = digest;
  // Changes one hex digit and keeps the length: a digest starting "a3" becomes "03", one starting
  // "03" becomes "13". The result always differs from the real digest.
  other[0] = other[0] == '0' ? '1' : '0';
  {
    Stack stack;
    ASSERT_EQ(stack.open(), 1);
    const std::string before = ZEF_Machine_dateText(stack.devices());
    // Without this the later comparison could not tell an untouched device from one that took the
    // package.
    ASSERT_NE(before, "20210615");
    stack.online.setPackage({server->url("/new.kpx"), other});
    const ZEF_UpdateReport report = stack.update("");
    EXPECT_EQ(report.message(),
              u"Error! The downloaded package does not match its checksum, please update by "
              u"local file!");
    EXPECT_EQ(ZEF_Machine_dateText(stack.devices()), before);
  }
  // A new device, the same address and the right digest: only the digest differs from the refused
  // run, so it alone decides.
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  stack.online.setPackage({server->url("/new.kpx"), digest});
  EXPECT_EQ(stack.update("").message(), u"Update Successfully!");
  EXPECT_EQ(ZEF_Machine_dateText(stack.devices()), "20210615");
}

// A profile whose tool bundle lies on the server.
struct BundleCase : OnlineE2E {
  // Works on a copy of the first profile, so the loaded package keeps its own bytes. The plan only
  // points at that copy, which is why both are members and the profile is declared ahead of the
  // plan.
  void plan(const std::string& url) {
    package = ZEF_Package_load(buildPackage(dir, PackageOptions{}));
    ASSERT_TRUE(package);
    profile = package->program.entries.at(0);
    std::copy(url.begin(), url.end(), profile.bytes.begin() + ProgramEntry::kToolBundleUrlAt);
    ZEF_UpdateJob_setSectionFlags(thePlan, false);
    thePlan.profile = &profile;
  }
  PackagePtr package;
  ProgramEntry profile;
  ZEF_UpdatePlan thePlan;
};

TEST_F(BundleCase, ABundleIsTakenApartInAFolderOfItsOwnAndThePackageCheckedAgain) {
  ASSERT_TRUE(testsupport::writeZip(
      dir / "www" / "tool.zip",
      {{.name = "tool/", .stored = true}, {.name = "tool/readme.txt", .data = "tool"}}));
  plan(server->url("/tool.zip"));
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  stack.request.toolFolder = dir / "tmp";
  std::filesystem::create_directories(stack.request.toolFolder);
  EXPECT_EQ(ZEF_UpdateJob_fetchToolBundle(stack.request, stack.devices(), &thePlan, package.get()),
            0);
  // The paths inside the archive are kept below the bundle's own folder.
  EXPECT_TRUE(std::filesystem::exists(dir / "tmp" / "Sevrin" / "tool" / "readme.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "tmp" / "Sevrin.zip"));
  ZEF_UpdatePlan_release(&thePlan);
}

// A tool bundle that is a zip bomb: refused, and nothing of it stays.
TEST_F(BundleCase, ABombForABundleGives512AndLeavesNothing) {
  // The division rounds down, so one more piece always passes the limit: with a limit of 10 and
  // pieces of 4, 10 / 4 + 1 gives 3 pieces, 12 bytes.
  ASSERT_TRUE(testsupport::writeZipBomb(dir / "www" / "bomb.zip", "tool/tool.exe",
                                        zef_settings::kUnpackMaxBytes / testsupport::kBombPiece + 1,
                                        std::nullopt, {{"tool/readme.txt", "first"}}));
  plan(server->url("/bomb.zip"));
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  stack.request.toolFolder = dir / "tmp";
  std::filesystem::create_directories(stack.request.toolFolder);
  EXPECT_EQ(ZEF_UpdateJob_fetchToolBundle(stack.request, stack.devices(), &thePlan, package.get()),
            kZEF_CheckNeedsTool);
  EXPECT_FALSE(std::filesystem::exists(dir / "tmp" / "Sevrin.zip"));
  // The small readme in the archive must be gone too, not just the oversized entry.
  EXPECT_FALSE(std::filesystem::exists(dir / "tmp" / "Sevrin"));
  ZEF_UpdatePlan_release(&thePlan);
}

TEST_F(BundleCase, ABundleThatCannotBeHadGives512) {
  plan(server->url("/none.zip"));
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  stack.request.toolFolder = dir / "tmp";
  std::filesystem::create_directories(stack.request.toolFolder);
  EXPECT_EQ(ZEF_UpdateJob_fetchToolBundle(stack.request, stack.devices(), &thePlan, package.get()),
            kZEF_CheckNeedsTool);
  EXPECT_FALSE(std::filesystem::exists(dir / "tmp" / "Sevrin.zip"));
  // A null plan is accepted and gives the same code as a failed download.
  EXPECT_EQ(ZEF_UpdateJob_fetchToolBundle(stack.request, stack.devices(), nullptr, package.get()),
            kZEF_CheckNeedsTool);
}

}  // namespace
