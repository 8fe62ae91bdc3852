// The command line's answers to the Update job's choices, shared by check
// and update: --regions "0,5,27" and --countries "A,B".
#pragma once

#include <string>
#include <vector>

#include "zef_common/result.h"

struct Package;

namespace zef::cli {

// "A,B,C" as its parts, kept as written; "" is no part.
std::vector<std::string> splitList(const std::string& text);

// The region numbers (0..33) of a list of numbers or region names (the
// pinyin label in any case, or the name itself), or as the error the part
// that is neither.
ZEF_Result<std::vector<int>> parseRegions(const std::string& text);

// "0 beijing 北京, 1 ...": every region with its number, for a reason.
std::string regionNames();

// What is wrong with --countries and --sound for this package (either may
// be null): a list none of whose names the package has, or a sound it does
// not have; the reason names what it has. Empty when both can be used. A
// list with some names the package lacks is usable; those go to `unknown`.
std::string choiceFault(const Package& package, const std::vector<std::string>* countries,
                        const std::string* sound, std::vector<std::string>* unknown = nullptr);

}  // namespace zef::cli
