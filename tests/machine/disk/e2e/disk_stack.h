// The whole disk stack for tests: a package built by the package builder
// whose program is a Jieli firmware bundle, a simulated disk device behind
// the simulated drive backend, the machine manager with the disk factory,
// the Jieli driver over the stand-in tool, and the Update job over the
// recording window layer.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/fake_window_layer.h"
#include "app/progress_display.h"
#include "app/update_job.h"
#include "machine/disk/disk_fixture.h"
#include "machine/disk/disk_machine.h"
#include "machine/disk/jieli_driver.h"
#include "machine/machine_manager.h"
#include "package/builder/kpx_writer.h"
#include "package/builder/manifest.h"
#include "platform/sim/disk_sim_backend.h"
#include "support/env_override.h"
#include "support/package_data.h"
#include "support/program_path.h"
#include "support/skipping_clock.h"
#include "support/update_harness.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"
#include "zef_common/env.h"
#include "zef_common/mem.h"
#include "zef_common/path_text.h"
#include "zef_common/sha256.h"

namespace diskstack {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using disktest::TempDir;

inline const std::filesystem::path kStandIn =
    std::filesystem::path(TARNLO_TOOLS_DIR) / "fake-isd-download";

using testsupport::onPath;
using testsupport::pattern;

// The four files the tool's command line names.
inline Bytes firmwareBundle() {
  return disktest::jieliBundle({{"uboot.boot", pattern(300, 1)},
                                {"sdk.app", pattern(5000, 2)},
                                {"bt_cfg.bin", pattern(64, 3)},
                                {"ffat.bin", pattern(2048, 4)}});
}

// A package for the disk device of model JL01: firmware, voice, radar mute,
// gps data, and 64 KiB of server data in its profile.
inline Json manifest(const std::string& model = "JL01") {
  Json sections = testsupport::stackSections(model, 2, firmwareBundle());
  sections["gpsData2"] = testsupport::gpsDataSection(40);
  return {{"trailerVersion", 3},
          {"formatVersion", 5},
          {"enciphered", true},
          {"client", "TOLV"},
          {"sections", sections}};
}

inline std::filesystem::path buildPackage(const TempDir& dir) {
  const auto content = ZEF_Manifest_read(manifest(), dir.path());
  EXPECT_TRUE(content) << content.error();
  const std::filesystem::path path = dir / "disk.kpx";
  std::string error;
  EXPECT_TRUE(content && ZEF_Builder_writeKpxFile(*content, path, &error)) << error;
  return path;
}

// A simulated disk device (seeded with a main sector in command mode, with
// its model in "set.dat" in file mode) opened through the manager.
struct Stack : testsupport::UpdateHarness {
  TempDir tmp;
  // The data folder (the user's tools, the Wine prefix) is the test's own.
  testsupport::EnvOverride dataHome{"XDG_DATA_HOME", (tmp / "data").string()};
  std::shared_ptr<ZEF_SimDiskDevice> sim;
  std::shared_ptr<ZEF_SimDriveBackend> backend = std::make_shared<ZEF_SimDriveBackend>();

  std::filesystem::path drive() const { return tmp / "drive"; }
  std::filesystem::path simLog() const { return tmp / "sim.jsonl"; }
  std::filesystem::path toolLog() const { return tmp / "tool.jsonl"; }
  std::filesystem::path toolFolder() const { return tmp / "TolveUpdate"; }

  // corruptFile: a drive file the device does not keep as it is given.
  explicit Stack(bool commandMode, std::shared_ptr<DriveBackend> machineBackend = nullptr,
                 std::string corruptFile = {}) {
    ZEF_SimDiskOptions options;
    options.folder = drive().string();
    options.commandMode = commandMode;
    options.logPath = simLog().string();
    options.corruptFile = std::move(corruptFile);
    std::string error;
    sim = ZEF_SimDiskDevice::open(options, &error);
    EXPECT_TRUE(sim) << error;
    if (commandMode) {
      const auto sector = ZEF_MainSector_build(disktest::seededInfo(), nullptr, ZEF_MainTail{});
      EXPECT_TRUE(sim->writeMemory(kSimDiskMainAt, sector));
    } else {
      Bytes page(256, 0);
      std::copy_n("JL01", 4, page.begin() + 4);
      zef::bytes::storeLe32(&page[111], kZEF_RecordMarker);
      zef::bytes::storeLe32(&page[0], ZEF_Mem_byteSum(&page[4], 111));
      disktest::writeFile(drive() / "set.dat", page);
    }
    backend->add(sim);

    // The tool folder with the stand-in and its loader, their digests set.
    disktest::writeFile(tmp / "loader.bin", {0x42, 0x52});
    std::filesystem::create_directories(toolFolder());
    std::filesystem::copy_file(kStandIn, toolFolder() / "isd_download.exe");
    std::filesystem::copy_file(tmp / "loader.bin", toolFolder() / "br21loader.bin");
    ZEF_JieliConfig jieli;
    jieli.tempFolder = tmp.path();
    jieli.launcher = onPath("python3");
    jieli.toolDigest = ZEF_Sha256_hex(*ZEF_Sha256_ofFile(kStandIn));
    jieli.loaderDigest = ZEF_Sha256_hex(*ZEF_Sha256_ofFile(tmp / "loader.bin"));
    jieli.clock = &testsupport::skippingClock();  // the build's pauses, skipped
    jieli.fetchTool = false;
    jieli.userToolFolder = tmp / "user-tools";  // none installed
    ZEF_Jieli_startup(jieli);
    ZEF_Env_set("FAKE_ISD_SIM_DISK", ZEF_Path_toUtf8(drive()));
    ZEF_Env_set("FAKE_ISD_LOG", ZEF_Path_toUtf8(toolLog()));
    ZEF_Env_set("FAKE_ISD_VERDICT", std::nullopt);
    ZEF_Env_set("FAKE_ISD_VERDICT_NOKEY", std::nullopt);

    ZEF_MachineManager* created = createManager();
    ZEF_DiskMachineDeps deps;
    deps.backend = machineBackend ? machineBackend : backend;
    deps.stagingFolder = tmp.path();
    deps.clock = &testsupport::skippingClock();
    ZEF_MachineDisk_register(*created, deps);
    request.toolFolder = tmp.path();
  }
  ~Stack() {
    manager.reset();
    for (const char* name :
         {"FAKE_ISD_SIM_DISK", "FAKE_ISD_LOG", "FAKE_ISD_VERDICT", "FAKE_ISD_VERDICT_NOKEY"}) {
      ZEF_Env_set(name, std::nullopt);
    }
  }

  int open() { return ZEF_Machine_open(manager.get(), ZEF_MACHINE_DISK, "", drive(), 0); }

  Bytes memory(std::uint32_t address, std::size_t length) const {
    const Bytes all = sim->memory();
    return Bytes(all.begin() + address, all.begin() + address + length);
  }
};

}  // namespace diskstack
