// Zip bombs for the extraction tests: one entry of zero bytes, deflated, that
// unpacks to far more than its archive holds. The deflate data of one MiB of
// zeros is made once and repeated (each piece ends in a full flush, so no
// piece refers to another), so a gigabyte entry costs milliseconds to make.
// Optionally both headers then claim another uncompressed size, for an
// entry that lies about what it holds.
#pragma once

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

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

// An archive at `path` with `before` (small named entries first, if any) and
// then the bomb `name` of `mebibytes` MiB of zeros. `claimed`: the
// uncompressed size both headers give instead (below 4 GiB).
inline bool writeZipBomb(const std::filesystem::path& path, const std::string& name,
                         std::uint64_t mebibytes, std::optional<std::uint32_t> claimed = {},
                         const std::vector<std::pair<std::string, std::string>>& before = {}) {
  std::string data;
  std::uint32_t crc = 0;
  if (!deflatedZeros(mebibytes, &data, &crc)) return false;
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  zip_fileinfo info{};
  bool ok = true;
  for (const auto& [entry, bytes] : before) {
    ok = ok && zipOpenNewFileInZip64(zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
    ok = ok &&
         (bytes.empty() ||
          zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK);
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  const std::uint64_t size = mebibytes * kBombPiece;
  const int zip64 = size >= 0xFFFFFFFFu ? 1 : 0;
  ok = ok && zipOpenNewFileInZip2_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, Z_BEST_COMPRESSION, 1, zip64) == ZIP_OK;
  for (std::size_t at = 0; ok && at < data.size(); at += 1u << 30) {
    const std::size_t n = std::min<std::size_t>(data.size() - at, 1u << 30);
    ok = zipWriteInFileInZip(zip, data.data() + at, static_cast<unsigned>(n)) == ZIP_OK;
  }
  ok = ok && zipCloseFileInZipRaw64(zip, size, crc) == ZIP_OK;
  ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  if (!ok || !claimed) return ok;

  // Both headers of the bomb (the last entry) claim the other size: the
  // local header's uncompressed size at 22, the central one's at 24.
  std::string bytes = slurp(path);
  const std::size_t local = bytes.rfind(std::string("PK\x03\x04", 4), bytes.rfind("PK\x01\x02"));
  const std::size_t central = bytes.rfind(std::string("PK\x01\x02", 4));
  if (local == std::string::npos || central == std::string::npos || zip64) return false;
  for (int i = 0; i < 4; ++i) {
    bytes[local + 22 + i] = static_cast<char>(*claimed >> (8 * i));
    bytes[central + 24 + i] = static_cast<char>(*claimed >> (8 * i));
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return true;
}

}  // namespace testsupport
