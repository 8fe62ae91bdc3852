// One section kept as its bytes: most of a package's sections are blobs that
// the selection hands to the device writers as they are.
#pragma once

#include <cstdint>

#include "package/package_stamp.h"
#include "zef_common/buffer.h"

struct PackageBlob {
  // The section's bytes, TEA-deciphered when the package was enciphered.
  // Empty: the package has no such section (or it could not be read).
  ZEF_Buffer data;
  // The bytes are kept rolling-XOR scrambled; writers tell the device so and
  // compute checksums over the descrambled bytes.
  bool storedScrambled = false;
  PackageStamp stamp;

  std::uint32_t size() const { return static_cast<std::uint32_t>(data.size()); }
  bool empty() const { return data.empty(); }
};
