// Load and check of enciphered packages of 100k, 1M and 4M points (each in
// gpsData, gpsData2, regionGps and regionGps2, as the load benchmark's
// package): the time and the peak of resident memory, each per package byte,
// so that a curve that is not flat shows at once. The check is the one over
// all regions in format 2.
//
// Peak memory: the process's high-water mark is reset (/proc/self/clear_refs)
// before the timed loop and read after it; the counter is its rise over the
// resident size before the loop, per package byte. Without a resettable mark
// (not Linux, or no permission) the counter is left out.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_packages.h"
#include "package/builder/gps_data_writers.h"
#include "package/builder/kpx_writer.h"
#include "package/builder/point_encoder.h"
#include "package/builder/program_directory_writer.h"
#include "package/package.h"
#include "package/package_check.h"
#include "package/program_entry.h"
#include "package/region_table.h"
#include "package/section_table.h"
#include "package/update_plan.h"
#include "zef_common/bytes.h"

namespace {

using benchpackages::makePoints;
using benchpackages::PackageFile;
using zef::package::Section;

constexpr std::uint32_t kStamp = 1623715200;

std::unique_ptr<PackageFile> makePackage(std::size_t points) {
  auto out = std::make_unique<PackageFile>();
  out->path = std::filesystem::temp_directory_path() /
              ("tarnlo-bench-scaling-" + std::to_string(::getpid()) + "-" + std::to_string(points) +
               ".kpx");
  KpxContent c;
  c.enciphered = true;
  std::string error;
  ProgramDirectorySpec program{true, ProgramEntry::kSize, {}};
  ProgramEntrySpec profile;
  zef::bytes::storeLe32(profile.record.data() + ProgramEntry::kModelCodeAt,
                        ZEF_Program_modelCode("RQ20"));
  profile.image.assign(4096, 0x5A);
  program.entries.push_back(profile);
  c.sections[Section::program] = ZEF_Builder_programDirectory(program, &error);
  {
    const std::vector<PointSpec> all = makePoints(points, 12345u);
    // A multiple of 8 per region, so that 9-byte records fill whole TEA blocks.
    const std::size_t count = points / kZEF_RegionCount / 8 * 8;
    std::vector<std::vector<PointSpec>> own;
    std::vector<benchpackages::GpsRegion> regions;
    for (std::size_t r = 0; r < kZEF_RegionCount; ++r)
      own.push_back(makePoints(count, 777u + static_cast<std::uint32_t>(r)));
    for (std::size_t r = 0; r < kZEF_RegionCount; ++r)
      regions.push_back({ZEF_Region_gbkName(r), own[r]});
    benchpackages::addGpsSections(c, all, regions, kStamp, &error);
  }
  if (!ZEF_Builder_writeKpxFile(c, out->path, &error)) {
    std::fprintf(stderr, "cannot build the package: %s\n", error.c_str());
    std::abort();
  }
  out->bytes = std::filesystem::file_size(out->path);
  return out;
}

// One package at a time: the last one asked for.
const PackageFile& package(std::size_t points) {
  static std::unique_ptr<PackageFile> current;
  static std::size_t currentPoints = 0;
  if (!current || currentPoints != points) {
    current.reset();
    current = makePackage(points);
    currentPoints = points;
  }
  return *current;
}

// A value of /proc/self/status in KiB, or -1.
long long statusKiB(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  }
  return -1;
}

bool resetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

ZEF_DeviceInfo hidDevice() {
  ZEF_DeviceInfo info;
  info.setWord(ZEF_DeviceInfo::kModelCodeAt, ZEF_Program_modelCode("RQ20"));
  info.setPlatform(ZEF_Platform::hidUpper);
  info.setWord(ZEF_DeviceInfo::kCapacityAt, 0x40000000);
  return info;
}

void BM_LoadAndCheck(benchmark::State& state) {
  const auto points = static_cast<std::size_t>(state.range(0));
  const PackageFile& p = package(points);
  const ZEF_DeviceInfo info = hidDevice();
  // The benchmark runs this more than once; what an earlier run freed must
  // not be counted as room this one already had.
  ::malloc_trim(0);
  const long long before = statusKiB("VmRSS");
  const bool peak = resetPeak();
  std::size_t gpsBytes = 0;
  for (auto _ : state) {
    PackagePtr loaded = ZEF_Package_load(p.path);
    if (!loaded) {
      state.SkipWithError("the package did not load");
      return;
    }
    ZEF_UpdatePlan plan;
    plan.writeProgram = plan.writeGps = plan.resetSettings = true;
    plan.regionsChosen = true;
    plan.regionMarks.fill(1);
    if (ZEF_Package_check(info, &plan, loaded.get(), ZEF_ApnRecord{}, ZEF_Platform::hidUpper, 0) !=
        0) {
      state.SkipWithError("the check did not pass");
      return;
    }
    gpsBytes = plan.gps.size();
    benchmark::DoNotOptimize(plan.gps.data());
    ZEF_UpdatePlan_release(&plan);
  }
  const double bytes = static_cast<double>(p.bytes);
  state.counters["packageMB"] = bytes / 1e6;
  state.counters["gpsMB"] = static_cast<double>(gpsBytes) / 1e6;
  state.counters["timePerByte"] = benchmark::Counter(
      bytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (peak && before >= 0) {
    const long long high = statusKiB("VmHWM");
    if (high >= before)
      state.counters["peakPerByte"] = static_cast<double>(high - before) * 1024.0 / bytes;
  }
}

}  // namespace

BENCHMARK(BM_LoadAndCheck)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(4000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
