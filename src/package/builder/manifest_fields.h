// Readers for the values that structured manifest sections are made of:
// numbers, stamps, byte fields, names, and lists of readable camera points.
// Each returns false with a short reason in `error`; an absent optional key
// leaves the output as it was (its default).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "package/builder/manifest.h"
#include "package/builder/point_encoder.h"

namespace zef::manifest {

// Every key of `object` is one of `allowed`.
bool checkKeys(const nlohmann::json& object, std::initializer_list<std::string_view> allowed,
               std::string* error);

// An unsigned number up to `max` (true and false count as 1 and 0).
bool readU32(const nlohmann::json& object, std::string_view key, std::uint32_t* out,
             std::string* error, std::uint64_t max = 0xFFFFFFFFu);
bool readI32(const nlohmann::json& object, std::string_view key, std::int32_t* out,
             std::string* error);
bool readBool(const nlohmann::json& object, std::string_view key, bool* out, std::string* error);
// Seconds since 1970, as a number or as "YYYY-MM-DD[ HH:MM:SS]".
bool readStamp(const nlohmann::json& object, std::string_view key, std::uint32_t* out,
               std::string* error);
// Exactly out.size() bytes, as hex text or an array of byte values.
bool readByteField(const nlohmann::json& object, std::string_view key, std::span<std::uint8_t> out,
                   std::string* error);
// A text stored zero-padded in `out`: "key" is UTF-8 text, stored as GBK when
// `gbk` (else as is); "keyHex" gives the stored bytes. At most out.size()
// bytes.
bool readName(const nlohmann::json& object, std::string_view key, bool gbk,
              std::span<std::uint8_t> out, std::string* error);
// The bytes of a nested byte source ({"file"}, {"hex"}, {"fill", "size"} or a
// structured kind) under `key`.
bool readBytes(const nlohmann::json& object, std::string_view key, const ManifestContext& ctx,
               std::vector<std::uint8_t>* out, std::string* error);
// "points": [...] inline, or "pointsFile": a JSON file holding that array.
// A point is an object (coordinate1, coordinate2, type, speed, secondSpeed,
// direction, span, flag, extra as hex, legacy) or an array of numbers in
// that order up to flag.
bool readPoints(const nlohmann::json& object, const ManifestContext& ctx,
                std::vector<PointSpec>* out, std::string* error);
bool readPoint(const nlohmann::json& value, PointSpec* out, std::string* error);

// A stored record form by name: "raw12", "raw9", "block12", "block9",
// "plainBlock12", "plainBlock9".
bool readForm(const nlohmann::json& object, std::string_view key, PointStoredForm* out,
              std::string* error);

}  // namespace zef::manifest
