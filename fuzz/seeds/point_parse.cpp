// Writes a starting corpus for fuzz_point_parse: gps data sections in every
// layout and record form the parser reads, small enough to mutate quickly.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package/builder/point_encoder.h"

namespace {

// Makes n points from their index alone, with fields cycling at different lengths so that many
// combinations turn up in few points.
std::vector<PointSpec> points(std::uint32_t n, std::uint32_t extra) {
  std::vector<PointSpec> out;
  for (std::uint32_t i = 0; i < n; ++i) {
    PointSpec p;
    p.coordinate1 = static_cast<std::int32_t>(1160000 + 37 * i);
    p.coordinate2 = static_cast<std::int32_t>(399000 - 13 * (i % 5));
    p.type = i % 9;
    p.speed = static_cast<std::int32_t>(10 * (i % 16));
    // Set only when the speed is above 20: point 3 has 30 and 15, point 2 has 20 and 0.
    p.secondSpeed = p.speed > 20 ? p.speed - 15 : 0;
    // Every third point, from point 0 on, gets 511, outside the 0 to 359 of the others; point 4
    // gets 8.
    p.direction = (i % 3) ? 2 * i % 360 : 511;
    p.span = 100 + i;
    p.flag = i % 2;
    p.extended = i % 4 != 0;
    // Only odd points carry extra bytes, so sections mix points with and without them. Point 5 is
    // filled with 6.
    if (extra && i % 2) p.extra.assign(extra, static_cast<std::uint8_t>(i + 1));
    out.push_back(p);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  int n = 0;
  // An empty result from the encoder writes no file and uses no number.
  auto save = [&](const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return;
    std::ofstream(dir / ("seed_" + std::to_string(n++)), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  for (std::uint32_t count : {0u, 1u, 7u, 40u}) {
    for (std::uint32_t version : {1u, 2u}) {
      // Runs through all four combinations of the two lowest flag bits.
      for (std::uint32_t flags = 0; flags < 4; ++flags) {
        for (bool separate : {false, true}) {
          GpsSectionSpec s;
          s.version = version;
          s.stamp = 1623715200;
          s.flags = flags;
          s.extraLength = 4;
          s.separateExtras = separate;
          // Only the counts 7 and 40 get an index; both exceed the 3 points of a bucket.
          s.index = count > 3;
          s.indexBucketPoints = 3;
          save(ZEF_PointEncoder_section(points(count, 4), s));
        }
      }
    }
    for (bool shortForm : {false, true}) {
      for (GpsSectionLayout layout : {GpsSectionLayout::format2Plain, GpsSectionLayout::sized}) {
        GpsSectionSpec s;
        s.layout = layout;
        s.stamp = 1623715200;
        s.shortForm = shortForm;
        s.extraLength = shortForm ? 4 : 0;
        save(ZEF_PointEncoder_section(points(count, 4), s));
        // The same spec is used again, so layout, stamp and form carry over. The points are made
        // anew with 6 extra bytes to match the new length.
        s.extraLength = 6;
        s.separateExtras = true;
        save(ZEF_PointEncoder_section(points(count, 6), s));
      }
    }
    GpsSectionSpec plain;
    plain.layout = GpsSectionLayout::stampCount;
    plain.stamp = 1623715200;
    // Made with no extra bytes, unlike the other layouts. Each count gives at most 16 + 8 + 1 = 25
    // seeds, 100 in all.
    save(ZEF_PointEncoder_section(points(count, 0), plain));
  }
  std::printf("%d seeds in %s\n", n, dir.c_str());
  return 0;
}
