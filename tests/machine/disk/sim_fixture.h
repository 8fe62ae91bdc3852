// A disk machine on a simulated disk device: the device's folder is the
// drive root, its memory is seeded with a main sector so the machine knows
// where its sectors lie, and its command log goes to a file of the test. The
// machine waits on a fake clock that skips its pauses.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "disk_fixture.h"
#include "machine/disk/disk_machine.h"
#include "platform/sim/disk_sim_backend.h"
#include "zef_common/fake_clock.h"

namespace disktest {

inline std::vector<std::string> readLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct SimFixture : ::testing::Test {
  SimFixture() { clock.skipWaits(true); }

  // The machine's pauses run on it: skipped, and counted in clock.now().
  ZEF_FakeClock clock;
  TempDir tmp;
  ZEF_Progress progress;
  std::shared_ptr<ZEF_SimDriveBackend> backend = std::make_shared<ZEF_SimDriveBackend>();
  std::shared_ptr<ZEF_SimDiskDevice> device;
  std::shared_ptr<ZEF_MachineDisk> machine;

  std::filesystem::path drive() const { return tmp / "drive"; }
  std::filesystem::path log() const { return tmp / "log.jsonl"; }

  // A device of the mode; a command-mode one seeded with `info`.
  void makeDevice(bool commandMode, const ZEF_DeviceInfo& info = seededInfo()) {
    ZEF_SimDiskOptions options;
    options.folder = drive().string();
    options.commandMode = commandMode;
    options.logPath = log().string();
    std::string error;
    device = ZEF_SimDiskDevice::open(options, &error);
    ASSERT_TRUE(device) << error;
    if (commandMode) {
      const auto sector = ZEF_MainSector_build(info, nullptr, ZEF_MainTail{});
      ASSERT_TRUE(device->writeMemory(kSimDiskMainAt, sector));
    }
    backend->add(device);
  }

  ZEF_DiskMachineDeps deps() {
    ZEF_DiskMachineDeps d;
    d.backend = backend;
    d.stagingFolder = tmp / "staging";
    d.clock = &clock;
    std::filesystem::create_directories(d.stagingFolder);
    return d;
  }

  void openMachine() {
    machine = std::make_shared<ZEF_MachineDisk>(&progress, deps());
    ASSERT_TRUE(machine->open(drive(), 0));
  }

  std::vector<std::uint8_t> memoryAt(std::uint32_t address, std::size_t length) const {
    const auto memory = device->memory();
    return {memory.begin() + address, memory.begin() + address + length};
  }
};

}  // namespace disktest
