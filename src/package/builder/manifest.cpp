/*
 * Turns a JSON manifest into the content that the package writer takes. Loading reads and parses
 * the text, then hands it to ZEF_Manifest_read, which checks the top-level keys and trailer fields
 * before it builds sections. Each section entry is matched to a kind, whose function produces the
 * bytes, and those bytes are charged against one shared budget. The trailer version must be known
 * first, since it sets both the budget and whether enciphering applies. Both entry points report
 * problems as failures with a text, including exceptions raised on the way.
 */
#include "package/builder/manifest.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "package/section_table.h"
#include "tarnlo_settings.h"
#include "zef_common/stream.h"

namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Parsed text gives unsigned numbers; a manifest built in code may hold
// non-negative signed ones.
std::optional<std::uint64_t> readUnsigned(const json& v, std::uint64_t max) {
  // Negative numbers, fractions, strings and values above `max` all end as no value, so callers
  // need only one test.
  std::uint64_t x = 0;
  if (v.is_number_unsigned()) {
    x = v.get<std::uint64_t>();
  } else if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    x = static_cast<std::uint64_t>(v.get<std::int64_t>());
  } else {
    return std::nullopt;
  }
  if (x > max) return std::nullopt;
  return x;
}

ZEF_Result<Bytes> readFileBytes(const std::filesystem::path& path, std::uint64_t budget) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return ZEF_Failure{"no such file: " + path.string()};
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return ZEF_Failure{"cannot read " + path.string()};
  // Compared before the buffer is allocated, so an oversized file costs no memory. The budgets set
  // in this file also keep the size within the signed 32-bit count that the stream takes.
  if (size > budget)
    return ZEF_Failure{path.string() + " is " + std::to_string(size) + " bytes, more than the " +
                       std::to_string(budget) + " that fit"};
  ZEF_StreamPtr in(ZEF_Stream_openFile(path, ZEF_STREAM_READ));
  if (!in) return ZEF_Failure{"cannot open " + path.string()};
  Bytes out(static_cast<std::size_t>(size), 0);
  const auto want = static_cast<std::int32_t>(size);
  // An empty file is valid and gives empty bytes without a read; a short read is a failure, not a
  // shorter section.
  if (size > 0 && ZEF_Stream_read(in.get(), out.data(), want) != want)
    return ZEF_Failure{"cannot read all of " + path.string()};
  return out;
}

// --- the plain section kinds ---

ZEF_Result<Bytes> buildFromFile(const json& entry, const ManifestContext& ctx) {
  const auto it = entry.find("file");
  if (it == entry.end() || !it->is_string() || it->get<std::string>().empty())
    return ZEF_Failure{"\"file\" must be a non-empty path"};
  // The manifest's author chooses the files, so a path may lead anywhere.
  std::filesystem::path path = std::filesystem::u8path(it->get<std::string>());
  // An absolute path is used as it stands, without the base folder.
  if (path.is_relative()) path = ctx.baseDir / path;
  return readFileBytes(path, ctx.budget);
}

ZEF_Result<Bytes> buildFromHex(const json& entry, const ManifestContext& ctx) {
  const auto it = entry.find("hex");
  if (it == entry.end() || !it->is_string()) return ZEF_Failure{"\"hex\" must be a string"};
  auto bytes = ZEF_Manifest_parseHex(it->get<std::string>());
  if (!bytes) return ZEF_Failure{"\"hex\" is not pairs of hex digits"};
  if (bytes->size() > ctx.budget) return ZEF_Failure{"the bytes do not fit a package"};
  return std::move(*bytes);
}

ZEF_Result<Bytes> buildFill(const json& entry, const ManifestContext& ctx) {
  const auto fill = entry.find("fill");
  const auto count = entry.find("size");
  const auto value = fill == entry.end() ? std::nullopt : readUnsigned(*fill, 255);
  if (!value) return ZEF_Failure{"\"fill\" must be a byte value 0..255"};
  // The count is bounded by the budget before anything is allocated. For example, "fill" 255 with
  // "size" 16 gives sixteen 0xFF bytes.
  const auto size = count == entry.end() ? std::nullopt : readUnsigned(*count, ctx.budget);
  if (!size) return ZEF_Failure{"\"size\" must be a byte count that fits a package"};
  return Bytes(static_cast<std::size_t>(*size), static_cast<std::uint8_t>(*value));
}

// Structured section kinds join this table.
constexpr ManifestKind kKinds[] = {
    {"file", &buildFromFile},
    {"hex", &buildFromHex},
    {"fill", &buildFill},
};

// The plain kinds are searched first, so a structured kind of the same name would not be reached.
const ManifestKind* kindNamed(std::string_view name) {
  for (const auto& k : kKinds)
    if (k.name == name) return &k;
  return ZEF_Manifest_structuredKind(name);
}

// An entry names its kind with "kind", or by carrying exactly one plain kind's key.
ZEF_Result<const ManifestKind*> kindOf(const json& entry) {
  // An explicit "kind" settles the choice, and other kinds' keys in the entry are then not looked
  // at: with "kind" set to "hex", a "file" key beside it has no effect.
  if (const auto it = entry.find("kind"); it != entry.end()) {
    const ManifestKind* k = it->is_string() ? kindNamed(it->get<std::string>()) : nullptr;
    if (!k) return ZEF_Failure{"unknown \"kind\" " + it->dump()};
    return k;
  }
  const ManifestKind* found = nullptr;
  // Only plain kinds can be inferred from a key; a structured entry has to give "kind". An entry
  // with "fill" and "size" resolves to "fill", since "size" is not a kind.
  for (std::string_view key : {"file", "hex", "fill"}) {
    if (!entry.contains(key)) continue;
    if (found) return ZEF_Failure{"give one of \"file\", \"hex\" or \"fill\""};
    found = kindNamed(key);
  }
  if (!found) return ZEF_Failure{"no \"file\", \"hex\", \"fill\" or \"kind\""};
  return found;
}

ZEF_Result<std::array<std::uint8_t, kClientBlockSize>> readClient(const json& v) {
  Bytes bytes;
  if (v.is_string()) {
    const auto text = v.get<std::string>();
    bytes.assign(text.begin(), text.end());
  } else if (v.is_object() && v.contains("hex") && v["hex"].is_string()) {
    auto hex = ZEF_Manifest_parseHex(v["hex"].get<std::string>());
    if (!hex) return ZEF_Failure{"\"client\": \"hex\" is not pairs of hex digits"};
    bytes = std::move(*hex);
  } else {
    return ZEF_Failure{"\"client\" must be a text or {\"hex\": \"...\"}"};
  }
  // Needed before the copy into the fixed array below. Overlong client data is refused here,
  // whereas ZEF_Builder_clientBlock cuts it.
  if (bytes.size() > kClientBlockSize)
    return ZEF_Failure{"\"client\" is " + std::to_string(bytes.size()) + " bytes, more than " +
                       std::to_string(kClientBlockSize)};
  std::array<std::uint8_t, kClientBlockSize> client{};
  std::copy(bytes.begin(), bytes.end(), client.begin());
  return client;
}

// Fills the sections of `out`, whose trailer fields are already read.
ZEF_Result<KpxContent> readSections(const json& sections, const std::filesystem::path& baseDir,
                                    std::uint64_t budget, KpxContent out) {
  if (!sections.is_object()) return ZEF_Failure{"\"sections\" must be an object"};
  ManifestContext ctx{baseDir, budget};
  // With trailer version 1 or 2 the builders are told that nothing is enciphered, even if the
  // manifest asks for it. The flag itself stays in `out`, and ZEF_Builder_buildKpx rejects that
  // combination.
  ctx.enciphered = out.enciphered && out.trailerVersion == 3;
  // The JSON library's default object iterates in key order, so that order decides which section
  // meets an exhausted budget. The order in the package comes from the map in `out` instead.
  for (const auto& [name, entry] : sections.items()) {
    const auto* info = ZEF_Section_byName(name);
    if (!info) return ZEF_Failure{"unknown section \"" + name + "\""};
    ctx.section = info->id();
    if (!entry.is_object()) return ZEF_Failure{"section " + name + ": entry must be an object"};
    const auto kind = kindOf(entry);
    if (!kind) return ZEF_Failure{"section " + name + ": " + kind.error()};
    auto bytes = (*kind)->build(entry, ctx);
    if (!bytes) return ZEF_Failure{"section " + name + ": " + bytes.error()};
    // Repeats the limit for whatever the builder returned, because the unsigned subtraction below
    // would wrap to a huge budget if a section were larger than what is left.
    if (bytes->size() > ctx.budget)
      return ZEF_Failure{"section " + name + ": the package would be too large"};
    // Later sections see only the remainder: with 100 bytes left, a 30-byte section leaves 70 for
    // the next.
    ctx.budget -= bytes->size();
    out.sections[info->id()] = std::move(*bytes);
  }
  return out;
}

}  // namespace

ZEF_Result<std::vector<std::uint8_t>> ZEF_Manifest_buildEntry(const nlohmann::json& entry,
                                                              const ManifestContext& ctx) {
  if (!entry.is_object()) return ZEF_Failure{"entry must be an object"};
  const auto kind = kindOf(entry);
  if (!kind) return ZEF_Failure{kind.error()};
  // The context is const, so these bytes are not charged to its budget; a caller that nests
  // several sources has to keep count itself.
  return (*kind)->build(entry, ctx);
}

std::optional<std::vector<std::uint8_t>> ZEF_Manifest_parseHex(std::string_view text) {
  Bytes out;
  // Holds the first digit of a pair, or -1 when none is waiting. "41 42" gives the bytes 0x41 and
  // 0x42, while "4 1" stops at the space. Empty text gives an empty vector, which differs from no
  // value.
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (high >= 0) return std::nullopt;  // a digit pair split by space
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
      return std::nullopt;
    if (high < 0) {
      high = v;
    } else {
      // The first digit is the high half: "f0" gives 15 << 4 | 0, which is 240.
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  // A digit still waiting at the end means an odd number of digits.
  if (high >= 0) return std::nullopt;
  return out;
}

ZEF_Result<KpxContent> ZEF_Manifest_read(const nlohmann::json& m,
                                         const std::filesystem::path& baseDir) {
  try {
    if (!m.is_object()) return ZEF_Failure{"the manifest must be a JSON object"};
    KpxContent c;
    // The default client block, replaced below when the manifest has a "client" key.
    c.client = ZEF_Builder_clientBlock(zef_settings::kBrandCode);
    // Runs before any value is read, so a misspelt key is reported instead of quietly leaving a
    // default in place. "comment" is accepted but never read.
    for (const auto& [key, v] : m.items()) {
      if (key == "trailerVersion" || key == "formatVersion" || key == "enciphered" ||
          key == "client" || key == "sections" || key == "comment")
        continue;
      return ZEF_Failure{"unknown key \"" + key + "\""};
    }
    if (m.contains("trailerVersion")) {
      const auto x = readUnsigned(m["trailerVersion"], 3);
      // This range also protects the layout lookup below, whose result is dereferenced without a
      // null test.
      if (!x || *x < 1) return ZEF_Failure{"\"trailerVersion\" must be 1, 2 or 3"};
      c.trailerVersion = static_cast<int>(*x);
    }
    if (m.contains("formatVersion")) {
      const auto x = readUnsigned(m["formatVersion"], 0xFFFFFFFFu);
      if (!x) return ZEF_Failure{"\"formatVersion\" must be an unsigned 32-bit number"};
      c.formatVersion = static_cast<std::uint32_t>(*x);
    }
    if (m.contains("enciphered")) {
      if (!m["enciphered"].is_boolean()) return ZEF_Failure{"\"enciphered\" must be true or false"};
      c.enciphered = m["enciphered"].get<bool>();
    }
    if (m.contains("client")) {
      auto client = readClient(m["client"]);
      if (!client) return ZEF_Failure{client.error()};
      c.client = *client;
    }
    // The trailer's bytes are set aside first, matching the total that ZEF_Builder_buildKpx checks
    // later.
    const std::uint64_t budget = kMaxPackageSize - ZEF_Trailer_layout(c.trailerVersion)->size;
    if (m.contains("sections")) return readSections(m["sections"], baseDir, budget, std::move(c));
    return c;
  } catch (const std::exception& e) {
    // Covers exceptions from the section builders too, since they run inside this try block.
    return ZEF_Failure{e.what()};
  }
}

ZEF_Result<KpxContent> ZEF_Manifest_load(const std::filesystem::path& path) {
  auto text = readFileBytes(path, kMaxManifestSize);
  if (!text) return ZEF_Failure{text.error()};
  try {
    const json m = json::parse(text->begin(), text->end());
    std::filesystem::path base = path.parent_path();
    // A bare file name has no parent path, so its relative paths resolve against the current
    // directory.
    if (base.empty()) base = ".";
    return ZEF_Manifest_read(m, base);
  } catch (const json::exception& e) {
    // Must precede the std::exception handler, which would otherwise catch these too.
    // ZEF_Manifest_read handles its own exceptions, so the JSON errors arriving here come from
    // parsing.
    return ZEF_Failure{std::string("not valid JSON: ") + e.what()};
  } catch (const std::exception& e) {
    return ZEF_Failure{e.what()};
  }
}
