// Writes a starting corpus for fuzz_package_load: the package seeds of
// common/package_seeds.h.
#include <cstdio>

#include "common/package_seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds_package_load CORPUS_DIR\n");
    return 2;
  }
  const int written = fuzz::writePackageSeeds(argv[1]);
  if (written < 0) return 1;
  std::printf("wrote %d seeds to %s\n", written, argv[1]);
  return 0;
}
