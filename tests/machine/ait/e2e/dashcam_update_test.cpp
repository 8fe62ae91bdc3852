// The Update job on a dashcam: the package check asks for the vendor tool,
// the job takes the user's installed bundle or downloads the profile's one
// from a server on 127.0.0.1 (run only when its digest is the pinned one),
// prepares the tool (scripted behind the tool-window seam), checks again
// and writes; the resource files and the tool's image are checked after.
#include <gtest/gtest.h>

#include "app/failure_text.h"
#include "dashcam_stack.h"
#include "hosts/dashcam.h"
#include "machine/ait/ait_machine.h"
#include "machine/ait/ait_tool.h"
#include "machine/machine_manager.h"
#include "support/fake_tool_windows.h"
#include "support/local_http_server.h"
#include "support/update_harness.h"
#include "zef_common/fake_clock.h"
#include "zef_common/sha256.h"
#include "zef_common/str.h"

namespace {

using namespace dashcamstack;
using testsupport::FakeToolWindows;
using testsupport::readFile;

const Bytes kProgram = pattern(4000, 0x33);  // the bundle's DownloadTool.exe

std::string digestOf(const Bytes& bytes) { return ZEF_Sha256_hex(ZEF_Sha256_of(bytes)); }

struct DashcamUpdate : testing::Test, testsupport::UpdateHarness {
  TempDir tmp;
  ZEF_FakeClock clock;
  std::shared_ptr<FakeToolWindows> windows = std::make_shared<FakeToolWindows>();

  std::filesystem::path drive() const { return tmp / "drive"; }
  std::filesystem::path userBundle() const { return tmp / "user" / "dashcam"; }
  std::filesystem::path work() const { return tmp / "base" / "Sevrin"; }

  void SetUp() override {
    clock.skipWaits(true);
    configure(digestOf(kProgram));
    makeDrive(drive());
    ZEF_MachineManager* created = createManager();
    ASSERT_NE(created, nullptr);
    ZEF_Dashcam_install(*created);  // keeps the fake
    ASSERT_EQ(ZEF_Machine_open(created, ZEF_MACHINE_AIT, "", drive(), 0), 1);
    std::filesystem::create_directories(tmp / "base");
    request.toolFolder = tmp / "base";
  }
  void TearDown() override {
    manager.reset();
    ZEF_Ait_configure({});
  }
  void configure(const std::string& digest) {
    ZEF_AitToolConfig config;
    config.windows = windows;
    config.clock = &clock;
    config.toolDigest = digest;
    config.userBundle = userBundle();
    ZEF_Ait_configure(config);
  }
  // The written resource files are the plan's data in plain form.
  void expectWritten(const std::filesystem::path& package) {
    testsupport::Expected e;
    testsupport::planFor(devices(), package, e);
    ASSERT_TRUE(e.plan.display.scrambled());
    ASSERT_TRUE(e.plan.gps.scrambled());
    const std::filesystem::path codeRes = work() / "CodeRes";
    EXPECT_EQ(readFile(codeRes / "Photo.dat"), testsupport::plainOf(e.plan.display));
    EXPECT_EQ(readFile(codeRes / "Voice.dat"), testsupport::plainOf(e.plan.voice));
    EXPECT_EQ(readFile(codeRes / "ComPort.dat"), testsupport::plainOf(e.plan.gps));
    EXPECT_EQ(readFile(codeRes / "Logo.dat"), pattern(777, 0x61));
    EXPECT_EQ(readFile(drive() / "SD_UpdateDV.bin"), FakeToolWindows::imageOf(codeRes));
  }
};

TEST_F(DashcamUpdate, TheUsersInstalledToolTakesThePlaceOfTheDownload) {
  writeBundleFolder(userBundle(), pattern(10, 1));  // any program: the user's choice
  // Nothing listens there: the bundle must not be fetched.
  const auto package = buildPackage(tmp, "http://127.0.0.1:9/Sevrin.zip");

  const ZEF_UpdateReport report = update(package);
  EXPECT_EQ(report.message(), u"Update Successfully!");
  EXPECT_EQ(windows->launchedProgram, work() / "DownloadTool.exe");
  EXPECT_EQ(windows->count("click"), 1);
  expectWritten(package);
  // The tool changed only its private copy.
  EXPECT_FALSE(std::filesystem::exists(userBundle() / "CodeRes" / "Photo.dat"));

  // A second update reuses the running tool: no bundle, no new start.
  std::filesystem::remove(userBundle() / "DownloadTool.exe");
  EXPECT_EQ(update(package).message(), u"Update Successfully!");
  EXPECT_EQ(windows->count("launch"), 1);

  // At exit the tool closes and its private copy goes; the user's stays.
  ZEF_Dashcam_shutdown();
  EXPECT_TRUE(windows->openWindows().empty());
  EXPECT_FALSE(std::filesystem::exists(work()));
  EXPECT_TRUE(std::filesystem::exists(userBundle() / "DiskInfo.ini"));
}

TEST_F(DashcamUpdate, TheToolsFirstStartIsSaidInTheCaption) {
  writeBundleFolder(userBundle(), kProgram);
  windows->firstStart = true;  // no tool environment yet: its making takes seconds
  EXPECT_EQ(update(buildPackage(tmp, "")).message(), u"Update Successfully!");
  std::vector<std::u16string> captions;
  for (const ZEF_FakeCall& call : window.calls(ZEF_FakeCall::Kind::text)) {
    if (call.id == ZEF_ID_PROGRESS_TEXT) captions.push_back(call.text);
  }
  EXPECT_NE(std::find(captions.begin(), captions.end(),
                      u"Starting the dashcam tool for the first time: this takes some seconds"),
            captions.end());
}

TEST_F(DashcamUpdate, ADownloadedBundleRunsOnlyWithThePinnedDigest) {
  TempDir served;
  writeBundleZip(served / "Sevrin.zip", kProgram);
  auto server = testsupport::LocalHttpServer::files(served.path());
  ASSERT_TRUE(server);
  const auto package = buildPackage(tmp, server->url("/Sevrin.zip"));

  // Another program than the pinned one: nothing runs, nothing is kept.
  configure(digestOf(pattern(4000, 0x34)));
  ZEF_UpdateReport report = update(package);
  EXPECT_EQ(report.message(), u"Please choose the file to update!  512");
  EXPECT_EQ(windows->count("launch"), 0);
  EXPECT_FALSE(std::filesystem::exists(work()));
  EXPECT_FALSE(std::filesystem::exists(tmp / "base" / "Sevrin.zip"));

  configure(digestOf(kProgram));
  report = update(package);
  EXPECT_EQ(report.message(), u"Update Successfully!");
  EXPECT_EQ(windows->count("launch"), 1);
  expectWritten(package);
}

TEST_F(DashcamUpdate, WithoutABundleOrAUrlTheToolIsMissing) {
  struct Case {
    const char* url;
    const char* message;
  };
  // No URL and nothing installed: no fetch; a URL that cannot be fetched: the same.
  for (const Case& c :
       {Case{"", "Please choose the file to update!  512"},
        Case{"http://127.0.0.1:9/Sevrin.zip", "Please choose the file to update!  512"}}) {
    const auto package = buildPackage(tmp, c.url);
    EXPECT_EQ(ZEF_Str_toNarrow(update(package).message()), c.message) << c.url;
  }
  EXPECT_EQ(windows->count("launch"), 0);
}

// Each way the tool fails ends the job with its message, and the box's
// reason line says what happened.
TEST_F(DashcamUpdate, AToolThatFailsEndsTheJobWithItsMessage) {
  struct Case {
    const char* name;
    int looksBeforeWindow;
    int answerClick;
    const char* windowTrouble;  // what the tool-window backend knows against a window
    bool folderAtImage;         // a folder named as the tool's image is on the drive
    const char* message;
    int clicks;
    std::uint64_t waited;  // ms
    const char* boxReason;
  };
  const Case cases[] = {
      {"no window", -1, 1, "", false, "Please choose the file to update!  512", 0, 10000,
       "the dashcam's vendor tool started, but its window did not show up within 10 seconds"},
      {"no display", -1, 1, "there is no display to show it on (DISPLAY is not set)", false,
       "Please choose the file to update!  512", 0, 10000,
       "the dashcam's vendor tool started, but its window cannot show: there is no display to "
       "show it on (DISPLAY is not set)"},
      // The window, the hide and three rounds of two seconds.
      {"never writes", 0, 0, "", false, "Update Failed!  -3", 3, 500 + 500 + 6000,
       "writing SD_UpdateDV.bin on the drive failed: the vendor tool did not write it; nothing "
       "was written to the device"},
      // Not clicked at all: the image could never take the folder's place.
      {"a folder in the image's place", 0, 1, "", true, "Update Failed!  -3", 0, 500 + 500,
       "writing SD_UpdateDV.bin on the drive failed: a folder is in its place; nothing was "
       "written to the device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windows = std::make_shared<FakeToolWindows>();
    windows->looksBeforeWindow = c.looksBeforeWindow;
    windows->answerClick = c.answerClick;
    windows->windowTrouble = c.windowTrouble;
    configure(digestOf(kProgram));
    writeBundleFolder(userBundle(), kProgram);
    std::filesystem::remove_all(drive() / "SD_UpdateDV.bin");
    if (c.folderAtImage) {
      std::filesystem::create_directories(drive() / "SD_UpdateDV.bin" / "kept");
    }
    const auto package = buildPackage(tmp, "");
    const std::uint64_t start = clock.now();
    const ZEF_UpdateReport report = update(package);
    EXPECT_EQ(ZEF_Str_toNarrow(report.message()), c.message);
    EXPECT_EQ(ZEF_UpdateReport_boxReason(report), c.boxReason);
    EXPECT_EQ(windows->count("click"), c.clicks);
    EXPECT_EQ(clock.now() - start, c.waited);
    EXPECT_EQ(window.text(ZEF_ID_PROGRESS_TEXT), u"Update Failed!");
    // What the user had there stays.
    if (c.folderAtImage) {
      EXPECT_TRUE(std::filesystem::is_directory(drive() / "SD_UpdateDV.bin" / "kept"));
    }
  }
}

TEST_F(DashcamUpdate, ACardTooSmallForTheDataIsAnError) {
  writeBundleFolder(userBundle(), kProgram);
  testsupport::writeBytes(userBundle() / "DiskInfo.ini",
                          std::vector<std::uint8_t>{'[', 'P', 'a', 'r', 't', '_', '0', ']', '\n',
                                                    'S', 'i', 'z', 'e', '=', '2', '5', '5', '\n'});
  EXPECT_EQ(update(buildPackage(tmp, "")).message(), u"Error  1");
  EXPECT_EQ(windows->count("click"), 0);
}

}  // namespace
