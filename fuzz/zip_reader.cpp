// Fuzzes the zip reader with any bytes as the archive, in memory: the
// directory walked to its end, every entry within the bound read. The walk
// never hands out more entries than the end record announces, a broken one
// ends it, and a read opens once, never hands on more than the entry's
// size, and succeeds only with all of it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/check.h"
#include "zef_common/zip_reader.h"

using fuzz::check;

namespace {

constexpr std::uint64_t kLimit = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ZEF_Result<ZEF_ZipReader> reader = ZEF_ZipReader::openMemory({data, size});
  if (!reader) return 0;
  const std::uint64_t announced = reader->entryCount();
  std::uint64_t walked = 0;
  while (!reader->atEnd()) {
    ZEF_Result<ZEF_ZipEntry> entry = reader->next();
    if (!entry) {
      check(reader->atEnd() && !reader->next());
      break;
    }
    check(++walked <= announced);
    // As the extraction does: an entry over the bound is never read.
    if (entry->size > kLimit) continue;
    std::uint64_t got = 0;
    int opened = 0;
    const ZEF_Result<void> done = reader->read(
        *entry,
        [&](std::span<const std::uint8_t> piece) {
          check(opened == 1 && !piece.empty());
          got += piece.size();
          check(got <= entry->size);
          return true;
        },
        [&] { ++opened; });
    check(opened <= 1);
    if (done) check(opened == 1 && got == entry->size);
  }
  return 0;
}
