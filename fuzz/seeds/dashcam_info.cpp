// Writes a starting corpus for fuzz_dashcam_info: a whole "info.bin", short
// ones and one without its marker.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "zef_common/bytes.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::vector<std::uint8_t> whole(44);
  zef::bytes::storeLe32(whole.data(), 0x12345678);
  // Words 1 to 10 fill bytes 4 to 43, each with its own number repeated: word 3 is 03 03 03 03.
  for (std::size_t i = 1; i < 11; ++i) zef::bytes::storeLe32(whole.data() + 4 * i, 0x01010101u * i);
  // The lengths are 44, 12, 14 and 44; 14 ends in the middle of a word.
  std::vector<std::vector<std::uint8_t>> seeds = {
      whole, {whole.begin(), whole.begin() + 12}, {whole.begin(), whole.begin() + 14}, whole};
  // Only the last copy changes: its first byte goes from 0x78 to 0x79, which spoils the marker.
  seeds.back()[0] ^= 1;
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream(std::filesystem::path(argv[1]) / ("seed" + std::to_string(i)), std::ios::binary)
        .write(reinterpret_cast<const char*>(seeds[i].data()),
               static_cast<std::streamsize>(seeds[i].size()));
  }
  return 0;
}
