#include "cli/help.h"

#include <algorithm>

#include "app/about.h"
#include "app/help_tables.h"
#include "tarnlo_settings.h"

namespace zef::cli {

const std::string_view kIndexText =
    "A text file fetched over http or https. Line 1 is the newest package version, a number "
    "greater than 0 (blanks and a sign before it and anything after its digits are ignored); "
    "line 2 is the package's URL, a .kpx file or a .zip that holds one; line 3 may be "
    "\"sha256=\" and the package's SHA-256 in 64 hexadecimal digits (any case, blanks after "
    "the \"=\" allowed): a download that does not match it is deleted, not written. Later "
    "lines are ignored. Without --index-url the brand's own index is used.";

namespace {

constexpr std::size_t kOptionColumn = 26;

std::string optionLabel(const Option& o) {
  std::string label = o.letter != 0 ? std::string("  -") + o.letter + ", " : std::string(6, ' ');
  if (!o.name.empty()) {
    label += "--" + std::string(o.name);
    if (!o.valueName.empty()) label += " " + std::string(o.valueName);
  } else if (!o.valueName.empty()) {
    label.pop_back();
    label.pop_back();
    label += " " + std::string(o.valueName);
  }
  return label;
}

void appendOptions(std::string& text, const std::vector<Option>& options) {
  for (const Option& o : options) {
    std::string label = optionLabel(o);
    if (label.size() + 2 > kOptionColumn) {
      text += label + "\n";
      label.clear();
    }
    label.resize(kOptionColumn, ' ');
    std::string_view help = o.help;
    for (;;) {
      const std::size_t newline = help.find('\n');
      text += label + std::string(help.substr(0, newline)) + "\n";
      if (newline == std::string_view::npos) break;
      help.remove_prefix(newline + 1);
      label.assign(kOptionColumn, ' ');
    }
  }
}

// Where the help's second column starts, and how wide it may go.
constexpr std::size_t kTermColumn = 22;
constexpr std::size_t kWidth = 80;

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
  return {};
}

std::string helpSection(HelpSection section) {
  std::string text = std::string(helpSectionHeading(section)) + ":\n";
  switch (section) {
    case HelpSection::deviceTexts:
      for (const ZEF_DeviceTextHelp& device : ZEF_Help_deviceTexts()) {
        const std::string syntax = ZEF_Help_deviceSyntax(device);
        text += ZEF_Help_columns({{syntax, device.meaning}}, 2, kTermColumn, kWidth);
        text += ZEF_Help_columns(device.options, 4, kTermColumn, kWidth);
      }
      break;
    case HelpSection::index:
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
  std::size_t width = 0;
  for (const Command& c : commands()) width = std::max(width, c.name.size());
  for (const Command& c : commands()) {
    std::string name(c.name);
    name.resize(width + 2, ' ');
    text += "  " + name + std::string(c.summary) + "\n";
  }
  text += "\nCommon options (every command):\n";
  appendOptions(text, commonOptions());
  text += "  -V, --version           print the version and exit (before a command)\n";
  text +=
      "\nHelp topics: tarnlo-cli help devices | help index | help environment\n"
      "Results go to stdout; progress, notes and reasons for a failure to stderr.\n";
  return text;
}

std::string commandHelp(const Command& command) {
  std::string text = "Usage: tarnlo-cli " + std::string(command.name);
  if (!command.usage.empty()) text += " " + std::string(command.usage);
  text += "\n";
  if (!command.summary.empty()) text += "\n" + std::string(command.summary) + "\n";
  if (!command.description.empty()) text += "\n" + std::string(command.description) + "\n";
  if (!command.options.empty()) {
    text += "\nOptions:\n";
    appendOptions(text, command.options);
  }
  text += "\nCommon options:\n";
  appendOptions(text, commonOptions());
  for (HelpSection section : command.sections) text += "\n" + helpSection(section);
  text += "\nExit codes:\n";
  for (const ExitCode& e : command.exitCodes) {
    text += "  " + std::to_string(e.code) + "  " + std::string(e.meaning) + "\n";
  }
  return text;
}

}  // namespace zef::cli
