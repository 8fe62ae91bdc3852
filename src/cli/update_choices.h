// The command line's answers to the Update job's choices, shared by check
// and update: --regions "0,5,27" and --countries "A,B".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zef::cli {

// "A,B,C" as its parts, kept as written; "" is no part.
std::vector<std::string> splitList(const std::string& text);

// The region numbers (0..33) of a list; none, with the part that is not one
// in *bad, otherwise.
std::optional<std::vector<int>> parseRegions(const std::string& text, std::string* bad = nullptr);

}  // namespace zef::cli
