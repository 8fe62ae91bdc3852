// Writes a starting corpus for fuzz_image_load: the PNG targets' pictures
// (fuzz/common/png_seeds.h).
#include "common/png_seeds.h"
#include "common/seed_writer.h"

int main(int argc, char** argv) {
  fuzz::SeedWriter seeds(argc, argv, "fuzz_seeds_image_load");
  if (!seeds.usable()) return 2;
  for (const auto& [name, bytes] : fuzz::pngSeeds()) seeds.put(name + ".png", bytes);
  return seeds.finish();
}
