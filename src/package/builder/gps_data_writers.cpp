/*
 * Lays out region and country point data as a main header, then the entry headers, then the
 * entries' record bytes in the same entry order. Each builder therefore walks its entries twice,
 * and the first walk checks each entry's record length before writing its header. The stored forms
 * differ only in the second walk, where region records may be scrambled or enciphered after they
 * are copied. A failure discards the partly built output and returns an empty vector.
 */
#include "package/builder/gps_data_writers.h"

#include <limits>

#include "package/builder/tea_encipher.h"
#include "package/cipher.h"
#include "package/roll.h"
#include "package/stored_header.h"

namespace {

bool fail(std::string* error, std::string text) {
  // A null `error` is allowed; the reason is then dropped and the caller sees only the failure.
  if (error) *error = std::move(text);
  return false;
}

template <typename Entry>
bool checkRecords(const Entry& e, std::uint64_t recordSize, std::size_t i, std::string* error) {
  // The 64-bit record size widens the product, so two large 32-bit values cannot wrap into a false
  // match. For example, 3 records of 12 bytes need exactly 36 bytes.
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
  // Format 1 ignores recipe.recordSize and uses its fixed size, so a caller's leftover value there
  // has no effect.
  const std::uint64_t recordSize = format2 ? recipe.recordSize : RegionGps::kFormat1RecordSize;
  std::vector<std::uint8_t> out;
  const auto count = static_cast<std::uint32_t>(recipe.entries.size());
  if (format2) {
    using Header = RegionGps::Header2;
    StoredHeader<Header::kSize>()
        .word(Header::kStampAt, recipe.stamp)
        .word(Header::kSecondWordAt, recipe.secondWord)
        .word(Header::kRecordSizeAt, recipe.recordSize)
        .word(Header::kCountAt, count)
        .appendTo(out);
  } else {
    using Header = RegionGps::Header1;
    StoredHeader<Header::kSize>()
        .word(Header::kStampAt, recipe.stamp)
        .word(Header::kCountAt, count)
        .appendTo(out);
  }
  for (std::size_t i = 0; i < recipe.entries.size(); ++i) {
    const auto& e = recipe.entries[i];
    if (!checkRecords(e, recordSize, i, error)) return {};
    // Tested per entry because each one is enciphered separately below. With 9-byte records, 8
    // records make 72 bytes and pass, while 3 make 27 and are refused.
    if (format2 && recipe.encipherEntries && e.records.size() % kTeaBlockSize != 0) {
      fail(error,
           "entry " + std::to_string(i) + ": " + std::to_string(e.records.size()) +
               " record bytes are not whole 8-byte blocks, which an enciphered package needs");
      return {};
    }
    using Header = RegionGps::EntryHeader;
    StoredHeader<Header::kSize>()
        .field(Header::kNameAt, e.name)
        .word(Header::kRecordCountAt, e.recordCount)
        .appendTo(out);
  }
  for (const auto& e : recipe.entries) {
    // Kept as an index, not a pointer, because the insert may move the vector's storage.
    const std::size_t at = out.size();
    out.insert(out.end(), e.records.begin(), e.records.end());
    if (!format2) {
      // The state is created inside the loop, so an entry's scrambled bytes do not depend on the
      // entries before it.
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
  StoredHeader<CountryGps::Header::kSize>()
      .word(CountryGps::Header::kStampAt, recipe.stamp)
      .word(CountryGps::Header::kRecordSizeAt, recipe.recordSize)
      .word(CountryGps::Header::kCountAt, static_cast<std::uint32_t>(recipe.entries.size()))
      .appendTo(out);
  for (std::size_t i = 0; i < recipe.entries.size(); ++i) {
    const auto& e = recipe.entries[i];
    if (!checkRecords(e, recipe.recordSize, i, error)) return {};
    using Header = CountryGps::EntryHeader;
    StoredHeader<Header::kSize>()
        .field(Header::kNameAt, e.name)
        .field(Header::kDisplayNameAt, e.displayName)
        .word(Header::kRecordCountAt, e.recordCount)
        .word(Header::kCodeAt, e.code)
        .appendTo(out);
  }
  // Country records are copied exactly as given; neither scrambling nor enciphering is applied
  // here.
  for (const auto& e : recipe.entries) out.insert(out.end(), e.records.begin(), e.records.end());
  if (out.size() > std::numeric_limits<std::int32_t>::max()) {
    fail(error, "the country data would not fit a package");
    return {};
  }
  return out;
}
