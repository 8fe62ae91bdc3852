// Reading section bytes from a package stream with the file's own bounds:
// a locator that reaches past the end of the stream never sizes a buffer.
// Also the read-only stream over caller bytes that loading from memory uses.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zef_common/buffer.h"
#include "zef_common/stream.h"

// Reads `size` bytes at `offset` into `out` (replaced; not cleared first,
// the read fills it). False, with `out` empty, when they do not lie inside
// the first `streamSize` bytes, memory runs out, the seek fails or the read
// is short.
bool ZEF_Section_read(ZEF_Stream* stream, std::uint32_t streamSize, std::uint32_t offset,
                      std::uint32_t size, ZEF_Buffer* out);

// A read-only stream over bytes the caller keeps alive; unlike a memory
// stream its size is the whole span from the start.
ZEF_Stream* ZEF_Section_openSpanStream(std::span<const std::uint8_t> bytes);
