// A 16 MiB gps block written by the disk machine in command mode (512-byte
// frames into "temp.bin", the file made anew every 20 KiB) into a folder on
// tmpfs, next to one plain write of the same bytes into one file there; and
// the same block taken by the simulated device as well (each closed
// "temp.bin" read frame by frame into its memory), the whole of a simulated
// disk update's block.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "machine/disk/disk_machine.h"
#include "platform/sim/disk_sim_backend.h"

namespace {

constexpr std::size_t kBlockSize = 16u * 1024 * 1024;

std::filesystem::path benchFolder() {
  const std::filesystem::path shm = "/dev/shm";
  const std::filesystem::path base =
      std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
  const std::filesystem::path folder = base / ("tarnlo-disk-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

std::vector<std::uint8_t> gpsBlock() {
  std::vector<std::uint8_t> data(kBlockSize);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return data;
}

// A drive the device does not watch: only the host's side is measured.
class QuietBackend : public DriveBackend {
 public:
  std::vector<DriveBackendDrive> list() override { return {}; }
  bool eject(const DriveBackendDrive&, std::string*) override { return false; }
};

void BM_DiskCommandModeBlock(benchmark::State& state) {
  const std::filesystem::path folder = benchFolder();
  const std::vector<std::uint8_t> data = gpsBlock();
  ZEF_DiskMachineDeps deps;
  deps.backend = std::make_shared<QuietBackend>();
  deps.stagingFolder = folder;
  ZEF_MachineDisk machine(nullptr, deps);
  (void)machine.open(folder, 0);  // always 1 for a machine
  for (auto _ : state) {
    if (machine.writeBlock(0x9B000, data, false) != 1) {
      state.SkipWithError("block write failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlockSize);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DiskCommandModeBlock)->Unit(benchmark::kMillisecond);

void BM_DiskCommandModeBlockIntoSimulator(benchmark::State& state) {
  const std::filesystem::path folder = benchFolder();
  const std::vector<std::uint8_t> data = gpsBlock();
  auto backend = ZEF_Sim_openDisk("sim-disk:" + folder.string());
  if (!backend) {
    state.SkipWithError(backend.error().c_str());
    return;
  }
  ZEF_DiskMachineDeps deps;
  deps.backend = std::shared_ptr<ZEF_SimDriveBackend>(std::move(*backend));
  deps.stagingFolder = folder;
  ZEF_MachineDisk machine(nullptr, deps);
  (void)machine.open(folder, 0);
  for (auto _ : state) {
    // The simulator's whole memory, so that it keeps the block.
    if (!machine.writeBlock(0, data, false)) {
      state.SkipWithError("block write failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlockSize);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DiskCommandModeBlockIntoSimulator)->Unit(benchmark::kMillisecond);

void BM_PlainWrite(benchmark::State& state) {
  const std::filesystem::path folder = benchFolder();
  const std::vector<std::uint8_t> data = gpsBlock();
  const std::string file = (folder / "plain.bin").string();
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t done = 0;
    while (fd >= 0 && done < data.size()) {
      const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (fd >= 0) ::close(fd);
    if (done != data.size()) {
      state.SkipWithError("plain write failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlockSize);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

}  // namespace
