#include "cli/help.h"

#include <algorithm>

#include "app/about.h"
#include "tarnlo_settings.h"

namespace zef::cli {

const std::string_view kDeviceTextsHelp =
    R"(Device texts (--device DEV):
  hid                 the first connected HID device of this program
  hid:PATH            one HID interface by its path (/dev/hidrawN)
  disk:MOUNTPOINT     a disk device's drive, where the system mounted it
  sim-hid:IMAGE[,create][,capacity=N][,firmware=N][,log=FILE][,pace=usb-fs]
       [,unplug-after=N][,replug-after=MS][,stall-after=N][,corrupt-ack=N]
       [,corrupt-write=N]
                      a simulated HID device whose flash is the file IMAGE;
                      a missing IMAGE is made (blank) when its name ends in
                      .img and its folder exists, or with create;
                      capacity and firmware shape a new one, log writes one
                      JSON line per command, pace=usb-fs paces it like a
                      real device (1 ms a report), unplug-after, stall-after
                      and corrupt-ack make it vanish, fall silent or spoil
                      an answer after N reports, replug-after brings an
                      unplugged one back MS milliseconds later (the desktop
                      program sees both), and corrupt-write stores its
                      N-th memory write with one byte flipped (for
                      update --verify)
  sim-disk:FOLDER[,vendor=TEXT][,mode=command|file][,memory=FILE][,log=FILE]
       [,corrupt-file=NAME]
                      a simulated disk device whose drive is FOLDER;
                      vendor is the text its storage reports, mode its
                      firmware kind, memory the file that holds a
                      command-mode device's memory, corrupt-file a drive
                      file that flips a byte each time the host closes it
  ait:FOLDER          a dashcam's drive (or a folder standing in for one),
                      its "info.bin" in FOLDER; it is written through the
                      vendor's download tool (see tarnlo-cli tools)
)";

const std::string_view kIndexHelp =
    R"(The update index (--online, --index-url URL, TARNLO_INDEX_URL):
  A text file fetched over http or https. Line 1 is the newest package
  version, a number greater than 0 (blanks and a sign before it and anything
  after its digits are ignored); line 2 is the package's URL, a .kpx file or
  a .zip that holds one; line 3 may be "sha256=" and the package's SHA-256
  in 64 hexadecimal digits (any case, blanks after the "=" allowed): a
  download that does not match it is deleted, not written. Later lines are
  ignored. Without --index-url the brand's own index is used.
)";

const std::string_view kEnvironmentHelp =
    R"(Environment:
  TARNLO_INDEX_URL    the update index to read instead of the brand's
                      (--index-url wins over it)
  TARNLO_MAP_URL      where the desktop program fetches its province map
  TMPDIR              the temporary folder (default /tmp/tarnlo-UID): each run
                      works in a folder of its own there, removed when it
                      ends; download keeps its package in $TMPDIR/kpx
  TARNLO_VERIFY       1 (or yes, on, true): the desktop program reads back
                      and compares what it wrote, as update --verify does
  TARNLO_TOOLWIN      the dashcam tool's window helper (tarnlo-toolwin.exe)
  XDG_DATA_HOME       the Wine prefix of the dashcam tool is
                      $XDG_DATA_HOME/tarnlo/wine (default ~/.local/share)
)";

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

}  // namespace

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
  for (std::string_view section : command.sections) text += "\n" + std::string(section);
  text += "\nExit codes:\n";
  for (const ExitCode& e : command.exitCodes) {
    text += "  " + std::to_string(e.code) + "  " + std::string(e.meaning) + "\n";
  }
  return text;
}

}  // namespace zef::cli
