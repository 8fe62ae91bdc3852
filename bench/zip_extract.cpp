// Zip extraction throughput on a 50 MB archive's worth of content: a tool
// bundle of many files (ZEF_Zip_extractAll), one large package entry into a
// file (ZEF_Zip_extractNamed) and into memory (ZEF_Zip_extractPackage),
// deflated and stored. The archives are written once, with the tests' zip
// writer, into a temporary folder; each iteration extracts into a fresh target there.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/temp_dir.h"
#include "support/zip_writer.h"
#include "zef_common/stream.h"
#include "zef_common/zip.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kTotal = 50 * kMiB;
// The total divides evenly: 52428800 / 200 gives 262144 bytes a file, so the bundle unpacks to
// exactly kTotal, the figure finish() counts per iteration.
constexpr std::size_t kBundleFiles = 200;

// Bytes that deflate to about half: runs and repeats among noise, as
// firmware and point data do.
std::string content(std::size_t size, std::uint32_t seed) {
  std::string s(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  // About one byte in four is noise, picked by the low two bits of r and taken from its high byte.
  // The others hold one value for 64 bytes at a time: offset 130 gives 130 / 64 = 2, and the
  // values repeat after 1024 bytes.
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    const std::uint32_t r = x >> 16;
    s[i] = (r & 3) == 0 ? static_cast<char>(r >> 8) : static_cast<char>((i / 64) & 0x0F);
  }
  return s;
}

bool writeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries,
              bool stored) {
  std::vector<testsupport::ZipItem> items;
  for (const auto& [name, data] : entries) items.push_back({name, data, stored});
  return testsupport::writeZip(path, items);
}

struct Archives {
  testsupport::TempDir dir;
  fs::path bundle, package, storedPackage;

  Archives() {
    std::vector<std::pair<std::string, std::string>> files;
    // Twenty files share a folder, so file 45 lands in tool/part2. The index is also the seed,
    // which gives the files differing noise.
    for (std::size_t i = 0; i < kBundleFiles; ++i)
      files.emplace_back(
          "tool/part" + std::to_string(i / 20) + "/file" + std::to_string(i) + ".bin",
          content(kTotal / kBundleFiles, static_cast<std::uint32_t>(i)));
    bundle = dir / "bundle.zip";
    package = dir / "package.zip";
    storedPackage = dir / "stored.zip";
    const std::vector<std::pair<std::string, std::string>> one = {
        {"readme.txt", "read me"}, {"data/update.kpx", content(kTotal, 7)}};
    // A failure of any of the three writes clears bundle, so an empty bundle path means that none
    // of the archives may be used.
    if (!writeZip(bundle, files, false) || !writeZip(package, one, false) ||
        !writeZip(storedPackage, one, true))
      bundle.clear();
  }
};

const Archives& archives() {
  // Built on the first call and kept, because the library may run a benchmark function several
  // times to settle its iteration count. Callers get it before their timed loop.
  static const Archives a;
  return a;
}

void finish(benchmark::State& state, const fs::path& archive) {
  // Throughput counts unpacked bytes, so deflated and stored runs compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
  std::error_code ec;
  state.counters["archive_MiB"] = static_cast<double>(fs::file_size(archive, ec)) / kMiB;
}

void BM_ExtractAllBundle(benchmark::State& state) {
  const Archives& a = archives();
  if (a.bundle.empty()) return state.SkipWithError("the archives could not be written");
  const fs::path target = a.dir / "all";
  for (auto _ : state) {
    // SkipWithError does not leave the loop by itself, hence the return.
    if (!ZEF_Zip_extractAll(a.bundle, target)) return state.SkipWithError("extraction failed");
    // Removal is kept off the clock, and the next iteration again starts without a target.
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
  }
  finish(state, a.bundle);
}

void extractNamed(benchmark::State& state, const fs::path& archive) {
  const fs::path target = archives().dir / "update.kpx";
  for (auto _ : state) {
    // The entry is stored as data/update.kpx but asked for without its folder, so this run depends
    // on a lookup by the last part of the name.
    if (!ZEF_Zip_extractNamed(archive, "update.kpx", target))
      return state.SkipWithError("extraction failed");
    state.PauseTiming();
    fs::remove(target);
    state.ResumeTiming();
  }
  finish(state, archive);
}

void BM_ExtractNamedDeflated(benchmark::State& state) {
  // The bundle path is tested although the package is read, since it carries the failure of every
  // archive.
  if (archives().bundle.empty()) return state.SkipWithError("the archives could not be written");
  extractNamed(state, archives().package);
}

void BM_ExtractNamedStored(benchmark::State& state) {
  if (archives().bundle.empty()) return state.SkipWithError("the archives could not be written");
  extractNamed(state, archives().storedPackage);
}

void BM_ExtractPackageToMemory(benchmark::State& state) {
  const Archives& a = archives();
  if (a.bundle.empty()) return state.SkipWithError("the archives could not be written");
  for (auto _ : state) {
    // A new stream for each iteration starts empty; opening and releasing it are part of the
    // measured time.
    ZEF_StreamPtr memory(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
    const bool ok = ZEF_Zip_extractPackage(a.package, memory.get(),
                                           [](int step, std::string_view name, std::uint64_t) {
                                             // Answers 1 just for a .kpx name at step 0:
                                             // readme.txt gets 0, data/update.kpx gets 1.
                                             return step == 0 && name.ends_with(".kpx") ? 1 : 0;
                                           });
    if (!ok) return state.SkipWithError("extraction failed");
    // Keeps the optimizer from treating the extracted bytes as unused.
    benchmark::DoNotOptimize(ZEF_Stream_memoryData(memory.get()));
  }
  finish(state, a.package);
}

BENCHMARK(BM_ExtractAllBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractNamedDeflated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractNamedStored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractPackageToMemory)->Unit(benchmark::kMillisecond);

}  // namespace
