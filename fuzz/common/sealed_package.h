// The input as a package whose trailer checksum is right: the trailer (its
// last bytes) is deciphered, resealed and written back, so that inputs get
// past the checksum into the loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "package/builder/trailer_writer.h"
#include "package/cipher.h"
#include "package/trailer.h"

namespace fuzz {

inline std::vector<std::uint8_t> sealedPackage(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  if (bytes.size() >= kTrailerV3.size) {
    const std::span<std::uint8_t> trailer(bytes.data() + bytes.size() - kTrailerV3.size,
                                          kTrailerV3.size);
    ZEF_Cipher_xorKey8(trailer);
    // The span is the trailer's size: sealing cannot fail.
    (void)ZEF_Builder_sealTrailer(trailer, kTrailerV3);
  }
  return bytes;
}

}  // namespace fuzz
