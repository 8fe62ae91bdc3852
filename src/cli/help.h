// The help texts: the command list, one command's usage, options and exit
// codes, and the sections several commands share.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.h"

namespace zef::cli {

// Shared sections a command lists in Command::sections.
extern const std::string_view kDeviceTextsHelp;
extern const std::string_view kIndexHelp;
extern const std::string_view kEnvironmentHelp;

// "tarnlo-cli 2.0.15 (brand TOLV)"
std::string versionLine();
// versionLine, then the copyright and licence lines (--version, version).
std::string versionText();

// The command list with a line each, the common options and the topics.
std::string programHelp();
// Usage, description, options, common options, shared sections, exit codes.
std::string commandHelp(const Command& command);

}  // namespace zef::cli
