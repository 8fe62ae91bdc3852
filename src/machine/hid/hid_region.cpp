/*
 * Builds the padded buffer and checksum for one region write. For scrambled data the buffer is
 * also the scratch space: it is descrambled in place, summed, then overwritten with the source.
 * Padding is filled in last, so the two forms count it differently.
 */
#include "machine/hid/hid_region.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "machine/hid/hid_frame.h"
#include "package/roll.h"
#include "zef_common/mem.h"

std::optional<ZEF_HidRegion> ZEF_HidRegion_prepare(std::span<const std::uint8_t> source,
                                                   bool scrambled) {
  // The largest whole number of pages below 32 bits, so rounding up cannot pass the limit.
  constexpr std::size_t kMax =
      std::numeric_limits<std::uint32_t>::max() / kHidMemoryUnit * kHidMemoryUnit;
  if (source.empty() || source.size() > kMax) return std::nullopt;
  const std::size_t length = source.size();
  const std::size_t rounded = (length + kHidMemoryUnit - 1) / kHidMemoryUnit * kHidMemoryUnit;
  ZEF_HidRegion region;
  try {
    region.bytes.resize(rounded);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  std::uint8_t* buffer = region.bytes.data();
  std::memcpy(buffer, source.data(), length);
  const std::uint32_t pad = static_cast<std::uint32_t>(rounded - length);
  if (scrambled) {
    ZEF_RollState state = ZEF_Roll_beginDescramble();
    ZEF_Roll_descramble(&state, buffer, length);
    // The padding is not in the buffer yet: 300 bytes round to 512, so 212 * 0xFF is added.
    region.checksum = ZEF_Mem_byteSum(buffer, length) + 0xFFu * pad;
    std::memcpy(buffer, source.data(), length);
    region.plainLength = static_cast<std::uint32_t>(length);
  }
  std::fill(buffer + length, buffer + rounded, 0xFF);
  // Must follow the fill, since this sum reads the padding from the buffer.
  if (!scrambled) region.checksum = ZEF_Mem_byteSum(buffer, rounded);
  return region;
}
