// Zip bombs for the extraction tests: one entry of zero bytes, deflated, that
// unpacks to far more than its archive holds. The deflate data of one MiB of
// zeros is made once and repeated (each piece ends in a full flush, so no
// piece refers to another), so a gigabyte entry costs milliseconds to make.
// Optionally both headers claim another uncompressed size, for an entry
// that lies about what it holds. Link zlib (ZLIB::ZLIB) to use it.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/zip_writer.h"

namespace testsupport {

inline constexpr std::uint64_t kBombPiece = 1u << 20;

// Raw deflate data of `pieces` MiB of zeros, and its CRC-32.
inline bool deflatedZeros(std::uint64_t pieces, std::string* data, std::uint32_t* crc) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  std::vector<unsigned char> zeros(kBombPiece, 0), out(kBombPiece);
  const auto run = [&](unsigned char* in, unsigned inSize, int flush) {
    std::string produced;
    z.next_in = in;
    z.avail_in = inSize;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      produced.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
    return produced;
  };
  const std::string piece = run(zeros.data(), static_cast<unsigned>(zeros.size()), Z_FULL_FLUSH);
  const std::string tail = run(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  data->clear();
  data->reserve(piece.size() * pieces + tail.size());
  for (std::uint64_t i = 0; i < pieces; ++i) data->append(piece);
  data->append(tail);
  const uLong pieceCrc = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
  uLong total = 0;
  for (std::uint64_t i = 0; i < pieces; ++i)
    total = crc32_combine(total, pieceCrc, static_cast<z_off_t>(kBombPiece));
  *crc = static_cast<std::uint32_t>(total);
  return true;
}

// An archive of `before` (small named entries first, if any) and then the
// bomb `name` of `mebibytes` MiB of zeros (below 4 GiB); empty when it
// cannot be made. `claimed`: the uncompressed size both headers give instead.
inline std::string makeZipBomb(
    const std::string& name, std::uint64_t mebibytes, std::optional<std::uint32_t> claimed = {},
    const std::vector<std::pair<std::string, std::string>>& before = {}) {
  const std::uint64_t size = mebibytes * kBombPiece;
  if (size >= 0xFFFFFFFFu) return {};
  ZipItem bomb{name};
  bomb.packed.emplace();
  std::uint32_t crc = 0;
  if (!deflatedZeros(mebibytes, &*bomb.packed, &crc)) return {};
  bomb.crc = crc;
  bomb.size = claimed ? *claimed : static_cast<std::uint32_t>(size);
  std::vector<ZipItem> items;
  for (const auto& [entry, bytes] : before) items.push_back({entry, bytes});
  items.push_back(std::move(bomb));
  return makeZip(items);
}

// The same bomb as a file at `path`.
inline bool writeZipBomb(const std::filesystem::path& path, const std::string& name,
                         std::uint64_t mebibytes, std::optional<std::uint32_t> claimed = {},
                         const std::vector<std::pair<std::string, std::string>>& before = {}) {
  const std::string bytes = makeZipBomb(name, mebibytes, claimed, before);
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace testsupport
