// What the device texts (--device), the simulators' options and the
// environment variables mean, and what the desktop program keeps: one table each, from which
// tarnlo-cli's and tarnlo's help and both man pages are made, so none of them can say something the
// others do not.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ZEF_HelpEntry {
  std::string_view term;     // "capacity=N", "TMPDIR"
  std::string_view meaning;  // flowing text without line breaks
};

struct ZEF_DeviceTextHelp {
  std::string_view text;     // "sim-hid:IMAGE"
  std::string_view brief;    // a few words, for tarnlo --help
  std::string_view meaning;  // the whole story, flowing text
  // A simulator's options ("[,OPTION]..." after the text), in the order the
  // help lists them; their terms start with the simulator's option names.
  std::vector<ZEF_HelpEntry> options;
};

const std::vector<ZEF_DeviceTextHelp>& ZEF_Help_deviceTexts();
const std::vector<ZEF_HelpEntry>& ZEF_Help_environment();
// What the desktop program keeps and where (backups, online packages): the
// paragraph that ends tarnlo --help and the one in its man page. Flowing text.
std::string_view ZEF_Help_desktopNotes();

// "sim-hid:IMAGE[,OPTION]..." for a device text with options, else its text.
std::string ZEF_Help_deviceSyntax(const ZEF_DeviceTextHelp& device);
// The option name of an option's term: "capacity" of "capacity=N".
std::string_view ZEF_Help_optionName(const ZEF_HelpEntry& option);

// A help text as one flowing line: its line breaks, and the blanks that
// indent a continuation, become one blank ("\n\n" is the caller's to split
// first where it starts a paragraph).
std::string ZEF_Help_joined(std::string_view text);
// `text` cut into lines of at most `width` characters at blanks; a longer
// word gets a line of its own.
std::vector<std::string> ZEF_Help_wrap(std::string_view text, std::size_t width);
// Two columns: each term indented by `indent`, its meaning wrapped from
// column `column` to `width`; a term that leaves fewer than two blanks
// before `column` gets a line of its own.
std::string ZEF_Help_columns(const std::vector<ZEF_HelpEntry>& entries, std::size_t indent,
                             std::size_t column, std::size_t width);
