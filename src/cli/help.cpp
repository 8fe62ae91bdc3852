/*
 * Builds the help and version texts of tarnlo-cli as strings and leaves the printing to the
 * caller. programHelp walks the command table, and commandHelp lays out one Command with the
 * shared sections it lists. Both put labelled rows through appendHanging, which wraps a text
 * beside its label, while helpSection takes its device and environment rows from the tables in
 * app/help_tables.h. The widths and columns below are shared by these functions, so changing one
 * moves several texts at once.
 */
#include "cli/help.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/about.h"
#include "app/help_tables.h"
#include "tarnlo_settings.h"

namespace zef::cli {

// A const at namespace scope is private to its source file unless it was declared extern before.
// The declaration in help.h, included above, is what lets other sources link to this text.
const std::string_view kIndexText =
    "A text file fetched over http or https. Line 1 is the newest package version, a number "
    "greater than 0 (blanks and a sign before it and anything after its digits are ignored); "
    "line 2 is the package's URL, a .kpx file or a .zip that holds one; line 3 may be "
    "\"sha256=\" and the package's SHA-256 in 64 hexadecimal digits (any case, blanks after "
    "the \"=\" allowed): a download that does not match it is deleted, not written. Later "
    "lines are ignored. Without --index-url the brand's own index is used.";

namespace {

// Where the help's second column starts, and how wide it may go.
constexpr std::size_t kTermColumn = 22;
constexpr std::size_t kWidth = 80;
// An option label of up to 24 characters shares its line with the help text; from 25 on it stands
// on a line of its own.
constexpr std::size_t kOptionColumn = 26;
// A usage's continuation lines start under the text after "Usage: ".
constexpr std::size_t kUsageIndent = 7;

// A text of the command table as the help shows it: flowed (a line break
// of the source is a blank) and wrapped to the room right of `column`; its
// first line follows `label` (which gets a line of its own when it leaves
// fewer than two blanks before the column), the others start at the column.
void appendHanging(std::string& out, std::string label, std::string_view text, std::size_t column) {
  if (label.size() + 2 > column) {
    out += label + "\n";
    label.clear();
  }
  // The label is padded to exactly the column, so the text can be appended directly. A label that
  // was cleared above becomes plain blanks here.
  label.resize(column, ' ');
  const std::vector<std::string> lines = ZEF_Help_wrap(ZEF_Help_joined(text), kWidth - column);
  // With no text to wrap, the label is still printed, so a table entry without help does not
  // vanish.
  if (lines.empty()) out += label + "\n";
  for (const std::string& line : lines) {
    out += label + line + "\n";
    // From the second line on, blanks take the label's place and keep the text in its column.
    label.assign(column, ' ');
  }
}

// Flowing paragraphs (a blank line of the source starts one), wrapped to the width.
std::string paragraphs(std::string_view text) {
  std::string out;
  for (;;) {
    const std::size_t gap = text.find("\n\n");
    // The blank line is put in front of each paragraph but the first, so the result ends with a
    // single line break and the caller decides what follows.
    if (!out.empty()) out += "\n";
    // When no gap is left, gap is npos and substr takes the whole rest, which makes this the last
    // paragraph.
    for (const std::string& line : ZEF_Help_wrap(ZEF_Help_joined(text.substr(0, gap)), kWidth))
      out += line + "\n";
    if (gap == std::string_view::npos) break;
    text.remove_prefix(gap + 2);
  }
  return out;
}

// Without a letter, six blanks stand in for "  -x, ", so the long names line up. Letter o, name
// out and value FILE give "  -o, --out FILE".
std::string optionLabel(const Option& o) {
  std::string label = o.letter != 0 ? std::string("  -") + o.letter + ", " : std::string(6, ' ');
  if (!o.name.empty()) {
    label += "--" + std::string(o.name);
    if (!o.valueName.empty()) label += " " + std::string(o.valueName);
  } else if (!o.valueName.empty()) {
    // With a value but no long name, the last two characters, ", " after a letter, are dropped
    // before the value is added: "  -o, " becomes "  -o FILE".
    label.pop_back();
    label.pop_back();
    label += " " + std::string(o.valueName);
  }
  return label;
}

void appendOptions(std::string& text, const std::vector<Option>& options) {
  for (const Option& o : options) appendHanging(text, optionLabel(o), o.help, kOptionColumn);
}

}  // namespace

std::string_view helpSectionHeading(HelpSection section) {
  switch (section) {
    case HelpSection::deviceTexts:
      return "Device texts (--device DEV)";
    case HelpSection::index:
      return "The update index (--online, --index-url URL, TARNLO_INDEX_URL)";
    case HelpSection::environment:
      return "Environment";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn when a new section is not handled.
  return {};
}

// A new HelpSection needs a case here as well as in helpSectionHeading, otherwise its body or its
// heading stays empty.
std::string helpSection(HelpSection section) {
  std::string text = std::string(helpSectionHeading(section)) + ":\n";
  switch (section) {
    case HelpSection::deviceTexts:
      for (const ZEF_DeviceTextHelp& device : ZEF_Help_deviceTexts()) {
        const std::string syntax = ZEF_Help_deviceSyntax(device);
        // A device and its options are laid out by separate calls with the same term column; just
        // the indent differs, 2 for the device and 4 for its options.
        text += ZEF_Help_columns({{syntax, device.meaning}}, 2, kTermColumn, kWidth);
        text += ZEF_Help_columns(device.options, 4, kTermColumn, kWidth);
      }
      break;
    case HelpSection::index:
      // Wrapping to 76 and indenting by 2 keeps the lines within 78 columns.
      for (const std::string& line : ZEF_Help_wrap(kIndexText, kWidth - 4)) {
        text += "  " + line + "\n";
      }
      break;
    case HelpSection::environment:
      text += ZEF_Help_columns(ZEF_Help_environment(), 2, kTermColumn, kWidth);
      break;
  }
  return text;
}

std::string versionLine() {
  return "tarnlo-cli " + std::string(zef_settings::kVersion) + " (brand " +
         std::string(zef_settings::kBrandCode) + ")";
}

std::string versionText() { return ZEF_About_versionText(versionLine()); }

std::string programHelp() {
  std::string text =
      "Usage: tarnlo-cli [-v|-q] [--log-file FILE] COMMAND [OPTION]... [ARGUMENT]...\n"
      "       tarnlo-cli help COMMAND | tarnlo-cli COMMAND --help\n"
      "       tarnlo-cli --version\n\n"
      "Updates GPS speed-camera and radar-detector devices from a package file\n"
      "or from the brand's update index, and looks into packages and devices.\n\n"
      "Commands:\n";
  // The longest command name sets the column. If it has 7 characters, its label has 9 with the
  // indent and the column is 11, which leaves the two blanks appendHanging asks for, so no command
  // name is pushed onto a line of its own.
  std::size_t width = 0;
  for (const Command& c : commands()) width = std::max(width, c.name.size());
  for (const Command& c : commands()) {
    appendHanging(text, "  " + std::string(c.name), c.summary, width + 4);
  }
  text += "\nCommon options (every command):\n";
  appendOptions(text, commonOptions());
  // This row does not go through appendOptions; its blanks are counted by hand to reach column 26
  // and must follow a change of kOptionColumn.
  text += "  -V, --version           print the version and exit (before a command)\n";
  text +=
      "\nHelp topics: tarnlo-cli help devices | help index | help environment\n"
      "Results go to stdout; progress, notes and reasons for a failure to stderr.\n";
  return text;
}

std::string commandHelp(const Command& command) {
  std::string usage = "Usage: tarnlo-cli " + std::string(command.name);
  if (!command.usage.empty()) usage += " " + ZEF_Help_joined(command.usage);
  std::string text;
  std::string indent;
  // The wrap width is reduced by the indent for the first line too, so that continuation lines,
  // which carry 7 blanks, still end within 80 columns.
  for (const std::string& line : ZEF_Help_wrap(usage, kWidth - kUsageIndent)) {
    text += indent + line + "\n";
    indent.assign(kUsageIndent, ' ');
  }
  if (!command.summary.empty()) text += "\n" + paragraphs(command.summary);
  if (!command.description.empty()) text += "\n" + paragraphs(command.description);
  if (!command.options.empty()) {
    text += "\nOptions:\n";
    appendOptions(text, command.options);
  }
  text += "\nCommon options:\n";
  appendOptions(text, commonOptions());
  for (HelpSection section : command.sections) text += "\n" + helpSection(section);
  text += "\nExit codes:\n";
  for (const ExitCode& e : command.exitCodes) {
    // Column 5 fits a code of one digit: "  2" and two blanks. A code of two digits would get its
    // own line.
    appendHanging(text, "  " + std::to_string(e.code), e.meaning, 5);
  }
  return text;
}

}  // namespace zef::cli
