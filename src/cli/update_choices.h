// The command line's answers to the Update job's choices, shared by check
// and update: --regions "0,5,27" and --countries "A,B".
#pragma once

#include <string>
#include <vector>

#include "zef_common/result.h"

namespace zef::cli {

// "A,B,C" as its parts, kept as written; "" is no part.
std::vector<std::string> splitList(const std::string& text);

// The region numbers (0..33) of a list, or as the error the part that is
// not one.
ZEF_Result<std::vector<int>> parseRegions(const std::string& text);

}  // namespace zef::cli
