// Fuzzes the mount table reader (a mount point's name comes from the drive's
// label, which the device sets): lines, blanks and octal escapes. Every entry
// read is written again in the kernel's form and must read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/check.h"
#include "platform/drives/mount_table.h"

using fuzz::check;

namespace {

std::string escape(std::string_view field) {
  std::string out;
  for (char c : field) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      const auto v = static_cast<unsigned char>(c);
      out += '\\';
      out += static_cast<char>('0' + (v >> 6));
      out += static_cast<char>('0' + ((v >> 3) & 7));
      out += static_cast<char>('0' + (v & 7));
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = ZEF_MountTable_parse(text);
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  check(entries.size() <= lines + 1);
  std::string again;
  for (const ZEF_MountEntry& e : entries) {
    check(!e.source.empty() && !e.target.empty() && !e.type.empty());
    again +=
        escape(e.source) + " " + escape(e.target.string()) + " " + escape(e.type) + " rw 0 0\n";
  }
  const auto reread = ZEF_MountTable_parse(again);
  check(reread.size() == entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    check(reread[i].source == entries[i].source);
    check(reread[i].target == entries[i].target);
    check(reread[i].type == entries[i].type);
  }
  return 0;
}
