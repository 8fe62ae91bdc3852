#include "package/builder/manifest_fields.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "zef_common/date.h"
#include "zef_common/text_codec.h"

namespace zef::manifest {

namespace {

using nlohmann::json;

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

std::string keyText(std::string_view key) { return "\"" + std::string(key) + "\""; }

const json* find(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &*it;
}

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
  const int n =
      std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &s, &tail);
  if (n != 3 && n != 6) return false;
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

bool checkKeys(const json& object, std::initializer_list<std::string_view> allowed,
               std::string* error) {
  if (!object.is_object()) return fail(error, "must be an object");
  for (const auto& [key, value] : object.items()) {
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
      return fail(error, "unknown key " + keyText(key));
  }
  return true;
}

bool readU32(const json& object, std::string_view key, std::uint32_t* out, std::string* error,
             std::uint64_t max) {
  const json* v = find(object, key);
  if (!v) return true;
  std::uint64_t x = 0;
  if (!numberU64(*v, max, &x))
    return fail(error, keyText(key) + " must be an unsigned number up to " + std::to_string(max));
  *out = static_cast<std::uint32_t>(x);
  return true;
}

bool readI32(const json& object, std::string_view key, std::int32_t* out, std::string* error) {
  const json* v = find(object, key);
  if (!v) return true;
  if (!numberI32(*v, out)) return fail(error, keyText(key) + " must be a signed 32-bit number");
  return true;
}

bool readBool(const json& object, std::string_view key, bool* out, std::string* error) {
  const json* v = find(object, key);
  if (!v) return true;
  if (!v->is_boolean()) return fail(error, keyText(key) + " must be true or false");
  *out = v->get<bool>();
  return true;
}

bool readStamp(const json& object, std::string_view key, std::uint32_t* out, std::string* error) {
  const json* v = find(object, key);
  if (!v) return true;
  std::uint64_t x = 0;
  if (v->is_string() && parseStampText(v->get<std::string>(), out)) return true;
  if (!v->is_boolean() && numberU64(*v, 0xFFFFFFFFu, &x)) {
    *out = static_cast<std::uint32_t>(x);
    return true;
  }
  return fail(error, keyText(key) + " must be seconds since 1970 or \"YYYY-MM-DD[ HH:MM:SS]\"");
}

bool readByteField(const json& object, std::string_view key, std::span<std::uint8_t> out,
                   std::string* error) {
  const json* v = find(object, key);
  if (!v) return true;
  std::vector<std::uint8_t> bytes;
  if (v->is_string()) {
    if (!ZEF_Manifest_parseHex(v->get<std::string>(), &bytes))
      return fail(error, keyText(key) + " is not pairs of hex digits");
  } else if (v->is_array()) {
    for (const auto& b : *v) {
      std::uint64_t x = 0;
      if (b.is_boolean() || !numberU64(b, 255, &x))
        return fail(error, keyText(key) + " must hold byte values 0..255");
      bytes.push_back(static_cast<std::uint8_t>(x));
    }
  } else {
    return fail(error, keyText(key) + " must be hex text or an array of bytes");
  }
  if (bytes.size() != out.size())
    return fail(error, keyText(key) + " must be " + std::to_string(out.size()) + " bytes, not " +
                           std::to_string(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return true;
}

bool readName(const json& object, std::string_view key, bool gbk, std::span<std::uint8_t> out,
              std::string* error) {
  const std::string hexKey = std::string(key) + "Hex";
  const json* text = find(object, key);
  const json* hex = find(object, hexKey);
  if (text && hex)
    return fail(error, "give " + keyText(key) + " or " + keyText(hexKey) + ", not both");
  std::vector<std::uint8_t> bytes;
  if (text) {
    if (!text->is_string()) return fail(error, keyText(key) + " must be a text");
    const std::string utf8 = text->get<std::string>();
    const std::string stored = gbk ? ZEF_Text_utf8ToGbk(utf8) : utf8;
    bytes.assign(stored.begin(), stored.end());
  } else if (hex) {
    if (!hex->is_string() || !ZEF_Manifest_parseHex(hex->get<std::string>(), &bytes))
      return fail(error, keyText(hexKey) + " is not pairs of hex digits");
  } else {
    return true;
  }
  if (bytes.size() > out.size())
    return fail(error, keyText(text ? key : std::string_view(hexKey)) + " is " +
                           std::to_string(bytes.size()) + " bytes, more than the " +
                           std::to_string(out.size()) + " of its field");
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return true;
}

bool readBytes(const json& object, std::string_view key, const ManifestContext& ctx,
               std::vector<std::uint8_t>* out, std::string* error) {
  const json* v = find(object, key);
  if (!v) return true;
  std::string why;
  if (!v->is_object()) return fail(error, keyText(key) + " must be an object naming its bytes");
  if (!ZEF_Manifest_buildEntry(*v, ctx, out, &why)) return fail(error, keyText(key) + ": " + why);
  return true;
}

bool readPoint(const json& value, PointSpec* out, std::string* error) {
  PointSpec p;
  p.direction = 0;
  if (value.is_array()) {
    static constexpr const char* kNames[] = {"coordinate1", "coordinate2", "type",        "speed",
                                             "direction",   "span",        "secondSpeed", "flag"};
    if (value.size() < 2 || value.size() > std::size(kNames))
      return fail(error, "a point array holds 2 to 8 numbers");
    json object = json::object();
    for (std::size_t i = 0; i < value.size(); ++i) object[kNames[i]] = value[i];
    return readPoint(object, out, error);
  }
  if (!checkKeys(value,
                 {"coordinate1", "coordinate2", "type", "speed", "secondSpeed", "direction", "span",
                  "flag", "extra", "legacy"},
                 error))
    return false;
  bool legacy = false;
  if (!readI32(value, "coordinate1", &p.coordinate1, error) ||
      !readI32(value, "coordinate2", &p.coordinate2, error) ||
      !readU32(value, "type", &p.type, error, 127) || !readI32(value, "speed", &p.speed, error) ||
      !readI32(value, "secondSpeed", &p.secondSpeed, error) ||
      !readU32(value, "direction", &p.direction, error, kPointAnyDirection) ||
      !readU32(value, "span", &p.span, error, 4095) || !readU32(value, "flag", &p.flag, error, 1) ||
      !readBool(value, "legacy", &legacy, error))
    return false;
  if (const json* extra = find(value, "extra")) {
    if (!extra->is_string() || !ZEF_Manifest_parseHex(extra->get<std::string>(), &p.extra))
      return fail(error, "\"extra\" is not pairs of hex digits");
    if (p.extra.size() > kPointExtraMax)
      return fail(error, "\"extra\" holds more than " + std::to_string(kPointExtraMax) + " bytes");
  }
  p.extended = !legacy;
  *out = std::move(p);
  return true;
}

bool readPoints(const json& object, const ManifestContext& ctx, std::vector<PointSpec>* out,
                std::string* error) {
  const json* inline_ = find(object, "points");
  const json* file = find(object, "pointsFile");
  if (inline_ && file) return fail(error, "give \"points\" or \"pointsFile\", not both");
  if (!inline_ && !file) return true;
  json loaded;
  if (file) {
    if (!file->is_string()) return fail(error, "\"pointsFile\" must be a path");
    std::vector<std::uint8_t> text;
    std::string why;
    ManifestContext fileCtx = ctx;
    fileCtx.budget = std::min<std::uint64_t>(ctx.budget, kMaxManifestSize);
    if (!ZEF_Manifest_buildEntry(json{{"file", *file}}, fileCtx, &text, &why))
      return fail(error, "\"pointsFile\": " + why);
    loaded = json::parse(text.begin(), text.end(), nullptr, false);
    if (loaded.is_discarded()) return fail(error, "\"pointsFile\" is not valid JSON");
    inline_ = &loaded;
  }
  if (!inline_->is_array()) return fail(error, "the points must be an array");
  out->clear();
  out->reserve(inline_->size());
  for (std::size_t i = 0; i < inline_->size(); ++i) {
    PointSpec p;
    std::string why;
    if (!readPoint((*inline_)[i], &p, &why))
      return fail(error, "point " + std::to_string(i) + ": " + why);
    out->push_back(std::move(p));
  }
  return true;
}

bool readForm(const json& object, std::string_view key, PointStoredForm* out, std::string* error) {
  const json* v = find(object, key);
  if (!v) return true;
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
        *out = form;
        return true;
      }
  return fail(error, keyText(key) +
                         " must be one of raw12, raw9, block12, block9, plainBlock12, plainBlock9");
}

}  // namespace zef::manifest
