// tarnlo-demo-sample OUTDIR: writes the generated parts that
// samples/demo/manifest.json and samples/demo-disk/manifest.json pack:
// synthetic camera points for each of the 34 regions and a few countries,
// all of them again for the whole gps data sections, a made-up firmware
// image, and for the disk device a made-up firmware bundle of the four files
// the Jieli tool flashes. The output is the same on every run and machine,
// so the sample packages are too.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "package/region_table.h"
#include "zef_common/entry/program_main.h"
#include "zef_common/path_text.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 2021-06-15 00:00:00, the demo data's version.
constexpr std::uint32_t kStamp = 1623715200;

// A small linear congruential generator: fixed, portable sequence.
class Sequence {
 public:
  explicit Sequence(std::uint32_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }

 private:
  std::uint32_t state_;
};

// Rough centres (longitude, latitude in 1/100000 degree) of the 34 regions,
// in region table order.
constexpr std::int32_t kRegionCentres[][2] = {
    {11640000, 3990000}, {12147000, 3123000}, {11720000, 3913000}, {10655000, 2956000},
    {12663000, 4575000}, {12532000, 4390000}, {12343000, 4180000}, {11167000, 4082000},
    {11448000, 3803000}, {11255000, 3787000}, {10895000, 3427000}, {11700000, 3665000},
    {8762000, 4382000},  {9111000, 2997000},  {10178000, 3662000}, {10382000, 3606000},
    {10627000, 3847000}, {11365000, 3476000}, {11878000, 3204000}, {11431000, 3052000},
    {12019000, 3026000}, {11727000, 3186000}, {11930000, 2608000}, {11589000, 2868000},
    {11298000, 2819000}, {10671000, 2657000}, {10407000, 3067000}, {11323000, 2316000},
    {10273000, 2504000}, {10833000, 2284000}, {11035000, 2002000}, {11417000, 2228000},
    {11354000, 2219000}, {12150000, 2503000},
};
static_assert(std::size(kRegionCentres) == kZEF_RegionCount);

struct Country {
  const char* file;
  std::int32_t centre[2];
};
constexpr Country kCountries[] = {
    {"country-jp.json", {13969000, 3569000}},
    {"country-kr.json", {12698000, 3757000}},
    {"country-th.json", {10050000, 1375000}},
    {"country-my.json", {10169000, 314000}},
};

// Camera point types the demo uses: a fixed camera, a red light camera, a
// section control start and end, a mobile camera spot.
constexpr std::uint32_t kTypes[] = {1, 2, 5, 6, 11};

json point(Sequence& seq, const std::int32_t centre[2]) {
  // Within about half a degree of the centre; coordinates are kept multiples
  // of 10 so that both point encodings hold them exactly.
  const std::int32_t c1 =
      (centre[0] + static_cast<std::int32_t>(seq.below(100000)) - 50000) / 10 * 10;
  const std::int32_t c2 =
      (centre[1] + static_cast<std::int32_t>(seq.below(100000)) - 50000) / 10 * 10;
  const std::uint32_t type = kTypes[seq.below(std::size(kTypes))];
  const std::int32_t speed = static_cast<std::int32_t>(4 + seq.below(9)) * 10;
  const std::uint32_t direction = seq.below(4) == 0 ? 511 : seq.below(180) * 2;
  return json::array({c1, c2, type, speed, direction});
}

void putLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A Jieli firmware bundle: the record marker, the file count, an entry of 58
// bytes per file (its name in 50, its offset and size), then the files.
std::string jieliBundle(Sequence& seq) {
  struct File {
    const char* name;
    std::size_t size;
  };
  constexpr File kFiles[] = {
      {"uboot.boot", 512}, {"sdk.app", 6144}, {"bt_cfg.bin", 64}, {"ffat.bin", 2048}};
  constexpr std::size_t kEntry = 58;
  std::string bundle(8 + std::size(kFiles) * kEntry, '\0');
  putLe32(bundle, 0, 0x12345678);
  putLe32(bundle, 4, static_cast<std::uint32_t>(std::size(kFiles)));
  for (std::size_t i = 0; i < std::size(kFiles); ++i) {
    const std::size_t entry = 8 + i * kEntry;
    const std::string name = kFiles[i].name;
    std::copy(name.begin(), name.end(), bundle.begin() + static_cast<std::ptrdiff_t>(entry));
    putLe32(bundle, entry + 50, static_cast<std::uint32_t>(bundle.size()));
    putLe32(bundle, entry + 54, static_cast<std::uint32_t>(kFiles[i].size));
    for (std::size_t n = 0; n < kFiles[i].size; ++n)
      bundle.push_back(static_cast<char>(seq.next()));
  }
  return bundle;
}

bool write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int ZEF_Program_main(std::vector<std::string> argv) {
  const std::size_t argc = argv.size();
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarnlo-demo-sample OUTDIR\n");
    return 2;
  }
  const fs::path out = ZEF_Path_fromUtf8(argv[1]);
  std::error_code ec;
  fs::create_directories(out / "points", ec);
  if (ec) {
    std::fprintf(stderr, "tarnlo-demo-sample: cannot create %s\n",
                 ZEF_Path_toUtf8(out / "points").c_str());
    return 1;
  }

  Sequence seq(20210615);
  json all = json::array();
  std::size_t total = 0;
  for (std::size_t r = 0; r < kZEF_RegionCount; ++r) {
    // Whole 8-byte blocks of 9-byte records: the enciphered package
    // enciphers each region's records on their own.
    const std::size_t count = 8 * (1 + r % 4);
    json list = json::array();
    for (std::size_t i = 0; i < count; ++i) list.push_back(point(seq, kRegionCentres[r]));
    char name[32];
    std::snprintf(name, sizeof name, "region-%02zu.json", r);
    if (!write(out / "points" / name, list.dump())) return 1;
    for (auto& p : list) all.push_back(p);
    total += count;
  }
  for (const Country& c : kCountries) {
    json list = json::array();
    for (int i = 0; i < 6; ++i) list.push_back(point(seq, c.centre));
    if (!write(out / "points" / c.file, list.dump())) return 1;
    for (auto& p : list) all.push_back(p);
    total += list.size();
  }
  if (!write(out / "points" / "all.json", all.dump())) return 1;

  // A made-up firmware image: a recognisable header, then filler.
  std::string firmware = "TARNLO DEMO FIRMWARE RQ17 1.0\n";
  while (firmware.size() < 8192) firmware.push_back(static_cast<char>(seq.next()));
  if (!write(out / "firmware.bin", firmware)) return 1;

  // Radar-mute data stamps its first word, voice data its second.
  auto stamped = [&seq](std::size_t size, std::size_t stampAt) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(seq.next());
    for (int i = 0; i < 4; ++i) bytes[stampAt + i] = static_cast<char>((kStamp >> (8 * i)) & 0xFF);
    return bytes;
  };
  if (!write(out / "radar-mute.bin", stamped(1024, 0))) return 1;
  if (!write(out / "voice.bin", stamped(2048, 4))) return 1;

  // A sequence of its own, so that the parts above stay as they were.
  Sequence diskSeq(20210616);
  if (!write(out / "firmware-jieli.bin", jieliBundle(diskSeq))) return 1;

  std::printf("wrote %zu points for %zu regions and %zu countries to %s\n", total,
              static_cast<std::size_t>(kZEF_RegionCount), std::size(kCountries),
              ZEF_Path_toUtf8(out).c_str());
  return 0;
}
