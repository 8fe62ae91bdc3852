// Re-encoding 1,000,000 points: parse a format 2 gps data section and write
// it as format 2 (and format 1), next to copying and reading the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "package/builder/point_encoder.h"
#include "package/point_format.h"
#include "package/point_set.h"
#include "zef_common/mem.h"
#include "zef_common/stream.h"

namespace {

// The count also goes out as the points counter, so a time can be read per point: 50 ms for a pass
// is 50 ns a point.
constexpr std::uint32_t kPoints = 1000000;

// Points in random order over a country-sized area; every 8th carries 4 extra bytes.
std::vector<std::uint8_t> makeSection(bool withExtras) {
  // The fixed seed gives every run the same points, so timings of different runs compare. Each
  // point takes six draws in a fixed order; one draw more or less changes all the points after it.
  std::mt19937 random(12345);
  std::vector<PointSpec> points(kPoints);
  for (std::uint32_t i = 0; i < kPoints; ++i) {
    PointSpec& p = points[i];
    // The draws are unsigned, so the offset is added before the cast: this coordinate runs from
    // 7300000 to 13499999 and the next from 1800000 to 5399999, both well inside 32 signed bits.
    p.coordinate1 = static_cast<std::int32_t>(7300000 + random() % 6200000);
    p.coordinate2 = static_cast<std::int32_t>(1800000 + random() % 3600000);
    p.type = random() % 40;
    p.speed = static_cast<std::int32_t>(10 * (random() % 13));
    p.direction = static_cast<std::uint32_t>(2 * (random() % 180));
    p.span = random() % 400;
    // The last byte is the low byte of i, and i is a multiple of 8 here, so it repeats after 32
    // such points: i = 8 and i = 264 both give 8.
    if (withExtras && i % 8 == 0) p.extra = {1, 2, 3, static_cast<std::uint8_t>(i)};
  }
  GpsSectionSpec recipe;
  recipe.version = 1;
  recipe.stamp = 1623715200;
  recipe.flags = 1;
  recipe.index = true;
  // Must agree with the four bytes put into p.extra above; without extras no point has any and the
  // length is 0.
  recipe.extraLength = withExtras ? 4 : 0;
  recipe.separateExtras = withExtras;
  return ZEF_PointEncoder_section(points, recipe);
}

// The first call builds both sections, whichever it asks for, so the benchmarks call this before
// their timed loop. The references stay valid until the program ends.
const std::vector<std::uint8_t>& section(bool withExtras) {
  static const std::vector<std::uint8_t> plain = makeSection(false);
  static const std::vector<std::uint8_t> extras = makeSection(true);
  return withExtras ? extras : plain;
}

// The section in a temporary file, removed at exit.
struct TempFile {
  std::filesystem::path path;
  explicit TempFile(const std::vector<std::uint8_t>& bytes)
      : path(std::filesystem::temp_directory_path() /
             ("tarnlo_bench_points_" + std::to_string(::getpid()) + ".bin")) {
    // The stream is a temporary, closed at the end of this statement, so the bytes have left its
    // buffer before a benchmark opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() {
    // With the error code a failed removal is ignored; an exception leaving a destructor would end
    // the program.
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

// Call it after the timed loop, when the iteration count is final. The rate is per byte of the
// source section, so the results of the callers can be set side by side.
void report(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
  state.counters["points"] = kPoints;
}

void BM_MemcpySection(benchmark::State& state) {
  const auto& src = section(false);
  std::vector<std::uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    // Makes the compiler assume the copied bytes are read, so it cannot drop the copy as unused.
    benchmark::ClobberMemory();
  }
  report(state, src.size());
}

void BM_ReadSectionFile(benchmark::State& state) {
  const auto& src = section(false);
  TempFile file(src);
  for (auto _ : state) {
    // Allocated and zero-filled inside the loop, so each pass pays for that and for opening the
    // file as well as for the read.
    std::vector<std::uint8_t> bytes(src.size());
    std::ifstream in(file.path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(bytes.data());
  }
  report(state, src.size());
}

void BM_Parse(benchmark::State& state) {
  const auto& src = section(state.range(0) != 0);
  PointSetPtr set(ZEF_PointSet_create());
  for (auto _ : state) {
    if (!ZEF_PointSet_parse(src, set.get(), nullptr, true)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(set->points.data());
  }
  report(state, src.size());
}

void BM_ParseToFormat2(benchmark::State& state) {
  const auto& src = section(state.range(0) != 0);
  PointSetPtr set(ZEF_PointSet_create());
  for (auto _ : state) {
    if (!ZEF_PointSet_parse(src, set.get(), nullptr, true)) state.SkipWithError("parse failed");
    std::uint32_t size = 0;
    std::uint8_t* out = ZEF_PointSet_toFormat2(set.get(), &size);
    if (!out) state.SkipWithError("format 2 failed");
    benchmark::DoNotOptimize(out);
    // The returned buffer belongs to the caller and is released in every pass, so the time
    // includes the release.
    ZEF_Mem_free(out);
  }
  report(state, src.size());
}

void BM_ParseToFormat1(benchmark::State& state) {
  const auto& src = section(false);
  PointSetPtr set(ZEF_PointSet_create());
  for (auto _ : state) {
    if (!ZEF_PointSet_parse(src, set.get(), nullptr, false)) state.SkipWithError("parse failed");
    std::uint32_t size = 0;
    std::uint8_t* out = ZEF_PointSet_toFormat1(set.get(), &size);
    if (!out) state.SkipWithError("format 1 failed");
    benchmark::DoNotOptimize(out);
    ZEF_Mem_free(out);
  }
  report(state, src.size());
}

// Sorting alone: a parsed set is shuffled back before each sort.
void BM_SortOnly(benchmark::State& state) {
  PointSetPtr parsed(ZEF_PointSet_create());
  if (!ZEF_PointSet_parse(section(false), parsed.get(), nullptr, true)) {
    state.SkipWithError("parse failed");
    return;
  }
  PointSetPtr set(ZEF_PointSet_create());
  for (auto _ : state) {
    state.PauseTiming();
    // Restores the parsed order while the clock is stopped. Without it every pass after the first
    // would sort points that are already sorted.
    set->points = parsed->points;
    state.ResumeTiming();
    ZEF_PointSet_sort(set.get());
    benchmark::DoNotOptimize(set->points.data());
  }
  // Only the point count is reported, since a sort handles parsed points and no section bytes.
  state.counters["points"] = kPoints;
}

}  // namespace

BENCHMARK(BM_MemcpySection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSectionFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseToFormat2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseToFormat1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortOnly)->Unit(benchmark::kMillisecond);
