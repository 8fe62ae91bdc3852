// The dashcam machine's tests: a drive folder with "info.bin", a tool folder
// with "DiskInfo.ini" and "CodeRes", the scripted tool behind the
// tool-window seam and a clock that skips the tool's pauses but counts them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/ait/ait_info.h"
#include "machine/ait/ait_machine.h"
#include "machine/ait/ait_tool.h"
#include "machine/machine_manager.h"
#include "support/fake_tool_windows.h"
#include "support/temp_dir.h"
#include "zef_common/bytes.h"
#include "zef_common/fake_clock.h"

namespace aittest {

using Bytes = std::vector<std::uint8_t>;
using Info = ZEF_DeviceInfo;
using testsupport::FakeToolWindows;
using testsupport::TempDir;

// "info.bin" of the marker and the given values, cut to `size` bytes.
inline Bytes infoBin(const std::vector<std::uint32_t>& values, std::size_t size = 44) {
  Bytes bytes(4 + 4 * values.size());
  zef::bytes::storeLe32(bytes.data(), kZEF_RecordMarker);
  for (std::size_t i = 0; i < values.size(); ++i) {
    zef::bytes::storeLe32(bytes.data() + 4 + 4 * i, values[i]);
  }
  bytes.resize(std::min(size, bytes.size()));
  return bytes;
}

// Model "CAM1" and a stamp and size for each kind of data.
inline const std::vector<std::uint32_t> kTenValues = {
    0x314D4143, 7, 1600000000, 0x1000, 1600000001, 0x2000, 1600000002, 0x3000, 1623715200, 0x4000};

class Dashcam : public testing::Test {
 protected:
  void SetUp() override {
    clock.skipWaits(true);
    windows = std::make_shared<FakeToolWindows>();
    ZEF_AitToolConfig config;
    config.windows = windows;
    config.clock = &clock;
    config.userBundle = tmp / "no-user-bundle";
    ZEF_Ait_configure(config);
    drive = tmp / "drive";
    std::filesystem::create_directories(drive);
    tmp.put("drive/info.bin", infoBin(kTenValues));
    tool = tmp / "tool";
    writeDiskInfo("[Part_0]\r\nSize=2048\r\n");
    tmp.put("tool/DownloadTool.exe", "MZ");
    std::filesystem::create_directories(tool / "CodeRes");
  }
  void TearDown() override { ZEF_Ait_configure({}); }

  void writeDiskInfo(const std::string& text) const { tmp.put("tool/DiskInfo.ini", text); }
  std::unique_ptr<ZEF_MachineAit> openMachine() {
    auto machine = std::make_unique<ZEF_MachineAit>(&sink, ZEF_AitMachineDeps{500, &clock});
    EXPECT_TRUE(machine->open(drive));
    return machine;
  }
  std::uint64_t elapsed() { return clock.now() - start; }
  void restartClock() { start = clock.now(); }

  TempDir tmp;
  std::filesystem::path drive;
  std::filesystem::path tool;
  ZEF_FakeClock clock;
  std::uint64_t start = 0;
  ZEF_Progress sink;
  std::shared_ptr<FakeToolWindows> windows;
};

}  // namespace aittest
