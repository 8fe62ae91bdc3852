// Writes a starting corpus for fuzz_manifest: the manifests the package
// seeds are built from (every structured kind), as JSON text, and a few
// small ones with the plain kinds and the trailer fields.
#include <string>

#include "common/package_seeds.h"
#include "common/seed_writer.h"

int main(int argc, char** argv) {
  fuzz::SeedWriter seeds(argc, argv, "fuzz_seeds_manifest");
  if (!seeds.usable()) return 2;
  for (const auto& [name, m] : fuzz::seedManifests()) seeds.put(name + ".json", m.dump(1));
  seeds.put("plain.json",
            std::string_view(R"({"trailerVersion": 2, "client": "TOLV", "comment": "x",
              "sections": {"boot": {"fill": 7, "size": 300}, "voice": {"hex": "01 02 03"},
                           "gpsData": {"fill": 0, "size": 8}}})"));
  seeds.put("v3-format4.json",
            std::string_view(R"({"trailerVersion": 3, "formatVersion": 4, "enciphered": true,
              "sections": {"voiceAlt": {"hex": "aa"}, "radarMute": {"fill": 1, "size": 9}}})"));
  seeds.put("refused.json", std::string_view(R"({"sections": {"nope": {"fill": 0, "size": 1}}})"));
  return seeds.finish();
}
