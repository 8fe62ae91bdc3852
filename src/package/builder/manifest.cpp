#include "package/builder/manifest.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "package/section_table.h"
#include "tarnlo_settings.h"
#include "zef_common/stream.h"

namespace {

using nlohmann::json;

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Parsed text gives unsigned numbers; a manifest built in code may hold
// non-negative signed ones.
bool readUnsigned(const json& v, std::uint64_t max, std::uint64_t* out) {
  std::uint64_t x = 0;
  if (v.is_number_unsigned()) {
    x = v.get<std::uint64_t>();
  } else if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    x = static_cast<std::uint64_t>(v.get<std::int64_t>());
  } else {
    return false;
  }
  if (x > max) return false;
  *out = x;
  return true;
}

bool readFileBytes(const std::filesystem::path& path, std::uint64_t budget,
                   std::vector<std::uint8_t>* out, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return fail(error, "no such file: " + path.string());
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return fail(error, "cannot read " + path.string());
  if (size > budget)
    return fail(error, path.string() + " is " + std::to_string(size) + " bytes, more than the " +
                           std::to_string(budget) + " that fit");
  ZEF_StreamPtr in(ZEF_Stream_openFile(path, ZEF_STREAM_READ));
  if (!in) return fail(error, "cannot open " + path.string());
  out->assign(static_cast<std::size_t>(size), 0);
  const auto want = static_cast<std::int32_t>(size);
  if (size > 0 && ZEF_Stream_read(in.get(), out->data(), want) != want)
    return fail(error, "cannot read all of " + path.string());
  return true;
}

// --- the plain section kinds ---

bool buildFromFile(const json& entry, const ManifestContext& ctx, std::vector<std::uint8_t>* out,
                   std::string* error) {
  const auto it = entry.find("file");
  if (it == entry.end() || !it->is_string() || it->get<std::string>().empty())
    return fail(error, "\"file\" must be a non-empty path");
  // The manifest's author chooses the files, so a path may lead anywhere.
  std::filesystem::path path = std::filesystem::u8path(it->get<std::string>());
  if (path.is_relative()) path = ctx.baseDir / path;
  return readFileBytes(path, ctx.budget, out, error);
}

bool buildFromHex(const json& entry, const ManifestContext& ctx, std::vector<std::uint8_t>* out,
                  std::string* error) {
  const auto it = entry.find("hex");
  if (it == entry.end() || !it->is_string()) return fail(error, "\"hex\" must be a string");
  if (!ZEF_Manifest_parseHex(it->get<std::string>(), out))
    return fail(error, "\"hex\" is not pairs of hex digits");
  if (out->size() > ctx.budget) return fail(error, "the bytes do not fit a package");
  return true;
}

bool buildFill(const json& entry, const ManifestContext& ctx, std::vector<std::uint8_t>* out,
               std::string* error) {
  std::uint64_t value = 0, size = 0;
  const auto fill = entry.find("fill");
  const auto count = entry.find("size");
  if (fill == entry.end() || !readUnsigned(*fill, 255, &value))
    return fail(error, "\"fill\" must be a byte value 0..255");
  if (count == entry.end() || !readUnsigned(*count, ctx.budget, &size))
    return fail(error, "\"size\" must be a byte count that fits a package");
  out->assign(static_cast<std::size_t>(size), static_cast<std::uint8_t>(value));
  return true;
}

// Structured section kinds join this table.
constexpr ManifestKind kKinds[] = {
    {"file", &buildFromFile},
    {"hex", &buildFromHex},
    {"fill", &buildFill},
};

const ManifestKind* kindNamed(std::string_view name) {
  for (const auto& k : kKinds)
    if (k.name == name) return &k;
  return ZEF_Manifest_structuredKind(name);
}

// An entry names its kind with "kind", or by carrying exactly one plain kind's key.
const ManifestKind* kindOf(const json& entry, std::string* error) {
  if (const auto it = entry.find("kind"); it != entry.end()) {
    const ManifestKind* k = it->is_string() ? kindNamed(it->get<std::string>()) : nullptr;
    if (!k) fail(error, "unknown \"kind\" " + it->dump());
    return k;
  }
  const ManifestKind* found = nullptr;
  for (std::string_view key : {"file", "hex", "fill"}) {
    if (!entry.contains(key)) continue;
    if (found) {
      fail(error, "give one of \"file\", \"hex\" or \"fill\"");
      return nullptr;
    }
    found = kindNamed(key);
  }
  if (!found) fail(error, "no \"file\", \"hex\", \"fill\" or \"kind\"");
  return found;
}

bool readClient(const json& v, KpxContent* out, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (v.is_string()) {
    const auto text = v.get<std::string>();
    bytes.assign(text.begin(), text.end());
  } else if (v.is_object() && v.contains("hex") && v["hex"].is_string()) {
    if (!ZEF_Manifest_parseHex(v["hex"].get<std::string>(), &bytes))
      return fail(error, "\"client\": \"hex\" is not pairs of hex digits");
  } else {
    return fail(error, "\"client\" must be a text or {\"hex\": \"...\"}");
  }
  if (bytes.size() > kClientBlockSize)
    return fail(error, "\"client\" is " + std::to_string(bytes.size()) + " bytes, more than " +
                           std::to_string(kClientBlockSize));
  out->client.fill(0);
  std::copy(bytes.begin(), bytes.end(), out->client.begin());
  return true;
}

bool readSections(const json& sections, const std::filesystem::path& baseDir, std::uint64_t budget,
                  KpxContent* out, std::string* error) {
  if (!sections.is_object()) return fail(error, "\"sections\" must be an object");
  ManifestContext ctx{baseDir, budget};
  ctx.enciphered = out->enciphered && out->trailerVersion == 3;
  for (const auto& [name, entry] : sections.items()) {
    const auto* info = ZEF_Section_byName(name);
    if (!info) return fail(error, "unknown section \"" + name + "\"");
    ctx.sectionIndex = info->index;
    std::string why;
    if (!entry.is_object()) return fail(error, "section " + name + ": entry must be an object");
    const ManifestKind* kind = kindOf(entry, &why);
    std::vector<std::uint8_t> bytes;
    if (!kind || !kind->build(entry, ctx, &bytes, &why))
      return fail(error, "section " + name + ": " + why);
    if (bytes.size() > ctx.budget)
      return fail(error, "section " + name + ": the package would be too large");
    ctx.budget -= bytes.size();
    out->sections[info->index] = std::move(bytes);
  }
  return true;
}

}  // namespace

bool ZEF_Manifest_buildEntry(const nlohmann::json& entry, const ManifestContext& ctx,
                             std::vector<std::uint8_t>* out, std::string* error) {
  if (!out) return false;
  if (!entry.is_object()) return fail(error, "entry must be an object");
  const ManifestKind* kind = kindOf(entry, error);
  return kind && kind->build(entry, ctx, out, error);
}

bool ZEF_Manifest_parseHex(std::string_view text, std::vector<std::uint8_t>* out) {
  if (!out) return false;
  out->clear();
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (high >= 0) return false;  // a digit pair split by space
      continue;
    }
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      return false;
    if (high < 0) {
      high = v;
    } else {
      out->push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return high < 0;
}

bool ZEF_Manifest_read(const nlohmann::json& m, const std::filesystem::path& baseDir,
                       KpxContent* out, std::string* error) {
  if (!out) return false;
  try {
    if (!m.is_object()) return fail(error, "the manifest must be a JSON object");
    KpxContent c;
    c.client = ZEF_Builder_clientBlock(zef_settings::kBrandCode);
    for (const auto& [key, v] : m.items()) {
      if (key == "trailerVersion" || key == "formatVersion" || key == "enciphered" ||
          key == "client" || key == "sections" || key == "comment")
        continue;
      return fail(error, "unknown key \"" + key + "\"");
    }
    std::uint64_t x = 0;
    if (m.contains("trailerVersion")) {
      if (!readUnsigned(m["trailerVersion"], 3, &x) || x < 1)
        return fail(error, "\"trailerVersion\" must be 1, 2 or 3");
      c.trailerVersion = static_cast<int>(x);
    }
    if (m.contains("formatVersion")) {
      if (!readUnsigned(m["formatVersion"], 0xFFFFFFFFu, &x))
        return fail(error, "\"formatVersion\" must be an unsigned 32-bit number");
      c.formatVersion = static_cast<std::uint32_t>(x);
    }
    if (m.contains("enciphered")) {
      if (!m["enciphered"].is_boolean()) return fail(error, "\"enciphered\" must be true or false");
      c.enciphered = m["enciphered"].get<bool>();
    }
    if (m.contains("client") && !readClient(m["client"], &c, error)) return false;
    const std::uint64_t budget = kMaxPackageSize - ZEF_Trailer_layout(c.trailerVersion)->size;
    if (m.contains("sections") && !readSections(m["sections"], baseDir, budget, &c, error))
      return false;
    *out = std::move(c);
    return true;
  } catch (const std::exception& e) {
    return fail(error, e.what());
  }
}

bool ZEF_Manifest_load(const std::filesystem::path& path, KpxContent* out, std::string* error) {
  if (!out) return false;
  std::vector<std::uint8_t> text;
  if (!readFileBytes(path, kMaxManifestSize, &text, error)) return false;
  try {
    const json m = json::parse(text.begin(), text.end());
    std::filesystem::path base = path.parent_path();
    if (base.empty()) base = ".";
    return ZEF_Manifest_read(m, base, out, error);
  } catch (const json::exception& e) {
    return fail(error, std::string("not valid JSON: ") + e.what());
  } catch (const std::exception& e) {
    return fail(error, e.what());
  }
}
