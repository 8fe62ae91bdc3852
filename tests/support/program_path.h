// Where a program is found on PATH, for tests that start one by its path.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "support/platform.h"

namespace testsupport {

// Empty when no folder of PATH holds it. Under Wine python3 is the host's, reached through a
// Windows program of the tests' own (support/host).
inline std::filesystem::path onPath(std::string_view name) {
#if defined(TARNLO_HOST_PYTHON)
  if (name == "python3") return TARNLO_HOST_PYTHON;
#endif
  const char separator = kWindows ? ';' : ':';
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t end = rest.find(separator);
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, end)) / name;
    if (std::filesystem::exists(candidate)) return candidate;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return {};
}

}  // namespace testsupport
