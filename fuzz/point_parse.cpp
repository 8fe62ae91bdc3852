// Fuzzes the gps data parser in both layouts families, then the two writers
// over whatever parsed, and checks that a versioned format 2 output parses
// back to the same number of points.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/check.h"
#include "package/point_format.h"
#include "package/point_set.h"
#include "package/roll.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

using fuzz::check;

namespace {

// The set is the one just parsed. The count is taken before either writer runs, so both outputs
// are held to what the parser produced.
void writeBoth(PointSet* set) {
  const std::size_t count = set->points.size();
  std::uint32_t size = 0;
  std::uint8_t* f1 = ZEF_PointSet_toFormat1(set, &size);
  check(f1 != nullptr);
  {
    // Format 1 comes out scrambled, so it is descrambled in place, from a fresh roll state, before
    // the count at byte 4 can be read.
    ZEF_RollState roll = ZEF_Roll_beginDescramble();
    ZEF_Roll_descramble(&roll, f1, size);
    const std::span<const std::uint8_t> out(f1, size);
    check(zef::bytes::le32(out, 4) == count);
  }
  ZEF_Mem_free(f1);

  std::uint8_t* f2 = ZEF_PointSet_toFormat2(set, &size);
  check(f2 != nullptr);
  // Only versions 1 and 2 must parse back; for other versions a non-null result is enough.
  if (set->version == 1 || set->version == 2) {
    PointSetPtr again(ZEF_PointSet_create());
    check(ZEF_PointSet_parse({f2, size}, again.get(), nullptr, true) == 1);
    check(again->points.size() == count);
  }
  ZEF_Mem_free(f2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // One set serves all four parses, so each must clear what the last one left, or the empty check
  // after a failed parse would trip.
  PointSetPtr set(ZEF_PointSet_create());
  if (!set) return 0;
  PointTypeFilter some;
  some.fill(0x55);
  const PointTypeFilter* filters[] = {nullptr, &some};
  for (bool format2 : {false, true}) {
    for (const PointTypeFilter* filter : filters) {
      if (ZEF_PointSet_parse(bytes, set.get(), filter, format2)) {
        check(set->extraLength <= kPointExtraMax);
        writeBoth(set.get());
      } else {
        check(set->points.empty());
      }
    }
  }
  return 0;
}
