// What a dashcam update through the stand-in tool must leave: the plan the
// job makes for a package (the same check in this process, the tool
// scripted), and the card image the stand-in writes, checked against it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dashcam_stack.h"
#include "machine/ait/ait_machine.h"
#include "machine/ait/ait_tool.h"
#include "machine/machine_manager.h"
#include "support/ait_standin.h"
#include "support/fake_tool_windows.h"
#include "support/update_harness.h"
#include "zef_common/sha256.h"

namespace dashcamstack {

// The plan for `package` on the dashcam at `drive` with the tool of `toolFolder`.
inline void planWithScriptedTool(const std::filesystem::path& drive,
                                 const std::filesystem::path& toolFolder,
                                 const std::filesystem::path& package, testsupport::Expected& e) {
  ZEF_AitToolConfig config;
  config.windows = std::make_shared<testsupport::FakeToolWindows>();
  ZEF_Ait_configure(config);
  std::unique_ptr<ZEF_MachineManager> manager = ZEF_MachineManager_create();
  ASSERT_NE(manager, nullptr);
  ZEF_MachineAit_register(*manager, {0, nullptr});
  ASSERT_EQ(ZEF_Machine_open(manager.get(), ZEF_MACHINE_AIT, "", drive, 0), 1);
  ASSERT_EQ(ZEF_Machine_prepareTool(manager.get(), toolFolder), 1);
  testsupport::planFor(manager.get(), package, e);
  manager.reset();
  ZEF_Ait_configure({});
}

// The stand-in's card image on `drive` holds exactly the tool's own resource
// and the package's three files, plain, after the one click it answers.
inline void expectTheCardHoldsThePackage(const std::filesystem::path& drive,
                                         const testsupport::Expected& e,
                                         const std::string& context) {
  const auto image =
      testsupport::parseStandinImage(testsupport::readFile(drive / "SD_UpdateDV.bin"));
  ASSERT_TRUE(image) << context;
  EXPECT_EQ(image->click, 1);
  struct Wanted {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Wanted> wanted = {
      {"ComPort.dat", testsupport::plainOf(e.plan.gps)},
      {"Logo.dat", pattern(777, 0x61)},
      {"Photo.dat", testsupport::plainOf(e.plan.display)},
      {"Voice.dat", testsupport::plainOf(e.plan.voice)},
  };
  ASSERT_EQ(image->files.size(), wanted.size());
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    EXPECT_EQ(image->files[i].name, wanted[i].name);
    EXPECT_EQ(image->files[i].bytes, wanted[i].bytes) << wanted[i].name;
    EXPECT_EQ(image->files[i].sha256, ZEF_Sha256_hex(ZEF_Sha256_of(wanted[i].bytes)));
  }
}

}  // namespace dashcamstack
