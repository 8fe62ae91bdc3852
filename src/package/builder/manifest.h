// Package manifests: a JSON description of a kpx (trailer fields, client
// block, and per section where its bytes come from) that `tarnlo-cli pack`
// and the demo turn into a package. Each section entry has a kind: the plain
// kinds "file", "hex" and "fill" live here; structured kinds are added to the
// kind table in manifest.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "package/builder/kpx_writer.h"
#include "zef_common/result.h"

// Largest manifest file read; the bulk of a package comes from its files.
inline constexpr std::uint64_t kMaxManifestSize = 64u * 1024 * 1024;

// What a section kind may use while it builds one section.
struct ManifestContext {
  std::filesystem::path baseDir;  // relative paths resolve against the manifest's folder
  std::uint64_t budget = 0;       // bytes the package can still take
  // Structured kinds encipher and pad as the package they go into needs.
  bool enciphered = false;  // the TEA-marked sections will be enciphered
  // The section being built; none for a byte source nested in another kind.
  std::optional<zef::package::Section> section{};
};

// Builds the plain bytes of one section from its manifest entry (an object),
// or a short reason (the caller adds the section's name). Must not produce
// more than ctx.budget bytes.
using ManifestSectionBuilder = ZEF_Result<std::vector<std::uint8_t>> (*)(
    const nlohmann::json& entry, const ManifestContext& ctx);

struct ManifestKind {
  std::string_view name;
  ManifestSectionBuilder build;
};

// Builds the bytes of any section entry (plain or structured kind); the
// structured kinds use it for the byte sources nested in them.
ZEF_Result<std::vector<std::uint8_t>> ZEF_Manifest_buildEntry(const nlohmann::json& entry,
                                                              const ManifestContext& ctx);
// The structured kinds (manifest_structured.cpp): program directory, region
// and country data, gps data, sound list, voice bank, point list. Null when
// `name` is none of them.
const ManifestKind* ZEF_Manifest_structuredKind(std::string_view name);

// Reads and checks the manifest at `path`, or gives a one-line reason.
ZEF_Result<KpxContent> ZEF_Manifest_load(const std::filesystem::path& path);

// The same for a manifest already parsed; relative paths resolve against `baseDir`.
ZEF_Result<KpxContent> ZEF_Manifest_read(const nlohmann::json& manifest,
                                         const std::filesystem::path& baseDir);

// Bytes from hex text: pairs of hex digits, whitespace allowed between them.
// No value when the text is anything else.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> ZEF_Manifest_parseHex(std::string_view text);
