// Writes a starting corpus for fuzz_package_load: small packages from the
// builder with every structured section, plain and enciphered, and with the
// older trailers and an old-format program directory.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "package/builder/kpx_writer.h"
#include "package/builder/manifest.h"

namespace {

using nlohmann::json;

json pointList(int n, int base) {
  json list = json::array();
  for (int i = 0; i < n; ++i)
    list.push_back(
        {base + 130 * i, base / 2 + 1010 * (i % 7), 1 + i % 9, 10 * (i % 12), 2 * i % 360});
  return list;
}

json manifest(bool enciphered, const char* programFormat, int pointsPerRegion) {
  return {
      {"enciphered", enciphered},
      {"sections",
       {{"boot", {{"fill", 1u}, {"size", 16u}}},
        {"radarMute", {{"hex", "80ed c760 0000 0000"}}},
        {"voice", {{"hex", "0000 0000 80ed c760"}}},
        {"display1", {{"hex", "7856 3412 80ed c760"}}},
        {"program",
         {{"kind", "programDirectory"},
          {"format", programFormat},
          {"entrySize", std::string(programFormat) == "new" ? 300u : 0u},
          {"entries",
           {{{"model", "RQ17"}, {"image", {{"hex", "0102030405060708"}}}},
            {{"model", "RQ18"}, {"image", {{"hex", "0a0b"}}}}}}}},
        {"gpsData", {{"kind", "gps"}, {"stamp", 1623715200u}, {"points", pointList(4, 1000000)}}},
        {"gpsData2",
         {{"kind", "gps"},
          {"stamp", 1623715200u},
          {"index", true},
          {"points", pointList(4, 1000000)}}},
        {"regionGps",
         {{"kind", "regionGps"},
          {"entries",
           {{{"name", "北京"}, {"points", pointList(pointsPerRegion, 11600000)}},
            {{"name", "上海"}, {"points", json::array()}}}}}},
        {"regionGps2",
         {{"kind", "regionGps"},
          {"entries", {{{"name", "北京"}, {"points", pointList(pointsPerRegion, 11600000)}}}}}},
        {"countryGps",
         {{"kind", "countryGps"},
          {"entries",
           {{{"name", "日本"}, {"displayName", "Japan"}, {"points", pointList(2, 13900000)}}}}}},
        {"countryGps2",
         {{"kind", "countryGps"},
          {"recordSize", 14u},
          {"entries",
           {{{"name", "日本"}, {"displayName", "Japan"}, {"points", pointList(2, 13900000)}}}}}},
        {"soundList",
         {{"kind", "soundList"},
          {"items",
           {{{"displayName", "A"},
             {"kind", 1u},
             {"data", {{"kind", "voiceBank"}, {"items", {{{"id", 1u}, {"hex", "aa"}}}}}}}}}}},
        {"voiceBank", {{"kind", "voiceBank"}, {"items", {{{"id", 10001u}, {"hex", "0102"}}}}}},
        {"pointList",
         {{"kind", "pointList"}, {"recordSize", 24u}, {"points", {{1, 2}, {3, 4}}}}}}}};
}

bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds_package_load CORPUS_DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  int written = 0;
  struct Variant {
    const char* name;
    json manifest;
  };
  const Variant variants[] = {
      {"plain-new", manifest(false, "new", 3)},
      {"plain-old", manifest(false, "old", 2)},
      {"enciphered", manifest(true, "new", 8)},
  };
  for (const auto& v : variants) {
    const auto read = ZEF_Manifest_read(v.manifest, dir);
    if (!read) {
      std::fprintf(stderr, "%s: %s\n", v.name, read.error().c_str());
      return 1;
    }
    const KpxContent& content = *read;
    std::string error;
    if (!write(dir / (std::string("seed-") + v.name + ".kpx"),
               ZEF_Builder_buildKpx(content, &error)))
      return 1;
    ++written;
    // The same sections behind a version 1 trailer (only the first five).
    KpxContent v1;
    v1.trailerVersion = 1;
    for (int n = 1; n <= 5; ++n) {
      const auto s = static_cast<zef::package::Section>(n);
      if (content.sections.count(s)) v1.sections[s] = content.sections.at(s);
    }
    if (!v.manifest["enciphered"].get<bool>()) {
      if (!write(dir / (std::string("seed-") + v.name + "-v1.kpx"),
                 ZEF_Builder_buildKpx(v1, &error)))
        return 1;
      ++written;
    }
  }
  std::printf("wrote %d seeds to %s\n", written, dir.c_str());
  return 0;
}
