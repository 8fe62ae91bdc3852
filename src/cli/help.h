// The help texts: the command list, one command's usage, options and exit
// codes, and the sections several commands share.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.h"

namespace zef::cli {

// Shared sections a command lists in Command::sections.
inline constexpr HelpSection kDeviceTextsHelp = HelpSection::deviceTexts;
inline constexpr HelpSection kIndexHelp = HelpSection::index;
inline constexpr HelpSection kEnvironmentHelp = HelpSection::environment;

// A shared section as the help prints it: its heading line, then the device
// texts and the environment from their tables (app/help_tables.h), the
// update index from kIndexText.
std::string helpSection(HelpSection section);
// The section's heading without its colon ("Device texts (--device DEV)").
std::string_view helpSectionHeading(HelpSection section);
// What the update index is, flowing text (the man page has it too).
extern const std::string_view kIndexText;

// "tarnlo-cli 2.0.15 (brand TOLV)"
std::string versionLine();
// versionLine, then the copyright and licence lines (--version, version).
std::string versionText();

// The command list with a line each, the common options and the topics.
std::string programHelp();
// Usage, description, options, common options, shared sections, exit codes.
std::string commandHelp(const Command& command);

}  // namespace zef::cli
