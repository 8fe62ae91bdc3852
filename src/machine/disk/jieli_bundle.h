// The firmware bundle of a Jieli disk device, as a package carries it in its
// program section: a marker, a file count, 58-byte entries (name, offset,
// size) and the files' bytes. Unpacking writes each file into the tool
// folder under the name the bundle gives, so a name must be a plain file
// name there: never absolute, never with a separator or "..", and never one
// of the downloaded tool's own files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ZEF_JieliBundle {
  static constexpr std::size_t kMarkerAt = 0;
  static constexpr std::size_t kCountAt = 4;
  static constexpr std::size_t kEntriesAt = 8;
  static constexpr std::size_t kEntrySize = 58;
  static constexpr std::size_t kNameSize = 50;  // zero-terminated
  static constexpr std::size_t kEntryOffsetAt = 50;
  static constexpr std::size_t kEntrySizeAt = 54;
};

struct ZEF_JieliBundleEntry {
  std::string name;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// The bundle begins with the record marker.
[[nodiscard]] bool ZEF_Jieli_isBundle(std::span<const std::uint8_t> bundle);
// A name a bundle may give to a file of the tool folder.
[[nodiscard]] bool ZEF_Jieli_safeFileName(std::string_view name);
// The entries, or none when the bytes are not a well-formed bundle: no
// marker, entries past the end, a file outside the bundle, or a name that
// is not a safe file name.
std::optional<std::vector<ZEF_JieliBundleEntry>> ZEF_Jieli_readBundle(
    std::span<const std::uint8_t> bundle);
// Writes each file of a size above 0 into folder. 1, or 0 when the bundle is
// not well-formed or a file cannot be written (nothing is written then for
// a malformed bundle).
[[nodiscard]] int ZEF_Jieli_unpackFirmwareInto(std::span<const std::uint8_t> bundle,
                                               const std::filesystem::path& folder);
