/*
 * Reads a mount table and turns it into entries. The text is split into lines and blank-separated
 * fields first and unescaped afterwards, because an escaped blank would otherwise split its field.
 */
#include "platform/drives/mount_table.h"

#include <fstream>

std::string ZEF_MountTable_unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. Zero and values over 255, such as "\777" =
      // 511, stay in the text as written.
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      if (value > 0 && value < 256) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::vector<ZEF_MountEntry> ZEF_MountTable_parse(std::string_view text) {
  std::vector<ZEF_MountEntry> entries;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still parsed, and emptying the text then ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::vector<std::string_view> fields;
    while (fields.size() < 3) {
      const std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      const std::size_t stop = line.find_first_of(" \t");
      fields.push_back(line.substr(0, stop));
      line = stop == std::string_view::npos ? std::string_view() : line.substr(stop);
    }
    if (fields.size() < 3) continue;
    entries.push_back({ZEF_MountTable_unescape(fields[0]), ZEF_MountTable_unescape(fields[1]),
                       ZEF_MountTable_unescape(fields[2])});
  }
  return entries;
}

std::vector<ZEF_MountEntry> ZEF_MountTable_read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  // Files under /proc report a size of 0, so the buffer takes the full limit and is cut to what
  // was read.
  std::string text(kZEF_MountTableLimit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return ZEF_MountTable_parse(text);
}
