// Writes whole kpx packages: the section blobs back to back from the first
// byte of the file, the TEA-marked ones enciphered when asked, then the
// trailer that locates them. Structured sections (program directory, gps
// data) are built elsewhere and handed in here as plain bytes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "package/section_table.h"
#include "package/trailer.h"

// Stream sizes and positions are signed 32-bit: no package may be larger.
inline constexpr std::uint64_t kMaxPackageSize = 0x7FFFFFFF;

struct KpxContent {
  int trailerVersion = 3;           // 1, 2 or 3
  std::uint32_t formatVersion = 5;  // version 3 only; above 4 enables the extra voice sections
  bool enciphered = false;          // version 3 only: TEA-encipher the TEA-marked sections
  std::array<std::uint8_t, kClientBlockSize> client{};
  std::map<zef::package::Section, std::vector<std::uint8_t>> sections;  // plain bytes
};

// A client block holding `text` (cut at 256 bytes), the rest zero.
std::array<std::uint8_t, kClientBlockSize> ZEF_Builder_clientBlock(std::string_view text);

// The file's bytes; empty, with a one-line reason in `error`, when the content
// cannot make a package a reader would accept (bad version or index, a size
// over its limit, a TEA section that is not whole 8-byte blocks).
std::vector<std::uint8_t> ZEF_Builder_buildKpx(const KpxContent& content, std::string* error);

// Builds and writes the package. The file is replaced only once every byte is
// written; on failure an existing file at `path` is left as it was.
[[nodiscard]] bool ZEF_Builder_writeKpxFile(const KpxContent& content,
                                            const std::filesystem::path& path, std::string* error);
