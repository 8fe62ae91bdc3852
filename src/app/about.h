// What --version prints after its first line, the same for both programs.
#pragma once

#include <string>
#include <string_view>

// "tarnlo 2.0.15" (or tarnlo-cli's line), then the copyright, the licence and
// the warranty lines of the GNU form, each ending in a line feed.
std::string ZEF_About_versionText(std::string_view firstLine);
