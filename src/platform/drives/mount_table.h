// The mount table in the kernel's format ("/proc/self/mounts"): one mount a
// line, source, target, type and options separated by blanks, with blanks
// and backslashes inside a field written as octal escapes ("\040").
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct ZEF_MountEntry {
  std::string source;  // "/dev/sdb1"
  std::filesystem::path target;
  std::string type;
};

// A table larger than this is read only this far.
inline constexpr std::size_t kZEF_MountTableLimit = 4u * 1024 * 1024;

// The entries in the order of the file; empty when it cannot be read.
std::vector<ZEF_MountEntry> ZEF_MountTable_read(const std::filesystem::path& file);
// The entries of a table's text; lines with fewer than three fields are skipped.
std::vector<ZEF_MountEntry> ZEF_MountTable_parse(std::string_view text);
// One field with its octal escapes undone.
std::string ZEF_MountTable_unescape(std::string_view field);
