// Where a program is found on PATH, for tests that start one by its path.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace testsupport {

// Empty when no folder of PATH holds it.
inline std::filesystem::path onPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
    if (std::filesystem::exists(candidate)) return candidate;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return {};
}

}  // namespace testsupport
