// Host cost of a 4 MiB region write through the whole stack: the machine
// manager's current HID machine, its region write (page padding and the
// checksum of the descrambled form), the transport, the progress sink with
// the window's write progress as callback, into the simulated device
// without pacing. ns_per_report is the host time per 64-byte report;
// usb_fs_ratio compares it with the one millisecond a full-speed device
// takes per report anyway. A second case writes the same bytes as the gps
// data of a whole package (main sector, program, boot and the final query
// included). The paced case is what a verified write costs on the wire: the
// same package written at the full-speed pace with and without the read-back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "app/update_job.h"
#include "machine/hid/hid_machine.h"
#include "machine/hid/hid_writer.h"
#include "machine/machine_manager.h"
#include "package/package.h"
#include "package/roll.h"
#include "platform/sim/hid_sim_backend.h"

namespace {

constexpr std::uint32_t kRegion = 4u * 1024 * 1024;
constexpr char kPath[] = "sim-hid:bench";

// A progress view that takes the progress and shows nothing.
class QuietProgress final : public ZEF_ProgressView {
 public:
  void setProgressRange(std::uint32_t) override {}
  void setProgressPosition(std::uint32_t) override {}
  void setProgressText(std::u16string_view) override { ++texts; }
  void startTimer(int, std::uint32_t, std::function<void()>) override {}
  void stopTimer(int) override {}
  std::uint64_t texts = 0;
};

std::vector<std::uint8_t> storedRegion(std::size_t length) {
  std::vector<std::uint8_t> v(length);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 131 + 7);
  ZEF_RollState st = ZEF_Roll_beginScramble();
  ZEF_Roll_scramble(&st, v.data(), v.size());
  return v;
}

// A manager with one simulated device opened as its machine,
// unpaced unless asked.
struct Stack {
  explicit Stack(bool pacedUsbFs = false) {
    ZEF_SimHidOptions options;
    options.paceUsbFs = pacedUsbFs;
    auto sim = std::shared_ptr<ZEF_SimHidDevice>(ZEF_SimHidDevice::open(options, nullptr));
    auto backend = std::make_shared<ZEF_SimHidBackend>();
    backend->add(kPath, sim);
    display.window = &window;
    manager = ZEF_MachineManager_create(ZEF_UpdateJob_writeProgress(&display));
    ZEF_HidMachineDeps deps;
    deps.backend = backend;
    ZEF_MachineHid_register(*manager, deps);
    opened = ZEF_Machine_open(manager.get(), ZEF_MACHINE_HID, kPath, {}, 0) == 1;
    machine = dynamic_cast<ZEF_MachineHid*>(ZEF_MachineManager_current(manager.get()).get());
  }
  QuietProgress window;
  ZEF_ProgressDisplay display;
  std::unique_ptr<ZEF_MachineManager> manager;
  bool opened = false;
  ZEF_MachineHid* machine = nullptr;
};

void report(benchmark::State& state, std::chrono::duration<double> spent, double reportsPerRun) {
  const double perReport =
      spent.count() / (static_cast<double>(state.iterations()) * reportsPerRun);
  state.counters["ns_per_report"] = perReport * 1e9;
  state.counters["usb_fs_ratio"] = perReport / 1e-3;
}

void BM_MachineRegionWrite4MiB(benchmark::State& state) {
  Stack stack;
  if (!stack.opened || stack.machine == nullptr) {
    state.SkipWithError("no machine");
    return;
  }
  const std::vector<std::uint8_t> stored = storedRegion(kRegion);
  std::chrono::duration<double> spent{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    stack.machine->progress->mode = ZEF_PROGRESS_PER_PACKAGE;
    ZEF_Progress_start(stack.machine->progress, kRegion);
    const bool ok =
        stack.machine->writeRegion(0x21000, stored.data(), kRegion, true, kZEF_HidOption1);
    spent += std::chrono::steady_clock::now() - start;
    if (!ok) state.SkipWithError("write failed");
  }
  report(state, spent, kRegion / 64.0);
  state.counters["captions"] = static_cast<double>(stack.window.texts);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kRegion);
}
BENCHMARK(BM_MachineRegionWrite4MiB)->Unit(benchmark::kMillisecond);

// The same 4 MiB as the gps data of a package write, everything around it included.
void BM_PackageWriteWith4MiBGpsData(benchmark::State& state) {
  Stack stack;
  if (!stack.opened || stack.machine == nullptr) {
    state.SkipWithError("no machine");
    return;
  }
  const std::vector<std::uint8_t> stored = storedRegion(kRegion);
  ZEF_UpdatePlan plan;
  plan.deviceInfo = stack.machine->info();
  plan.deviceInfo.setPlatform(ZEF_Platform::hidUpper);
  plan.deviceInfo.setWord(ZEF_DeviceInfo::kGpsAddrAt, 0x21000);
  plan.deviceInfo.setWord(ZEF_DeviceInfo::kGpsSizeAt, kRegion);
  plan.gps.borrow(stored, true);
  Package package;
  std::chrono::duration<double> spent{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int result = ZEF_MachineHid_writeKpx(stack.machine, &plan, &package);
    spent += std::chrono::steady_clock::now() - start;
    if (result != ZEF_HID_WRITE_OK) state.SkipWithError("write failed");
  }
  // Counted over the data the host sends: the gps data and the main sector.
  report(state, spent, (kRegion + 4096) / 64.0);
}
BENCHMARK(BM_PackageWriteWith4MiBGpsData)->Unit(benchmark::kMillisecond);

// At the full-speed pace: a package with 256 KiB of gps data written plain
// (0) and verified (1); the read-back moves as many reports as the write.
void BM_PackageWritePacedUsbFs(benchmark::State& state) {
  constexpr std::uint32_t kGps = 256 * 1024;
  Stack stack(true);
  if (!stack.opened || stack.machine == nullptr) {
    state.SkipWithError("no machine");
    return;
  }
  const std::vector<std::uint8_t> stored = storedRegion(kGps);
  ZEF_UpdatePlan plan;
  plan.deviceInfo = stack.machine->info();
  plan.deviceInfo.setPlatform(ZEF_Platform::hidUpper);
  plan.deviceInfo.setWord(ZEF_DeviceInfo::kGpsAddrAt, 0x21000);
  plan.deviceInfo.setWord(ZEF_DeviceInfo::kGpsSizeAt, kGps);
  plan.gps.borrow(stored, true);
  Package package;
  ZEF_WriteOptions options;
  options.verify = state.range(0) != 0;
  for (auto _ : state) {
    if (ZEF_MachineHid_writeKpx(stack.machine, &plan, &package, options) != ZEF_HID_WRITE_OK)
      state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kGps);
}
BENCHMARK(BM_PackageWritePacedUsbFs)
    ->ArgName("verify")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
