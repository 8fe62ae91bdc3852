// Host cost of one 4 MiB region write through the whole HID stack (region
// preparation with the descrambled checksum, the write-memory command, the
// progress sink as transfer hook) into the simulated device without pacing.
// ns_per_report is the time per 64-byte report; usb_fs_ratio compares it with
// what a full-speed device takes anyway (one report per millisecond), so
// 0.002 means the host needs 0.2 % of the wire time. The transfer is timed
// alone; building the test data is not.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "machine/hid/hid_commands.h"
#include "machine/hid/hid_region.h"
#include "machine/progress.h"
#include "package/roll.h"
#include "platform/sim/hid_sim_backend.h"

namespace {

constexpr std::uint32_t kRegion = 4u * 1024 * 1024;

void forward(void* sink, int event, std::uint32_t bytes, std::uint32_t size) {
  ZEF_Progress_onTransfer(static_cast<ZEF_Progress*>(sink), event, bytes, size);
}

std::vector<std::uint8_t> storedRegion(std::size_t length) {
  std::vector<std::uint8_t> v(length);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 131 + 7);
  ZEF_RollState st = ZEF_Roll_beginScramble();
  ZEF_Roll_scramble(&st, v.data(), v.size());
  return v;
}

// Runs one region write per iteration and reports the host time per report,
// timed around the write alone.
void writeRegion(benchmark::State& state, std::shared_ptr<ZEF_SimHidDevice> sim,
                 std::uint32_t length) {
  ZEF_SimHidBackend backend;
  backend.add("sim-hid:bench", std::move(sim));
  auto device = ZEF_HidDevice_create(&backend);
  if (ZEF_HidDevice_open(device.get(), "sim-hid:bench") != 1) {
    state.SkipWithError("the simulated device does not open");
    return;
  }
  device->firmwareVersion = ZEF_HidDevice_version(device.get());
  ZEF_Progress sink;
  sink.mode = ZEF_PROGRESS_PER_PACKAGE;
  device->transferHook = forward;
  device->hookContext = &sink;
  const std::vector<std::uint8_t> stored = storedRegion(length);
  std::chrono::duration<double> spent{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ZEF_Progress_start(&sink, length);
    const std::optional<ZEF_HidRegion> region = ZEF_HidRegion_prepare(stored, true);
    const int result = ZEF_HidDevice_writeMemory(device.get(), 0x21000, region->bytes.data(),
                                                 static_cast<std::uint32_t>(region->bytes.size()),
                                                 region->plainLength, 0, region->checksum);
    spent += std::chrono::steady_clock::now() - start;
    if (result != ZEF_HID_OK) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(sink.done);
  }
  const double reports = static_cast<double>(state.iterations()) * (length / 64.0);
  const double perReport = spent.count() / reports;
  state.counters["ns_per_report"] = perReport * 1e9;
  state.counters["usb_fs_ratio"] = perReport / 1e-3;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

std::shared_ptr<ZEF_SimHidDevice> simulator(const std::string& image, bool paced) {
  ZEF_SimHidOptions options;
  options.image = image;
  options.paceUsbFs = paced;
  return ZEF_SimHidDevice::open(options, nullptr);
}

std::string tempImage() {
  return (std::filesystem::temp_directory_path() /
          ("tarnlo-bench-" + std::to_string(::getpid()) + ".bin"))
      .string();
}

void BM_RegionWrite4MiB(benchmark::State& state) {
  writeRegion(state, simulator("", false), kRegion);
}
BENCHMARK(BM_RegionWrite4MiB)->Unit(benchmark::kMillisecond);

// The same with the flash written through to an image file, as sim-hid:IMAGE does.
void BM_RegionWrite4MiB_ImageFile(benchmark::State& state) {
  const std::string image = tempImage();
  writeRegion(state, simulator(image, false), kRegion);
  std::filesystem::remove(image);
}
BENCHMARK(BM_RegionWrite4MiB_ImageFile)->Unit(benchmark::kMillisecond);

// The paced device for comparison: the wire's own time, on 256 KiB.
void BM_RegionWrite256KiB_PacedUsbFs(benchmark::State& state) {
  writeRegion(state, simulator("", true), 256 * 1024);
}
BENCHMARK(BM_RegionWrite256KiB_PacedUsbFs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
