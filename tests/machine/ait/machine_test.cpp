// The dashcam machine: its drive root, "info.bin" field by field, the
// re-check, and the manager's dashcam kind with the package check's
// tool-window test.
#include <gtest/gtest.h>

#include "ait_fixture.h"
#include "machine/ait/ait_layout.h"
#include "package/package_check.h"
#include "support/platform.h"
#include "zef_common/path_text.h"

namespace {

using namespace aittest;

TEST(DashcamRoot, EndsWithOneSeparator) {
  struct Case {
    const char* given;
    const char* kept;
  };
  // A root that has a separator at its end is left as it is.
  std::vector<Case> cases = {Case{"/media/cam", "/media/cam/"}, Case{"/media/cam/", "/media/cam/"},
                             Case{"/", "/"}, Case{"cam", "cam/"},
                             Case{"/media/cam//", "/media/cam//"}};
  if (testsupport::kWindows) {
    // Either separator ends a root there; the one added is the one the text is written with,
    // else "\" (a bare drive name is its current folder, the drive's root has the "\").
    cases = {
        Case{"E:", "E:\\"},           Case{"E:\\", "E:\\"},      Case{"E:/", "E:/"},
        Case{"E:\\cam", "E:\\cam\\"}, Case{"E:/cam", "E:/cam/"}, Case{"E:/cam/", "E:/cam/"},
        Case{"E:\\cam/", "E:\\cam/"}, Case{"cam", "cam\\"},      Case{"/media/cam", "/media/cam/"}};
  }
  for (const Case& c : cases) {
    EXPECT_EQ(ZEF_Path_toUtf8(ZEF_MachineAit_rootWithSeparator(c.given)), c.kept) << c.given;
  }
}

// The file to open and what the machine must hold afterwards. `file` is not used when `exists` is
// false.
struct InfoCase {
  const char* name;
  Bytes file;
  bool exists;
  int result;
  // In the order of kZEF_AitInfoFields, which the test walks by index: a field added to that table
  // needs a value in every row here.
  std::vector<std::uint32_t> fields;  // the ten values as the information holds them afterwards
};

// The same fixture also serves the plain TEST_F cases below, so the parameter is added by the
// interface class and not by TestWithParam.
class DashcamInfoFile : public Dashcam, public testing::WithParamInterface<InfoCase> {};

TEST_P(DashcamInfoFile, IsReadFieldByField) {
  const InfoCase& c = GetParam();
  std::filesystem::remove(drive / "info.bin");
  if (c.exists) tmp.put("drive/info.bin", c.file);
  ZEF_MachineAit machine(&sink, {});
  EXPECT_EQ(machine.open(drive), c.result);
  EXPECT_EQ(machine.connectionState(), 1);  // connected whatever the read gave
  EXPECT_EQ(machine.root(), drive.string() + "/");
  const Info info = machine.info();
  EXPECT_EQ(info.platform(), ZEF_Platform::dashcam);
  for (std::size_t i = 0; i < std::size(kZEF_AitInfoFields); ++i) {
    EXPECT_EQ(info.word(kZEF_AitInfoFields[i].infoAt), c.fields[i]) << kZEF_AitInfoFields[i].name;
  }
  EXPECT_EQ(machine.apn(), ZEF_ApnRecord{});
}

// Expected where no value was read, be it that the marker is wrong or that nothing follows it.
const std::vector<std::uint32_t> kNone(10, 0);

// The marker alone decides the result: its four bytes suffice for 1 even with no value behind
// them, three bytes give 0. The values follow as 32-bit little-endian words, so the bytes "CAM1"
// read as 0x314D4143. Twelve bytes hold the marker and two values; with fourteen, two bytes of the
// third are there, and it stays 0.
INSTANTIATE_TEST_SUITE_P(
    Files, DashcamInfoFile,
    testing::Values(InfoCase{"whole", infoBin(kTenValues), true, 1, kTenValues},
                    InfoCase{"longer",
                             [] {
                               Bytes b = infoBin(kTenValues);
                               // Bytes past the last value are filled with 0xEE, so that a field
                               // read from beyond its place would show.
                               b.resize(100, 0xEE);
                               return b;
                             }(),
                             true, 1, kTenValues},
                    // Marker, model code and model word: the stamps and sizes stay 0.
                    InfoCase{"twelveBytes",
                             infoBin(kTenValues, 12),
                             true,
                             1,
                             {0x314D4143, 7, 0, 0, 0, 0, 0, 0, 0, 0}},
                    // A value cut short is not read at all.
                    InfoCase{"halfAValue",
                             infoBin(kTenValues, 14),
                             true,
                             1,
                             {0x314D4143, 7, 0, 0, 0, 0, 0, 0, 0, 0}},
                    InfoCase{"markerOnly", infoBin(kTenValues, 4), true, 1, kNone},
                    InfoCase{"shortMarker", infoBin(kTenValues, 3), true, 0, kNone},
                    InfoCase{"otherMarker",
                             [] {
                               Bytes b = infoBin(kTenValues);
                               // One flipped bit in the marker is enough: the ten values behind it
                               // are intact, yet none of them may be taken over.
                               b[0] ^= 1;
                               return b;
                             }(),
                             true, 0, kNone},
                    InfoCase{"empty", {}, true, 0, kNone},
                    InfoCase{"missing", {}, false, 0, kNone}),
    [](const auto& info) { return std::string(info.param.name); });

// The wait comes before the look, and it is spent whether or not the file is there. The clock is
// restarted only once, so the second check ends at 500 + 500 = 1000.
TEST_F(Dashcam, RecheckWaitsHalfASecondThenLooksForTheInfoFile) {
  auto machine = openMachine();
  restartClock();
  EXPECT_TRUE(machine->stillPresent());
  EXPECT_EQ(elapsed(), 500u);
  std::filesystem::remove(drive / "info.bin");
  EXPECT_FALSE(machine->stillPresent());
  EXPECT_EQ(elapsed(), 1000u);
}

TEST_F(Dashcam, ManagerChecksThePackageOnlyWithTheToolsWindowOpen) {
  const std::unique_ptr<ZEF_MachineManager> owner = ZEF_MachineManager_create();
  ZEF_MachineManager* manager = owner.get();
  ASSERT_NE(manager, nullptr);
  ZEF_MachineAit_register(*manager, {0, &clock});
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_AIT, "", drive, 0), 1);
  EXPECT_EQ(ZEF_Machine_isConnected(manager), 1);
  EXPECT_EQ(ZEF_Machine_modelText(manager), "CAM1");
  EXPECT_EQ(ZEF_Machine_dateText(manager), "20210615");
  EXPECT_FALSE(ZEF_Machine_getInfo(manager, nullptr, nullptr).has_value());

  ASSERT_TRUE(manager->checkOps.toolWindowOpen);
  EXPECT_FALSE(manager->checkOps.toolWindowOpen());
  ASSERT_EQ(ZEF_Machine_prepareTool(manager, tool), 1);
  EXPECT_TRUE(manager->checkOps.toolWindowOpen());
  const Info info = ZEF_MachineManager_current(manager)->info();
  EXPECT_EQ(info.capacity(), 0xE0000u);

  // The user closes the tool: the check asks for it again.
  windows->closeByUser(windows->openWindows().front());
  EXPECT_FALSE(manager->checkOps.toolWindowOpen());

  ZEF_Machine_close(manager);
  EXPECT_EQ(ZEF_Machine_isConnected(manager), 0);
  EXPECT_EQ(ZEF_Machine_prepareTool(manager, tool), 1);  // still the current machine
}

TEST_F(Dashcam, ADashcamOpenedAfterThePreparationGetsTheRunningToolsRoom) {
  // Must be in the tool folder before the preparation, which measures the resource files; its
  // 0x3000 bytes are the area base expected below.
  tmp.put("tool/CodeRes/base.bin", Bytes(0x3000, 1));
  auto first = openMachine();
  ASSERT_EQ(ZEF_Ait_prepareTool(tool, first.get()), 1);
  EXPECT_EQ(first->info().word(Info::kAreaBaseAt), 0x3000u);

  // Another dashcam: the check will not ask for the tool again, so it
  // must already know the room.
  auto second = openMachine();
  // This machine was never passed to ZEF_Ait_prepareTool, so its capacity and area base can only
  // come from the tool already running. The used end starts at the area base, as no package data
  // is placed yet.
  const Info info = second->info();
  EXPECT_EQ(info.capacity(), 0xE0000u);
  EXPECT_EQ(info.word(Info::kAreaBaseAt), 0x3000u);
  EXPECT_EQ(info.word(Info::kUsedEndAt), 0x3000u);
  EXPECT_EQ(info.modelText(), "CAM1");
  // Still the one launch of the first preparation: opening another dashcam starts no second tool.
  EXPECT_EQ(windows->count("launch"), 1);
}

// The plan does hold display data to write, so the missing tool is what stops the job, and it must
// do so before any file is made or the tool's button is clicked.
TEST_F(Dashcam, WithoutAPreparedToolNothingIsWrittenAnywhere) {
  auto machine = openMachine();
  ZEF_UpdatePlan plan;
  plan.writeDisplay = true;
  plan.display.adopt(Bytes(100, 1));
  const auto cwd = std::filesystem::current_path();
  // With no tool folder known, a path such as "CodeRes" could end up relative to the current
  // folder. Working from the temporary folder makes such a stray folder visible to the check
  // below.
  std::filesystem::current_path(tmp.path());
  const int result = ZEF_Ait_write(machine.get(), plan);
  // Put back before the checks, so that later tests do not run in a folder that is removed with
  // this one.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(result, ZEF_AIT_WRITE_NO_OUTPUT);
  EXPECT_FALSE(std::filesystem::exists(tmp / "CodeRes"));
  EXPECT_EQ(windows->count("click"), 0);
}

}  // namespace
