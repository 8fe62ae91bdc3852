// The man pages' sections that come from the program's own tables: the
// commands with their usage, options and exit codes, the common options, the
// device texts with the simulators' options, the environment, the update
// index and what the desktop program keeps. The build fills the templates in
// packaging/ with them (tools/manpage), so a page cannot say what the program
// does not.
#pragma once

#include <string>
#include <string_view>

#include "zef_common/result.h"

namespace zef::cli {

// The template with each marker line replaced by its section: `.\" generated:
// NAME`, NAME one of "commands", "common options", "device texts",
// "environment", "index", "desktop notes"; an unknown NAME is refused.
ZEF_Result<std::string> fillManPage(std::string_view pageTemplate);

// Help text as roff: lines joined into flowing text, backslashes and dashes
// escaped, `word` in bold, a leading dot or quote kept from being a request.
std::string roffText(std::string_view text);

}  // namespace zef::cli
