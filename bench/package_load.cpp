// ZEF_Package_load of a large enciphered package (a million points in each
// of gpsData, gpsData2, regionGps and regionGps2) next to what it cannot do
// without: reading the file into memory, and reading it plus deciphering its
// TEA sections on one thread with the generic kernel (the reference the load
// is compared with) or on every core. The load deciphers on every core, so
// it is timed by the clock on the wall.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_packages.h"
#include "package/cipher.h"
#include "package/package.h"
#include "package/section_table.h"
#include "package/trailer.h"
#include "zef_common/stream.h"

namespace {

using benchpackages::PackageFile;

const PackageFile& bigPackage() { return benchpackages::bigPackage("package-load"); }

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::filesystem::file_size(path)));
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    std::abort();
  return bytes;
}

void BM_ReadFile(benchmark::State& state) {
  const PackageFile& big = bigPackage();
  for (auto _ : state) {
    std::vector<std::uint8_t> data = readFile(big.path);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big.bytes));
}

// The floor of a load on one thread: the file in memory and every TEA
// section deciphered (argument 0: one thread, generic kernel; 1: every core).
void BM_ReadAndDecipher(benchmark::State& state) {
  const PackageFile& big = bigPackage();
  const bool everyCore = state.range(0) != 0;
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes = readFile(big.path);
    std::uint8_t* data = bytes.data();
    const auto size = static_cast<std::uint32_t>(bytes.size());
    ZEF_StreamPtr stream(ZEF_Stream_openMemory(data, size, ZEF_STREAM_READ));
    ZEF_Stream_seek(stream.get(), static_cast<std::int32_t>(size));
    PackageTrailer t;
    if (ZEF_Package_readTrailer(stream.get(), &t, nullptr) != 1) std::abort();
    for (const auto& s : zef::package::kSections)
      if (ZEF_Trailer_sectionEnciphered(&t, s.index) && t.locatorSize(s.index)) {
        std::uint8_t* section = data + t.locatorOffset(s.index);
        if (everyCore) {
          ZEF_Cipher_teaDecipher(section, t.locatorSize(s.index));
        } else {
          ZEF_Cipher_teaDecipherWith(ZEF_TeaKernel::generic, section, t.locatorSize(s.index));
        }
      }
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big.bytes));
}

void BM_PackageLoad(benchmark::State& state) {
  const PackageFile& big = bigPackage();
  std::size_t entries = 0;
  for (auto _ : state) {
    PackagePtr p = ZEF_Package_load(big.path);
    if (!p) std::abort();
    entries = p->regionGps2.entries.size();
    benchmark::DoNotOptimize(p.get());
  }
  if (entries != benchpackages::kBigRegions) std::abort();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big.bytes));
  state.counters["points"] = static_cast<double>(benchpackages::kBigPoints);
}

void BM_PackageLoadMemory(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = readFile(bigPackage().path);
  for (auto _ : state) {
    PackagePtr p = ZEF_Package_loadMemory(bytes);
    benchmark::DoNotOptimize(p.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndDecipher)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackageLoad)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackageLoadMemory)->UseRealTime()->Unit(benchmark::kMillisecond);
