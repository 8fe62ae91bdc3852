#include "package/builder/gps_data_writers.h"

#include <limits>

#include "package/builder/tea_encipher.h"
#include "package/cipher.h"
#include "package/roll.h"
#include "zef_common/bytes.h"

namespace {

using zef::bytes::storeLe32;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.resize(out.size() + 4);
  storeLe32(out.data() + out.size() - 4, v);
}

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

template <typename Entry>
bool checkRecords(const Entry& e, std::uint64_t recordSize, std::size_t i, std::string* error) {
  if (e.records.size() != e.recordCount * recordSize)
    return fail(error, "entry " + std::to_string(i) + ": " + std::to_string(e.records.size()) +
                           " record bytes for " + std::to_string(e.recordCount) + " records of " +
                           std::to_string(recordSize) + " bytes");
  return true;
}

}  // namespace

std::vector<std::uint8_t> ZEF_Builder_regionGps(const RegionGpsSpec& recipe, std::string* error) {
  const bool format2 = recipe.format == 2;
  if (recipe.format != 1 && !format2) {
    fail(error, "region data format must be 1 or 2");
    return {};
  }
  const std::uint64_t recordSize = format2 ? recipe.recordSize : RegionGps::kFormat1RecordSize;
  std::vector<std::uint8_t> out;
  put32(out, recipe.stamp);
  if (format2) {
    put32(out, recipe.secondWord);
    put32(out, recipe.recordSize);
  }
  put32(out, static_cast<std::uint32_t>(recipe.entries.size()));
  for (std::size_t i = 0; i < recipe.entries.size(); ++i) {
    const auto& e = recipe.entries[i];
    if (!checkRecords(e, recordSize, i, error)) return {};
    if (format2 && recipe.encipherEntries && e.records.size() % kTeaBlockSize != 0) {
      fail(error,
           "entry " + std::to_string(i) + ": " + std::to_string(e.records.size()) +
               " record bytes are not whole 8-byte blocks, which an enciphered package needs");
      return {};
    }
    out.insert(out.end(), e.name.begin(), e.name.end());
    put32(out, e.recordCount);
  }
  for (const auto& e : recipe.entries) {
    const std::size_t at = out.size();
    out.insert(out.end(), e.records.begin(), e.records.end());
    if (!format2) {
      ZEF_RollState roll = ZEF_Roll_beginScramble();
      ZEF_Roll_scramble(&roll, out.data() + at, e.records.size());
    } else if (recipe.encipherEntries) {
      ZEF_Builder_teaEncipher(out.data() + at, e.records.size());
    }
  }
  if (out.size() > std::numeric_limits<std::int32_t>::max()) {
    fail(error, "the region data would not fit a package");
    return {};
  }
  return out;
}

std::vector<std::uint8_t> ZEF_Builder_countryGps(const CountryGpsSpec& recipe, std::string* error) {
  std::vector<std::uint8_t> out;
  put32(out, recipe.stamp);
  put32(out, recipe.recordSize);
  put32(out, static_cast<std::uint32_t>(recipe.entries.size()));
  for (std::size_t i = 0; i < recipe.entries.size(); ++i) {
    const auto& e = recipe.entries[i];
    if (!checkRecords(e, recipe.recordSize, i, error)) return {};
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.displayName.begin(), e.displayName.end());
    put32(out, e.recordCount);
    put32(out, e.code);
  }
  for (const auto& e : recipe.entries) out.insert(out.end(), e.records.begin(), e.records.end());
  if (out.size() > std::numeric_limits<std::int32_t>::max()) {
    fail(error, "the country data would not fit a package");
    return {};
  }
  return out;
}
