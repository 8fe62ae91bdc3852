// Writes a starting corpus for fuzz_zip_reader: the zip targets' archives
// (fuzz/common/zip_seeds.h).
#include "common/seed_writer.h"
#include "common/zip_seeds.h"

int main(int argc, char** argv) {
  fuzz::SeedWriter seeds(argc, argv, "fuzz_seeds_zip_reader");
  if (!seeds.usable()) return 2;
  for (const auto& [name, bytes] : fuzz::zipSeeds()) seeds.put(name + ".zip", bytes);
  return seeds.finish();
}
