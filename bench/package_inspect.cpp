// What `tarnlo-cli inspect` costs on the big enciphered package (the load
// benchmark's), next to a plain read of the same file in 128 KiB pieces as
// cat does it. Timed by the clock on the wall, as a user sees it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "bench_packages.h"
#include "cli/inspect_report.h"
#include "package/trailer.h"
#include "zef_common/input_file.h"

namespace {

const benchpackages::PackageFile& bigPackage() {
  return benchpackages::bigPackage("package-inspect");
}

void BM_CatRead(benchmark::State& state) {
  const auto& big = bigPackage();
  std::vector<char> buffer(128 * 1024);
  for (auto _ : state) {
    const int fd = ::open(big.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    std::uint64_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
    ::close(fd);
    if (total != big.bytes) std::abort();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big.bytes));
}

void BM_InspectReport(benchmark::State& state) {
  const auto& big = bigPackage();
  for (auto _ : state) {
    auto file = ZEF_InputFile_open(big.path);
    if (!file) std::abort();
    PackageTrailer trailer;
    if (!ZEF_Package_readTrailer(file->stream.get(), &trailer, nullptr)) std::abort();
    const InspectJson report = ZEF_Inspect_report(file->stream.get(), trailer, file->size);
    if (!report["loadError"].is_null() || report["regionGps2"]["entries"].size() != 34)
      std::abort();
    benchmark::DoNotOptimize(report);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big.bytes));
}

}  // namespace

BENCHMARK(BM_CatRead)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectReport)->UseRealTime()->Unit(benchmark::kMillisecond);
