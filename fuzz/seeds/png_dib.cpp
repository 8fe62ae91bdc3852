// Writes a starting corpus for fuzz_png_dib: the PNG targets' pictures
// (fuzz/common/png_seeds.h).
#include "common/png_seeds.h"
#include "common/seed_writer.h"

int main(int argc, char** argv) {
  fuzz::SeedWriter seeds(argc, argv, "fuzz_seeds_png_dib");
  if (!seeds.usable()) return 2;
  for (const auto& [name, bytes] : fuzz::pngSeeds()) seeds.put(name + ".png", bytes);
  return seeds.finish();
}
