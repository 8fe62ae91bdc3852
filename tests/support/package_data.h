// Deterministic contents for packages made in tests: filler bytes, their hex
// text for a builder manifest, and camera points around a centre.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

inline std::string hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 15]);
  }
  return text;
}

// Camera points for a manifest, coordinates multiples of 10.
inline nlohmann::json points(std::size_t count, std::int32_t c1, std::int32_t c2) {
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const auto d = static_cast<std::int32_t>(i * 130);
    list.push_back(nlohmann::json::array({c1 + d, c2 - d, 1 + static_cast<int>(i % 2), 60, 90}));
  }
  return list;
}

// What every whole-stack package carries: boot, a program directory with one
// profile, radar-mute data, voice and a voice bank.
inline nlohmann::json stackSections(const std::string& model, int platform,
                                    const std::vector<std::uint8_t>& image,
                                    std::size_t bootSize = 4096) {
  using Json = nlohmann::json;
  return {
      {"boot", {{"hex", hex(pattern(bootSize, 0x5A))}}},
      {"program",
       {{"kind", "programDirectory"},
        {"format", "new"},
        {"entries", Json::array({{{"model", model},
                                  {"platform", platform},
                                  {"image", {{"hex", hex(image)}}},
                                  {"gpsFormat2", 1},
                                  {"voiceBank", 1},
                                  {"displayKind", 0},
                                  {"serverSize", 65536},
                                  {"trackSize", 0}}})}}},
      {"radarMute", {{"hex", hex(pattern(1024, 0x77))}}},
      {"voice", {{"hex", hex(pattern(2370, 0x13))}}},
      {"voiceBank",
       {{"kind", "voiceBank"},
        {"stamp", "2021-06-15"},
        {"formatCode", 1},
        {"items", Json::array({{{"id", 1}, {"fill", 17}, {"size", 512}},
                               {{"id", 2}, {"fill", 34}, {"size", 512}}})}}},
  };
}

// The whole gps data section (format 2) with `count` points.
inline nlohmann::json gpsDataSection(std::size_t count) {
  return {{"kind", "gps"}, {"layout", "versioned"},
          {"version", 1},  {"stamp", "2021-06-15"},
          {"index", true}, {"points", points(count, 116000000, 39000000)}};
}

}  // namespace testsupport
