// The packages the package targets start from: small packages from the
// builder with every structured section, plain and enciphered, with the
// older trailers and an old-format program directory.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "package/builder/kpx_writer.h"
#include "package/builder/manifest.h"

namespace fuzz {

using nlohmann::json;

// Each point is an array of five numbers derived from its position: with base 1000000, i = 1 gives
// 1000130, 501010, 2, 10 and 2. The remainders make the later values repeat while the first keeps
// rising. Starting from json::array() makes n = 0 an empty array and not null.
inline json pointList(int n, int base) {
  json list = json::array();
  for (int i = 0; i < n; ++i)
    list.push_back(
        {base + 130 * i, base / 2 + 1010 * (i % 7), 1 + i % 9, 10 * (i % 12), 2 * i % 360});
  return list;
}

// In these braces a list made up only of pairs that start with a string becomes a JSON object and
// other lists become arrays, so a list with one entry needs its extra pair of braces. The format
// is compared as a std::string because comparing two char pointers would compare addresses; "new"
// gives an entry size of 300, anything else 0. pointsPerRegion sets the length of the first
// region's list in both region sections, while the second region of regionGps stays empty to cover
// that case.
inline json manifest(bool enciphered, const char* programFormat, int pointsPerRegion) {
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

inline bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // An existing file is emptied first, so a shorter seed leaves no tail of an older one. If the
  // file cannot be opened, the write does nothing and the result is false.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// One disk profile whose voice filters exclude ids, over a voice bank that
// holds them.
inline json filteredManifest() {
  // The filters are hex text, two digits a byte: 2 + 48 digits make 25 bytes, 2 + 198 make 100 and
  // 2 + 30 make 16. Every bit is set except one in the first byte, bit 0 for fe and bit 1 for fd.
  // Keep the digit counts even when changing a length.
  return {{"enciphered", false},
          {"sections",
           {{"program",
             {{"kind", "programDirectory"},
              {"format", "new"},
              {"entrySize", 756u},
              {"entries",
               {{{"model", "RQ17"},
                 {"platform", 2u},
                 {"voiceBank", 1u},
                 {"voiceFilter800", "fe" + std::string(48, 'f')},
                 {"voiceFilter50000", "fe" + std::string(198, 'f')},
                 {"typeFilter", "fd" + std::string(30, 'f')},
                 {"image", {{"hex", "0102030405060708"}}}}}}}},
            {"voiceBank",
             {{"kind", "voiceBank"},
              {"items",
               {{{"id", 800u}, {"hex", "01"}},
                {{"id", 50000u}, {"hex", "0203"}},
                {{"id", 1u}, {"hex", "04"}},
                {{"id", 5u}, {"hex", "05"}}}}}},
            {"gpsData2",
             {{"kind", "gps"}, {"stamp", 1623715200u}, {"points", pointList(6, 1000000)}}}}}};
}

// The manifests the package seeds are built from, by name.
inline std::vector<std::pair<std::string, json>> seedManifests() {
  // Each name becomes part of a file name, so the names must differ, or a later seed would
  // overwrite an earlier one.
  return {{"plain-new", manifest(false, "new", 3)},
          {"plain-old", manifest(false, "old", 2)},
          {"enciphered", manifest(true, "new", 8)},
          {"filtered", filteredManifest()}};
}

// Writes the package seeds into `dir`; the count, or -1 when one fails.
inline int writePackageSeeds(const std::filesystem::path& dir) {
  // Creates missing parent folders too. A folder that exists keeps its files, except those whose
  // names are written again below.
  std::filesystem::create_directories(dir);
  int written = 0;
  for (const auto& [name, m] : seedManifests()) {
    const auto read = ZEF_Manifest_read(m, dir);
    if (!read) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), read.error().c_str());
      // Stops at the first failure; seeds written before it stay in the folder.
      return -1;
    }
    // Refers into the result of the read, so it is valid only within this pass of the loop.
    const KpxContent& content = *read;
    std::string error;
    if (!write(dir / ("seed-" + name + ".kpx"), ZEF_Builder_buildKpx(content, &error))) return -1;
    ++written;
    // The same sections behind a version 1 trailer (only the first five).
    KpxContent v1;
    // The other fields keep their defaults; the enciphered mark of the content is not carried
    // over.
    v1.trailerVersion = 1;
    for (int n = 1; n <= 5; ++n) {
      const auto s = static_cast<zef::package::Section>(n);
      // The test is needed because at() throws for a section that is not there, and a manifest
      // need not name all five: the filtered one has only three sections in total.
      if (content.sections.count(s)) v1.sections[s] = content.sections.at(s);
    }
    // The manifest is const here, so looking up a missing key would be undefined: every seed
    // manifest must state this key, even when it is false.
    if (!m["enciphered"].get<bool>()) {
      if (!write(dir / ("seed-" + name + "-v1.kpx"), ZEF_Builder_buildKpx(v1, &error))) return -1;
      ++written;
    }
  }
  // With the four manifests above, three of them not enciphered, this is 4 + 3 = 7.
  return written;
}

}  // namespace fuzz
