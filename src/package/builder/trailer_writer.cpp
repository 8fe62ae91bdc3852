/*
 * Builds a trailer from the layout of the requested version: fields go into a zeroed buffer at the
 * layout's offsets, then sealing adds the checksum and scrambles the result.
 */
#include "package/builder/trailer_writer.h"

#include <algorithm>

#include "package/cipher.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

namespace b = zef::bytes;

bool ZEF_Builder_sealTrailer(std::span<std::uint8_t> plain, const TrailerLayout& layout) {
  if (plain.size() != layout.size) return false;
  // The checksum is taken over plain bytes, so it must be stored before the XOR, which then covers
  // it too.
  b::setLe32(plain, layout.checksumAt, ZEF_Mem_byteSum(plain.first(layout.checksumAt)));
  ZEF_Cipher_xorKey8(plain);
  return true;
}

std::vector<std::uint8_t> ZEF_Builder_writeTrailer(const TrailerContent& content) {
  const TrailerLayout* layout = ZEF_Trailer_layout(content.version);
  if (!layout) return {};
  // A nonzero locator beyond this version's count is refused, not silently dropped.
  for (std::size_t i = static_cast<std::size_t>(layout->locatorCount); i < content.locators.size();
       ++i)
    if (content.locators[i].offset != 0 || content.locators[i].size != 0) return {};

  std::vector<std::uint8_t> t(layout->size, 0);
  b::setLe32(t, 0, layout->recordLength);
  // An offset of 0 means that the layout lacks this field; the magic below follows the same rule.
  if (layout->formatVersionAt) b::setLe32(t, layout->formatVersionAt, content.formatVersion);
  std::copy(content.client.begin(), content.client.end(),
            t.begin() + static_cast<std::ptrdiff_t>(layout->clientAt));
  for (int n = 1; n <= layout->locatorCount; ++n) {
    const std::size_t at = layout->locatorsAt + static_cast<std::size_t>(n - 1) * kLocatorSize;
    b::setLe32(t, at, content.locators[static_cast<std::size_t>(n - 1)].offset);
    b::setLe32(t, at + 4, content.locators[static_cast<std::size_t>(n - 1)].size);
  }
  if (layout->magicAt)
    b::setLe32(t, layout->magicAt, content.enciphered ? kTrailerMagicTea : kTrailerMagicPlain);
  if (!ZEF_Builder_sealTrailer(t, *layout)) return {};
  return t;
}
