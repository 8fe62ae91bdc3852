// The package check with the user's narrowing choices on a package of
// 1,000,000 points: all 34 regions chosen (format 2 and format 1), 20
// countries chosen, and the region size estimates of the province choice.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "package/builder/gps_data_writers.h"
#include "package/builder/kpx_writer.h"
#include "package/builder/point_encoder.h"
#include "package/builder/program_directory_writer.h"
#include "package/package.h"
#include "package/package_check.h"
#include "package/program_entry.h"
#include "package/region_sizes.h"
#include "package/region_table.h"
#include "package/update_plan.h"
#include "zef_common/bytes.h"

namespace {

using zef::package::Section;

// Builds a synthetic package in memory and times ZEF_Package_check on it for three user choices,
// then ZEF_Region_sizes. The package is encoded with the builder and loaded back, so the checks
// see it as parsed data. Each check benchmark fills a plan with its choice and passes it to
// runCheck, which repeats the check and reports the output size and the points per second. The
// device and the package's one program entry carry the same model code.
constexpr std::uint32_t kPoints = 1000000;
constexpr std::size_t kCountries = 25;

// The generator comes by reference, so successive calls continue one sequence and entries get
// different points. Dividing by 10 and multiplying again rounds coordinates down to tens: 7312347
// becomes 7312340. The first coordinate runs from 7300000 to 13499990, the second from 1800000 to
// 5399990.
std::vector<PointSpec> makePoints(std::mt19937& random, std::size_t count) {
  std::vector<PointSpec> points(count);
  for (PointSpec& p : points) {
    p.coordinate1 = static_cast<std::int32_t>(7300000 + random() % 6200000) / 10 * 10;
    p.coordinate2 = static_cast<std::int32_t>(1800000 + random() % 3600000) / 10 * 10;
    p.type = random() % 40;
    p.speed = static_cast<std::int32_t>(10 * (random() % 13));
    p.direction = static_cast<std::uint32_t>(2 * (random() % 180));
    p.span = 2 * (random() % 200);
  }
  return points;
}

// A package with one HID profile, region data of both formats (34 entries
// sharing the points) and country data of format 2 (25 countries).
PackagePtr buildPackage() {
  // A fixed seed gives the same package on every run and on both calls within one run, so timings
  // stay comparable.
  std::mt19937 random(4242);
  KpxContent content;
  ProgramDirectorySpec program{true, ProgramEntry::kSize, {}};
  ProgramEntrySpec profile;
  zef::bytes::storeLe32(profile.record.data() + ProgramEntry::kModelCodeAt,
                        ZEF_Program_modelCode("RQ20"));
  profile.image.assign(4096, 0x5A);
  program.entries.push_back(profile);
  std::string error;
  content.sections[Section::program] = ZEF_Builder_programDirectory(program, &error);

  for (int format = 1; format <= 2; ++format) {
    RegionGpsSpec regions;
    regions.format = format;
    regions.stamp = 1650000000;
    // The section and the encoder below must agree on this size; format 1 puts its raw9 points
    // into 12-byte records.
    regions.recordSize = format == 2 ? 9 : 12;
    for (std::size_t r = 0; r < kZEF_RegionCount; ++r) {
      // The comparison adds one point to the first regions until the remainder is used up. With 34
      // regions, 1000000 / 34 is 29411 with 26 left over, so 26 regions get 29412 points and 8 get
      // 29411, exactly a million together.
      const std::size_t count = kPoints / kZEF_RegionCount + (r < kPoints % kZEF_RegionCount);
      RegionEntrySpec e;
      const std::string_view name = ZEF_Region_gbkName(r);
      std::copy(name.begin(), name.end(), e.name.begin());
      e.recordCount = static_cast<std::uint32_t>(count);
      e.records = ZEF_PointEncoder_records(
          makePoints(random, count), format == 2 ? PointStoredForm::block9 : PointStoredForm::raw9,
          regions.recordSize);
      regions.entries.push_back(std::move(e));
    }
    content.sections[format == 2 ? Section::regionGps2 : Section::regionGps] =
        ZEF_Builder_regionGps(regions, &error);
  }

  CountryGpsSpec countries;
  countries.stamp = 1660000000;
  countries.recordSize = 12;
  for (std::size_t c = 0; c < kCountries; ++c) {
    // 1000000 / 25 is exactly 40000, so no remainder has to be spread as for the regions.
    const std::size_t count = kPoints / kCountries;
    CountryEntrySpec e;
    // BM_CheckTwentyCountries rebuilds these names to choose countries, so the two spellings must
    // stay the same.
    const std::string name = "Country" + std::to_string(c);
    std::copy(name.begin(), name.end(), e.name.begin());
    std::copy(name.begin(), name.end(), e.displayName.begin());
    e.recordCount = static_cast<std::uint32_t>(count);
    e.records = ZEF_PointEncoder_records(makePoints(random, count), PointStoredForm::block12, 12);
    countries.entries.push_back(std::move(e));
  }
  content.sections[Section::countryGps2] = ZEF_Builder_countryGps(countries, &error);
  return ZEF_Package_loadMemory(ZEF_Builder_buildKpx(content, &error));
}

// Built on the first call and shared by several benchmarks, hence const. The static pointer keeps
// the package alive until the program ends.
const Package& package() {
  static const PackagePtr p = buildPackage();
  return *p;
}

ZEF_DeviceInfo hidDevice() {
  ZEF_DeviceInfo info;
  // Must be the code stored in the program entry by buildPackage.
  info.setWord(ZEF_DeviceInfo::kModelCodeAt, ZEF_Program_modelCode("RQ20"));
  info.setPlatform(ZEF_Platform::hidUpper);
  info.setWord(ZEF_DeviceInfo::kCapacityAt, 0x4000000);
  return info;
}

// Besides the gps data it also asks for the program and the settings reset. The caller adds the
// region marks or the country list.
ZEF_UpdatePlan gpsOnlyPlan() {
  ZEF_UpdatePlan plan;
  plan.writeProgram = plan.writeGps = plan.resetSettings = true;
  return plan;
}

void runCheck(benchmark::State& state, ZEF_UpdatePlan& plan, const Package& p,
              std::uint32_t points) {
  const ZEF_DeviceInfo info = hidDevice();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    // The plan is reused, so the previous iteration's result is let go before the next check fills
    // it. This runs inside the timed loop and counts towards the result. The caller's choice is
    // set just once, before the loop, and has to survive the release.
    ZEF_UpdatePlan_release(&plan);
    const int result =
        ZEF_Package_check(info, &plan, &p, ZEF_ApnRecord{}, ZEF_Platform::hidUpper, 0);
    if (result != 0) state.SkipWithError("the check did not pass");
    bytes = plan.gps.size();
    benchmark::DoNotOptimize(plan.gps.data());
  }
  state.counters["gpsBytes"] = static_cast<double>(bytes);
  // kIsRate divides the total by the elapsed time: iterations times points, per second.
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * points,
                                                  benchmark::Counter::kIsRate);
}

void BM_CheckAllRegionsFormat2(benchmark::State& state) {
  ZEF_UpdatePlan plan = gpsOnlyPlan();
  plan.regionsChosen = true;
  plan.regionMarks.fill(1);
  runCheck(state, plan, package(), kPoints);
}
BENCHMARK(BM_CheckAllRegionsFormat2)->Unit(benchmark::kMillisecond);

// The same points through format 1: in a copy of the package the profile takes
// format 1, so the region entries are read in the raw short form and the
// output is scrambled.
void BM_CheckAllRegionsFormat1(benchmark::State& state) {
  static const PackagePtr p = [] {
    // A package of its own, because the next line changes its program entry; doing that to the
    // shared one would change what the other benchmarks measure.
    PackagePtr copy = buildPackage();
    copy->program.entries[0].setWord(ProgramEntry::kGpsFormat2At, 0);
    return copy;
  }();
  ZEF_UpdatePlan plan = gpsOnlyPlan();
  plan.regionsChosen = true;
  plan.regionMarks.fill(1);
  runCheck(state, plan, *p, kPoints);
}
BENCHMARK(BM_CheckAllRegionsFormat1)->Unit(benchmark::kMillisecond);

void BM_CheckTwentyCountries(benchmark::State& state) {
  ZEF_UpdatePlan plan = gpsOnlyPlan();
  std::vector<std::string> names;
  // Chooses Country0 to Country19 of the 25 in the package, leaving five to be filtered out.
  for (std::size_t c = 0; c < 20; ++c) names.push_back("Country" + std::to_string(c));
  plan.countries = names;
  // Dividing first is exact here: 40000 points a country times 20 gives 800000, the number the
  // rate is based on.
  runCheck(state, plan, package(), kPoints / kCountries * 20);
}
BENCHMARK(BM_CheckTwentyCountries)->Unit(benchmark::kMillisecond);

void BM_RegionSizeEstimates(benchmark::State& state) {
  const Package& p = package();
  ZEF_UpdatePlan plan = gpsOnlyPlan();
  // Run only to fill the plan's profile and device copy: the estimates do
  // not depend on whether the data fits.
  (void)ZEF_Package_check(hidDevice(), &plan, &p, ZEF_ApnRecord{}, ZEF_Platform::hidUpper, 0);
  for (auto _ : state) {
    // Only the estimates are timed; the plan was filled once before the loop and serves every
    // iteration.
    auto sizes = ZEF_Region_sizes(&p, plan);
    benchmark::DoNotOptimize(sizes);
  }
}
BENCHMARK(BM_RegionSizeEstimates)->Unit(benchmark::kMillisecond);

}  // namespace
