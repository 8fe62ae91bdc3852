// Helpers of the package check tests: packages built by the builder with the
// profiles and sections a case needs, device records, voice banks and points.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package/builder/gps_data_writers.h"
#include "package/builder/kpx_writer.h"
#include "package/builder/list_writers.h"
#include "package/builder/point_encoder.h"
#include "package/builder/program_directory_writer.h"
#include "package/device_records.h"
#include "package/package.h"
#include "package/package_check.h"
#include "package/point_format.h"
#include "package/point_set.h"
#include "package/program_entry.h"
#include "package/region_table.h"
#include "package/roll.h"
#include "package/voice_bank.h"
#include "zef_common/bytes.h"

namespace check_test {

using Bytes = std::vector<std::uint8_t>;
using Entry = ProgramEntry;
using Info = ZEF_DeviceInfo;

using zef::package::Section;

// Bytes step by 13 modulo 256, so different seeds give different contents: size 3 with seed 1 is
// 1, 14, 27.
inline Bytes filler(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13);
  return b;
}

// Stores the word low byte first. The offset counts bytes from the start of the record, and all
// four bytes must lie inside it.
inline void setWord(ProgramEntrySpec& e, std::size_t at, std::uint32_t v) {
  zef::bytes::storeLe32(e.record.data() + at, v);
}
// Overwrites a whole field with one byte value; at + size must not pass the end of the record.
inline void fillField(ProgramEntrySpec& e, std::size_t at, std::size_t size, std::uint8_t v) {
  std::fill_n(e.record.begin() + static_cast<std::ptrdiff_t>(at), size, v);
}

// A package under construction.
class PackageSpec {
 public:
  // A profile with the default record, a model code, a platform and an image.
  ProgramEntrySpec& profile(std::string_view model, ZEF_Platform platform) {
    // The entry is stored before it is returned, so a test can change more fields through the
    // reference. Do that before the next profile() call and before bytes(), which builds the
    // directory from the entries as they then are.
    ProgramEntrySpec e;
    setWord(e, Entry::kModelCodeAt, ZEF_Program_modelCode(model));
    setWord(e, Entry::kPlatformAt, ZEF_Platform_code(platform));
    // The seed is the profile's number counted from 1, so each image differs from its neighbours
    // and a test can tell which one was picked.
    e.image = filler(600, static_cast<std::uint8_t>(program_.entries.size() + 1));
    program_.entries.push_back(std::move(e));
    return program_.entries.back();
  }
  // Giving the same section again replaces it. A program section set here lasts only while there
  // are no profiles; otherwise bytes() puts the built directory in its place.
  void section(Section s, Bytes bytes) { content_.sections[s] = std::move(bytes); }
  // The client block's text (its first four bytes are the brand code).
  void client(std::string_view text) { content_.client = ZEF_Builder_clientBlock(text); }

  // The kpx file's bytes.
  Bytes bytes() {
    std::string error;
    // Without profiles no directory is built, so the package has no program section unless the
    // test supplied one. The directory is made afresh on each call, so profiles added after an
    // earlier bytes() are included.
    if (!program_.entries.empty()) {
      content_.sections[Section::program] = ZEF_Builder_programDirectory(program_, &error);
      EXPECT_FALSE(content_.sections[Section::program].empty()) << error;
    }
    const Bytes kpx = ZEF_Builder_buildKpx(content_, &error);
    // EXPECT is used in these helpers because ASSERT works only in functions returning void. A
    // failed build is recorded and the empty result still goes back to the caller.
    EXPECT_FALSE(kpx.empty()) << error;
    return kpx;
  }
  PackagePtr load() {
    PackagePtr package = ZEF_Package_loadMemory(bytes());
    EXPECT_TRUE(package);
    return package;
  }

 private:
  KpxContent content_;
  // Whole entries, so that every field past the 220-byte base is stored too.
  ProgramDirectorySpec program_{true, ProgramEntry::kSize, {}};
};

inline Info device(std::string_view model, ZEF_Platform platform,
                   std::uint32_t capacity = 0x800000) {
  Info info;
  // Encoded by the same function as in PackageSpec::profile(), so equal model text gives equal
  // codes in device and package. The default capacity, 0x800000, is 8 MiB.
  info.setWord(Info::kModelCodeAt, ZEF_Program_modelCode(model));
  info.setPlatform(platform);
  info.setWord(Info::kCapacityAt, capacity);
  info.setWord(Info::kMarkerAt, kZEF_RecordMarker);
  return info;
}

// The eight section flags as the update job sets them (box unchecked).
inline ZEF_UpdatePlan fullPlan() {
  ZEF_UpdatePlan plan;
  plan.writeBoot = plan.writeProgram = plan.writeVoice = plan.writeRadarMute = true;
  plan.writeGps = plan.writeTarnloCopy = plan.writeDisplay = plan.resetSettings = true;
  return plan;
}

// Items keep the order of ids, and a repeated id gives a repeated item. Length and content follow
// from the id: id 10 gets 5 + 10 % 7 = 8 bytes, filled from seed 10, so a mixed-up item can be
// noticed.
inline Bytes voiceBank(const std::vector<std::uint16_t>& ids, std::uint32_t stamp = 1600000000) {
  VoiceBank bank;
  bank.stamp = stamp;
  bank.formatCode = 7;
  bank.word = 9;
  for (std::uint16_t id : ids)
    bank.items.push_back({id, filler(5 + id % 7, static_cast<std::uint8_t>(id))});
  return ZEF_VoiceBank_write(bank);
}

// Ids come back in stored order, so a test can check the order as well as the selection.
inline std::vector<std::uint16_t> bankIds(std::span<const std::uint8_t> bytes) {
  VoiceBank bank;
  EXPECT_TRUE(ZEF_VoiceBank_parse(bytes, &bank));
  std::vector<std::uint16_t> ids;
  for (const auto& item : bank.items) ids.push_back(item.id);
  return ids;
}

// The first coordinate follows from the type, 300030 for type 3, so points of different types
// never share a position.
inline PointSpec point(std::uint32_t type, std::int32_t c2) {
  PointSpec p;
  p.coordinate1 = 300000 + static_cast<std::int32_t>(type) * 10;
  p.coordinate2 = c2;
  p.type = type;
  p.speed = 60;
  p.direction = 90;
  return p;
}

inline std::vector<PointSpec> pointsOfTypes(std::initializer_list<std::uint32_t> types,
                                            std::int32_t c2 = 100000) {
  std::vector<PointSpec> out;
  // c2 grows before it is used: the first point lies at 100020, the second at 100040. Points of
  // the same type therefore still differ in position.
  for (std::uint32_t t : types) out.push_back(point(t, c2 += 20));
  return out;
}

// A whole gps data section: format 1 (stored rolling-XOR scrambled) or 2.
inline Bytes gpsSection(const std::vector<PointSpec>& points, bool format2,
                        std::uint32_t stamp = 1600000000) {
  GpsSectionSpec recipe;
  recipe.stamp = stamp;
  // Only the stamp-and-count layout is scrambled here. outputTypes() and outputStamp() undo that
  // by the same flag, so pass them the format the bytes were made with.
  if (format2) {
    recipe.layout = GpsSectionLayout::versioned;
  } else {
    recipe.layout = GpsSectionLayout::stampCount;
    recipe.rollScramble = true;
  }
  return ZEF_PointEncoder_section(points, recipe);
}

// The name is padded with zero bytes up to the field's size, and it must not be longer than the
// field.
inline std::array<std::uint8_t, RegionEntry::kNameSize> regionName(std::size_t r) {
  std::array<std::uint8_t, RegionEntry::kNameSize> name{};
  const std::string_view gbk = ZEF_Region_gbkName(r);
  std::copy(gbk.begin(), gbk.end(), name.begin());
  return name;
}

// Region data as producers store it: one entry per region in region order
// (up to the highest one given), the regions not given empty.
inline Bytes regionSection(
    const std::vector<std::pair<std::size_t, std::vector<PointSpec>>>& regions, bool format2) {
  RegionGpsSpec recipe;
  recipe.format = format2 ? 2 : 1;
  recipe.stamp = 1650000000;
  // Both formats hold 9-byte points, but format 1 places each in a 12-byte record. The encoder
  // gets the same record size as the recipe, so the two must change together.
  recipe.recordSize = format2 ? 9 : 12;
  std::size_t last = 0;
  for (const auto& given : regions) last = std::max(last, given.first);
  // Regions 2 and 5 alone give six entries, 0 to 5, four of them without records. An entry's
  // position is its region number, so gaps can't be left out. An empty list still gives the entry
  // for region 0.
  for (std::size_t r = 0; r <= last; ++r) {
    RegionEntrySpec e;
    e.name = regionName(r);
    // The search runs on after a match, so if a region is given twice the later points replace the
    // earlier ones.
    for (const auto& [number, points] : regions) {
      if (number != r) continue;
      e.recordCount = static_cast<std::uint32_t>(points.size());
      e.records = ZEF_PointEncoder_records(
          points, format2 ? PointStoredForm::block9 : PointStoredForm::raw9, recipe.recordSize);
    }
    recipe.entries.push_back(std::move(e));
  }
  std::string error;
  Bytes bytes = ZEF_Builder_regionGps(recipe, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

// Unlike regions, countries are found by name, so only those given get an entry, in the given
// order. Records are 12 bytes in both formats; the flag changes just the form the points are
// stored in.
inline Bytes countrySection(
    const std::vector<std::pair<std::string, std::vector<PointSpec>>>& countries, bool format2) {
  CountryGpsSpec recipe;
  recipe.stamp = 1660000000;
  recipe.recordSize = 12;
  for (const auto& [name, points] : countries) {
    CountryEntrySpec e;
    // The same text serves as name and display name, and it must fit both fields.
    std::copy(name.begin(), name.end(), e.name.begin());
    std::copy(name.begin(), name.end(), e.displayName.begin());
    e.recordCount = static_cast<std::uint32_t>(points.size());
    e.records = ZEF_PointEncoder_records(
        points, format2 ? PointStoredForm::block12 : PointStoredForm::raw12, 12);
    recipe.entries.push_back(std::move(e));
  }
  std::string error;
  Bytes bytes = ZEF_Builder_countryGps(recipe, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

// The types of the points in an output format, in their order.
inline std::vector<std::uint32_t> outputTypes(std::span<const std::uint8_t> bytes, bool format2) {
  // Descrambling works in place and the input is read-only, hence the copy.
  Bytes plain(bytes.begin(), bytes.end());
  if (!format2) {
    ZEF_RollState state = ZEF_Roll_beginDescramble();
    ZEF_Roll_descramble(&state, plain);
  }
  PointSetPtr set(ZEF_PointSet_create());
  // Parsing gets the descrambled bytes and the same format flag; a wrong flag would read the data
  // by the other format's rules.
  EXPECT_EQ(ZEF_PointSet_parse(plain, set.get(), nullptr, format2), 1);
  std::vector<std::uint32_t> types;
  for (const PointWords& e : set->points) types.push_back(ZEF_Point_type(e));
  return types;
}

// Prepares the bytes just as outputTypes() does, but returns the time stamp of the parsed set.
inline std::uint32_t outputStamp(std::span<const std::uint8_t> bytes, bool format2) {
  Bytes plain(bytes.begin(), bytes.end());
  if (!format2) {
    ZEF_RollState state = ZEF_Roll_beginDescramble();
    ZEF_Roll_descramble(&state, plain);
  }
  PointSetPtr set(ZEF_PointSet_create());
  EXPECT_EQ(ZEF_PointSet_parse(plain, set.get(), nullptr, format2), 1);
  return set->stamp;
}

// The text goes into both name fields and must fit each of them.
inline SoundItemSpec sound(std::string_view display, std::uint8_t kind, Bytes data) {
  SoundItemSpec s;
  std::copy(display.begin(), display.end(), s.name.begin());
  std::copy(display.begin(), display.end(), s.displayName.begin());
  s.kind = kind;
  s.data = std::move(data);
  return s;
}

// Items are stored through the builder, so one it refuses fails the test here with the builder's
// message.
inline Bytes soundSection(const std::vector<SoundItemSpec>& items) {
  std::string error;
  Bytes bytes = ZEF_Builder_soundList(items, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

// A layout that records what the check passed it and answers as told.
struct LayoutProbe {
  // Set answer before the check runs; the other fields are read afterwards. They hold the
  // arguments of the latest call only, so look at calls too when one call is expected.
  int calls = 0;
  bool relayout = false;
  std::uint32_t serverSize = 0;
  std::uint32_t trackSize = 0;
  int answer = 0;
  ZEF_CheckOps::Layout layout() {
    // The function points back to this probe, which must outlive it and stay in place. The device
    // information and the plan are left unchanged, so a test sees only what the check itself did
    // to them.
    return [this](ZEF_DeviceInfo&, ZEF_UpdatePlan&, bool r, std::uint32_t s, std::uint32_t t) {
      ++calls;
      relayout = r;
      serverSize = s;
      trackSize = t;
      return answer;
    };
  }
};

}  // namespace check_test
