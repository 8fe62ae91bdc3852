// Readers for the values that structured manifest sections are made of:
// numbers, stamps, byte fields, names, nested byte sources and lists of
// readable camera points.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "package/builder/manifest.h"
#include "package/builder/point_encoder.h"
#include "zef_common/result.h"

namespace zef::manifest {

// Reads the optional keys of one manifest object into a recipe. Each read
// takes the key's value into its destination, or leaves the destination as
// it was (its default) when the key is absent. The first failure stops the
// reads that follow and is what failure() reports, naming the key.
class Fields {
 public:
  explicit Fields(const nlohmann::json& object) : object_(object) {}

  // Every key of the object is one of `allowed` (and it is an object).
  Fields& only(std::initializer_list<std::string_view> allowed);
  // An unsigned number up to `max` (true and false count as 1 and 0).
  Fields& u32(std::string_view key, std::uint32_t& to, std::uint64_t max = 0xFFFFFFFFu);
  Fields& i32(std::string_view key, std::int32_t& to);
  Fields& flag(std::string_view key, bool& to);
  // Seconds since 1970, as a number or as "YYYY-MM-DD[ HH:MM:SS]".
  Fields& stamp(std::string_view key, std::uint32_t& to);
  // Exactly to.size() bytes, as hex text or an array of byte values.
  Fields& bytes(std::string_view key, std::span<std::uint8_t> to);
  // A text stored zero-padded in `to`: "key" is UTF-8 text, stored as GBK
  // when `gbk` (else as is); "keyHex" gives the stored bytes. At most
  // to.size() bytes.
  Fields& name(std::string_view key, bool gbk, std::span<std::uint8_t> to);
  // The bytes of a nested byte source ({"file"}, {"hex"}, {"fill", "size"}
  // or a structured kind).
  Fields& source(std::string_view key, const ManifestContext& ctx, std::vector<std::uint8_t>& to);
  // A stored record form by name: "raw12", "raw9", "block12", "block9",
  // "plainBlock12", "plainBlock9".
  Fields& form(std::string_view key, PointStoredForm& to);

  explicit operator bool() const { return !failure_.has_value(); }
  // The first failure; an empty reason when there was none.
  ZEF_Failure failure() const { return failure_.value_or(ZEF_Failure{}); }

 private:
  bool fail(std::string why);

  const nlohmann::json& object_;
  std::optional<ZEF_Failure> failure_;
};

// A point is an object (coordinate1, coordinate2, type, speed, secondSpeed,
// direction, span, flag, extra as hex, legacy) or an array of numbers in
// that order up to flag.
ZEF_Result<PointSpec> readPoint(const nlohmann::json& value);
// "points": [...] inline, or "pointsFile": a JSON file holding that array;
// an empty list when neither key is there.
ZEF_Result<std::vector<PointSpec>> readPoints(const nlohmann::json& object,
                                              const ManifestContext& ctx);

}  // namespace zef::manifest
