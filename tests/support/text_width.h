// The lines of a text a terminal shows wider than a given number of columns,
// for the checks that keep every help within 80.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Columns a line takes: one per UTF-8 character (the help texts hold no wide ones).
inline std::size_t columns(std::string_view line) {
  std::size_t n = 0;
  for (const char c : line) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

inline std::vector<std::string> linesWiderThan(const std::string& text, std::size_t width) {
  std::vector<std::string> wide;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (columns(line) > width) wide.push_back(line);
  }
  return wide;
}

}  // namespace testsupport
