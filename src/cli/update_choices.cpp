#include "cli/update_choices.h"

#include <algorithm>
#include <charconv>

#include "package/update_plan.h"

namespace zef::cli {

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    parts.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return parts;
}

ZEF_Result<std::vector<int>> parseRegions(const std::string& text) {
  std::vector<int> regions;
  for (const std::string& part : splitList(text)) {
    int value = -1;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size() || value < 0 ||
        value >= static_cast<int>(kZEF_RegionCount)) {
      return ZEF_Failure{part};
    }
    regions.push_back(value);
  }
  return regions;
}

}  // namespace zef::cli
