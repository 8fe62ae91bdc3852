/*
 * Checks values from a parsed JSON manifest and moves them into typed fields. A Fields read looks
 * up its key, tests the value's type and range, and writes the destination once the value has
 * passed. Reads return the object itself, so callers chain them and test it at the end: the shared
 * failure_ turns the reads after a failure into no-ops. readPoint runs such a chain for one camera
 * point, and readPoints takes a list inline or from a JSON file and hands its elements to
 * readPoint, adding the index to an error.
 */
#include "package/builder/manifest_fields.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "zef_common/date.h"
#include "zef_common/text_codec.h"

namespace zef::manifest {

namespace {

using nlohmann::json;

std::string keyText(std::string_view key) { return "\"" + std::string(key) + "\""; }

// The pointer leads into `object` and is good only while that lives unchanged. A key with a JSON
// null still counts as present, so {"speed": null} reaches the type check and fails instead of
// keeping the default. A value that is no object has no keys.
const json* find(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &*it;
}

// Booleans return before the comparison with `max`, as 1 or 0; readers that must refuse them test
// is_boolean() first. A number written with a fraction, even 3.0, is not an integer to the library
// and is refused.
bool numberU64(const json& v, std::uint64_t max, std::uint64_t* out) {
  if (v.is_boolean()) {
    *out = v.get<bool>() ? 1 : 0;
    return true;
  }
  // Numbers made in code are signed even when positive.
  if (!v.is_number_integer() || (!v.is_number_unsigned() && v.get<std::int64_t>() < 0))
    return false;
  const auto x = v.get<std::uint64_t>();
  if (x > max) return false;
  *out = x;
  return true;
}

bool numberI32(const json& v, std::int32_t* out) {
  if (!v.is_number_integer()) return false;
  const auto x = v.get<std::int64_t>();
  if (x < INT32_MIN || x > INT32_MAX) return false;
  *out = static_cast<std::int32_t>(x);
  return true;
}

bool parseStampText(const std::string& text, std::uint32_t* out) {
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  // The count of converted items tells the form: 3 for a date alone, 6 with a full time.
  // "2000-01-02 10:20" gives 5 and is refused, and text after the seconds lands in `tail`, making
  // 7. With a date alone the time stays at its zeros, midnight.
  const int n =
      std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &s, &tail);
  if (n != 3 && n != 6) return false;
  // Unsigned 32-bit seconds since 1970 run out early in 2106, so 2105 is the last whole year that
  // fits.
  if (y < 1970 || y > 2105 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
    return false;
  ZEF_DateTime date;
  date.year = static_cast<std::uint16_t>(y);
  date.month = static_cast<std::uint8_t>(mo);
  date.day = static_cast<std::uint8_t>(d);
  date.hour = static_cast<std::uint8_t>(h);
  date.minute = static_cast<std::uint8_t>(mi);
  date.second = static_cast<std::uint8_t>(s);
  *out = ZEF_Date_toSeconds(date);
  return true;
}

}  // namespace

// Overwrites failure_ without looking at it; keeping the first failure is up to the reads, which
// do nothing once it is set.
bool Fields::fail(std::string why) {
  failure_ = ZEF_Failure{std::move(why)};
  return false;
}

Fields& Fields::only(std::initializer_list<std::string_view> allowed) {
  if (failure_) return *this;
  if (!object_.is_object()) {
    fail("must be an object");
    return *this;
  }
  for (const auto& [key, value] : object_.items()) {
    // Catches misspelled keys, which the optional reads would otherwise take as absent and pass
    // over in silence.
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
      fail("unknown key " + keyText(key));
      break;
    }
  }
  return *this;
}

// The cast to 32 bits loses nothing as long as `max` stays within 0xFFFFFFFF; a wider limit would
// let larger values through to be cut.
Fields& Fields::u32(std::string_view key, std::uint32_t& to, std::uint64_t max) {
  const json* v = failure_ ? nullptr : find(object_, key);
  if (!v) return *this;
  std::uint64_t x = 0;
  if (!numberU64(*v, max, &x))
    fail(keyText(key) + " must be an unsigned number up to " + std::to_string(max));
  else
    to = static_cast<std::uint32_t>(x);
  return *this;
}

Fields& Fields::i32(std::string_view key, std::int32_t& to) {
  const json* v = failure_ ? nullptr : find(object_, key);
  if (!v) return *this;
  if (!numberI32(*v, &to)) fail(keyText(key) + " must be a signed 32-bit number");
  return *this;
}

Fields& Fields::flag(std::string_view key, bool& to) {
  const json* v = failure_ ? nullptr : find(object_, key);
  if (!v) return *this;
  if (!v->is_boolean())
    fail(keyText(key) + " must be true or false");
  else
    to = v->get<bool>();
  return *this;
}

Fields& Fields::stamp(std::string_view key, std::uint32_t& to) {
  const json* v = failure_ ? nullptr : find(object_, key);
  if (!v) return *this;
  std::uint64_t x = 0;
  if (v->is_string() && parseStampText(v->get<std::string>(), &to)) return *this;
  // Booleans are kept out here because numberU64 would read true as second 1. Text that failed to
  // parse also ends up here, is no number either, and falls through to the error.
  if (!v->is_boolean() && numberU64(*v, 0xFFFFFFFFu, &x)) {
    to = static_cast<std::uint32_t>(x);
    return *this;
  }
  fail(keyText(key) + " must be seconds since 1970 or \"YYYY-MM-DD[ HH:MM:SS]\"");
  return *this;
}

Fields& Fields::bytes(std::string_view key, std::span<std::uint8_t> to) {
  const json* v = failure_ ? nullptr : find(object_, key);
  if (!v) return *this;
  std::vector<std::uint8_t> bytes;
  if (v->is_string()) {
    auto hex = ZEF_Manifest_parseHex(v->get<std::string>());
    if (!hex) {
      fail(keyText(key) + " is not pairs of hex digits");
      return *this;
    }
    bytes = std::move(*hex);
  } else if (v->is_array()) {
    for (const auto& b : *v) {
      std::uint64_t x = 0;
      if (b.is_boolean() || !numberU64(b, 255, &x)) {
        fail(keyText(key) + " must hold byte values 0..255");
        return *this;
      }
      bytes.push_back(static_cast<std::uint8_t>(x));
    }
  } else {
    fail(keyText(key) + " must be hex text or an array of bytes");
    return *this;
  }
  // Unlike name(), a shorter value is not padded: 3 bytes for a 4-byte field are an error. The
  // field is still untouched at this point.
  if (bytes.size() != to.size()) {
    fail(keyText(key) + " must be " + std::to_string(to.size()) + " bytes, not " +
         std::to_string(bytes.size()));
    return *this;
  }
  std::copy(bytes.begin(), bytes.end(), to.begin());
  return *this;
}

Fields& Fields::name(std::string_view key, bool gbk, std::span<std::uint8_t> to) {
  if (failure_) return *this;
  const std::string hexKey = std::string(key) + "Hex";
  const json* text = find(object_, key);
  const json* hex = find(object_, hexKey);
  if (text && hex) {
    fail("give " + keyText(key) + " or " + keyText(hexKey) + ", not both");
    return *this;
  }
  std::vector<std::uint8_t> bytes;
  if (text) {
    if (!text->is_string()) {
      fail(keyText(key) + " must be a text");
      return *this;
    }
    const std::string utf8 = text->get<std::string>();
    // The length that counts is that of the stored bytes, after conversion: two common Chinese
    // characters are 6 bytes in UTF-8 but 4 in GBK, and so fit a 4-byte field.
    const std::string stored = gbk ? ZEF_Text_utf8ToGbk(utf8) : utf8;
    bytes.assign(stored.begin(), stored.end());
  } else if (hex) {
    auto parsed = hex->is_string() ? ZEF_Manifest_parseHex(hex->get<std::string>()) : std::nullopt;
    if (!parsed) {
      fail(keyText(hexKey) + " is not pairs of hex digits");
      return *this;
    }
    bytes = std::move(*parsed);
  } else {
    return *this;
  }
  // A value exactly as long as the field is accepted and leaves no zero at its end; a caller that
  // needs one passes a shorter span.
  if (bytes.size() > to.size()) {
    fail(keyText(text ? key : std::string_view(hexKey)) + " is " + std::to_string(bytes.size()) +
         " bytes, more than the " + std::to_string(to.size()) + " of its field");
    return *this;
  }
  // Clearing first removes what a longer default would leave behind the new text.
  std::fill(to.begin(), to.end(), std::uint8_t{0});
  std::copy(bytes.begin(), bytes.end(), to.begin());
  return *this;
}

Fields& Fields::source(std::string_view key, const ManifestContext& ctx,
                       std::vector<std::uint8_t>& to) {
  const json* v = failure_ ? nullptr : find(object_, key);
  if (!v) return *this;
  if (!v->is_object()) {
    fail(keyText(key) + " must be an object naming its bytes");
    return *this;
  }
  auto bytes = ZEF_Manifest_buildEntry(*v, ctx);
  if (!bytes)
    fail(keyText(key) + ": " + bytes.error());
  else
    to = std::move(*bytes);
  return *this;
}

Fields& Fields::form(std::string_view key, PointStoredForm& to) {
  const json* v = failure_ ? nullptr : find(object_, key);
  if (!v) return *this;
  static constexpr std::pair<std::string_view, PointStoredForm> kForms[] = {
      {"raw12", PointStoredForm::raw12},
      {"raw9", PointStoredForm::raw9},
      {"block12", PointStoredForm::block12},
      {"block9", PointStoredForm::block9},
      {"plainBlock12", PointStoredForm::plainBlock12},
      {"plainBlock9", PointStoredForm::plainBlock9},
  };
  if (v->is_string())
    for (const auto& [name, form] : kForms)
      if (name == v->get<std::string>()) {
        to = form;
        return *this;
      }
  fail(keyText(key) + " must be one of raw12, raw9, block12, block9, plainBlock12, plainBlock9");
  return *this;
}

ZEF_Result<PointSpec> readPoint(const json& value) {
  PointSpec p;
  p.direction = 0;
  if (value.is_array()) {
    static constexpr const char* kNames[] = {"coordinate1", "coordinate2", "type",        "speed",
                                             "direction",   "span",        "secondSpeed", "flag"};
    if (value.size() < 2 || value.size() > std::size(kNames))
      return ZEF_Failure{"a point array holds 2 to 8 numbers"};
    json object = json::object();
    // Positions become keys and the point is read again as an object, so both spellings share one
    // set of checks: [10, 20, 1, 60] gives coordinate1 10, coordinate2 20, type 1 and speed 60.
    // The fifth to eighth values are direction, span, secondSpeed and flag. The new value is an
    // object, so this goes one level deep.
    for (std::size_t i = 0; i < value.size(); ++i) object[kNames[i]] = value[i];
    return readPoint(object);
  }
  bool legacy = false;
  Fields f(value);
  f.only({"coordinate1", "coordinate2", "type", "speed", "secondSpeed", "direction", "span", "flag",
          "extra", "legacy"})
      .i32("coordinate1", p.coordinate1)
      .i32("coordinate2", p.coordinate2)
      .u32("type", p.type, 127)
      .i32("speed", p.speed)
      .i32("secondSpeed", p.secondSpeed)
      .u32("direction", p.direction, kPointAnyDirection)
      .u32("span", p.span, 4095)
      .u32("flag", p.flag, 1)
      .flag("legacy", legacy);
  if (!f) return f.failure();
  // Read apart from the chain because bytes() demands an exact length, while this may be anything
  // up to kPointExtraMax bytes.
  if (const json* extra = find(value, "extra")) {
    auto bytes =
        extra->is_string() ? ZEF_Manifest_parseHex(extra->get<std::string>()) : std::nullopt;
    if (!bytes) return ZEF_Failure{"\"extra\" is not pairs of hex digits"};
    if (bytes->size() > kPointExtraMax)
      return ZEF_Failure{"\"extra\" holds more than " + std::to_string(kPointExtraMax) + " bytes"};
    p.extra = std::move(*bytes);
  }
  // Points are extended unless "legacy" is true; the array form has no place for that key and so
  // is always extended.
  p.extended = !legacy;
  return p;
}

ZEF_Result<std::vector<PointSpec>> readPoints(const json& object, const ManifestContext& ctx) {
  const json* inline_ = find(object, "points");
  const json* file = find(object, "pointsFile");
  if (inline_ && file) return ZEF_Failure{"give \"points\" or \"pointsFile\", not both"};
  if (!inline_ && !file) return std::vector<PointSpec>{};
  json loaded;
  if (file) {
    if (!file->is_string()) return ZEF_Failure{"\"pointsFile\" must be a path"};
    ManifestContext fileCtx = ctx;
    fileCtx.budget = std::min<std::uint64_t>(ctx.budget, kMaxManifestSize);
    const auto text = ZEF_Manifest_buildEntry(json{{"file", *file}}, fileCtx);
    if (!text) return ZEF_Failure{"\"pointsFile\": " + text.error()};
    // With exceptions turned off, bad JSON comes back as a discarded value that must be tested
    // before use. `loaded` is declared outside this block because inline_ points to it for the
    // rest of the function.
    loaded = json::parse(text->begin(), text->end(), nullptr, false);
    if (loaded.is_discarded()) return ZEF_Failure{"\"pointsFile\" is not valid JSON"};
    inline_ = &loaded;
  }
  if (!inline_->is_array()) return ZEF_Failure{"the points must be an array"};
  std::vector<PointSpec> out;
  out.reserve(inline_->size());
  for (std::size_t i = 0; i < inline_->size(); ++i) {
    auto p = readPoint((*inline_)[i]);
    if (!p) return ZEF_Failure{"point " + std::to_string(i) + ": " + p.error()};
    out.push_back(std::move(*p));
  }
  return out;
}

}  // namespace zef::manifest
