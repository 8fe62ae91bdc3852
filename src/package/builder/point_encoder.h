// The producer side of camera point data: from readable points (coordinates,
// type, speeds, direction, span, flag, extra bytes) to stored records in any
// stored form, and to whole gps data sections in every layout the parser
// reads. The package builder uses it for the gps, region and country
// sections; tests and the fuzzer use it for their inputs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "package/point_record.h"

struct PointSpec {
  std::int32_t coordinate1 = 0;
  std::int32_t coordinate2 = 0;
  std::uint32_t type = 0;
  std::int32_t speed = 0;
  std::int32_t secondSpeed = 0;  // 0: none
  std::uint32_t direction = 0;   // kPointAnyDirection for any
  std::uint32_t span = 0;
  std::uint32_t flag = 0;
  std::vector<std::uint8_t> extra;  // at most 50 bytes are kept
  bool extended = true;             // false: the legacy encoding
};

// The record of a readable point, in its encoding.
PointRecord ZEF_PointEncoder_record(const PointSpec& point);
PointFields ZEF_PointEncoder_fields(const PointSpec& point);

// Records of `recordSize` bytes each (0: the form's base size), back to back.
// The 9-byte forms keep only the low byte of w2, so extended points are
// stored legacy in them. Empty when recordSize is below the form's base.
std::vector<std::uint8_t> ZEF_PointEncoder_records(std::span<const PointSpec> points,
                                                   PointStoredForm form,
                                                   std::uint32_t recordSize = 0);

// In place, from a fresh start: how stored-scrambled sections and format 1
// region entries are kept.
void ZEF_PointEncoder_rollScramble(std::vector<std::uint8_t>& bytes);

enum class GpsSectionLayout : std::uint8_t {
  versioned,     // version, stamp, date, count, record size, flags, header size, index, extras
  format2Plain,  // stamp, date, record size, count; block records, scrambled
  sized,         // stamp, 0xFFFFFFFF, a free word, record size, count; raw records
  stampCount,    // stamp, count; raw 12-byte records
};

struct GpsSectionSpec {
  GpsSectionLayout layout = GpsSectionLayout::versioned;
  std::uint32_t version = 1;  // versioned: 1 or 2
  std::uint32_t stamp = 0;
  // Versioned: bit 0 block-scrambled records, bit 1 the 9-byte base. The
  // other layouts take their form from the record size (9 or 13 is short).
  std::uint32_t flags = 1;
  bool shortForm = false;               // format2Plain and sized
  std::uint32_t extraLength = 0;        // extra bytes per point, in the record or the block
  bool separateExtras = false;          // extras block instead of extra bytes in each record
  bool index = false;                   // versioned: write an index block
  std::uint32_t indexBucketPoints = 0;  // points per index bucket; 0: one bucket
  std::uint32_t freeWord = 0;           // the sized layout's unread third word
  bool rollScramble = false;            // scramble the whole section (as gpsData is stored)
};

// A whole section. Empty when the recipe cannot be stored in its layout: a
// version other than 1 or 2, a short form whose record size is not 9 or 13,
// a long form whose record size is, an index outside the versioned layout,
// or an extra length above 50.
std::vector<std::uint8_t> ZEF_PointEncoder_section(std::span<const PointSpec> points,
                                                   const GpsSectionSpec& recipe);
