/*
 * Holds the help wording in tables and lays it out as text. The tables are function-local statics,
 * built on the first call and handed out by reference. For output, ZEF_Help_columns sets each term
 * beside its meaning and relies on ZEF_Help_wrap to cut that meaning into lines, while
 * ZEF_Help_joined first turns a text with line breaks into one flowing line. Entries are string
 * views, so the characters behind them must live as long as the tables.
 */
#include "app/help_tables.h"

#include "app/device_forms.h"

const std::vector<ZEF_DeviceTextHelp>& ZEF_Help_deviceTexts() {
  // The path and disk rows take their wording from ZEF_DeviceForms_ofSystem() once, when the table
  // is built; later calls return the same rows.
  static const std::vector<ZEF_DeviceTextHelp> texts = {
      {"hid",
       "the first HID device of this program",
       "the first connected HID device of this program",
       {}},
      {"hid:PATH", ZEF_DeviceForms_ofSystem().hidBrief, ZEF_DeviceForms_ofSystem().hidMeaning, {}},
      {ZEF_DeviceForms_ofSystem().diskText,
       ZEF_DeviceForms_ofSystem().diskBrief,
       ZEF_DeviceForms_ofSystem().diskMeaning,
       {}},
      {"ait:FOLDER",
       "a folder as a dashcam's drive",
       "a dashcam's drive (or a folder standing in for one), its \"info.bin\" in FOLDER; it is "
       "written through the vendor's download tool (see tarnlo-cli tools)",
       {}},
      {"sim-hid:IMAGE",
       "a simulated HID device over an image",
       "a simulated HID device whose flash is the file IMAGE; a missing IMAGE is made (blank) "
       "when its name ends in .img and its folder exists, or with create",
       {
           {"create", "make a missing IMAGE whatever its name"},
           {"capacity=N", "the flash size of a new IMAGE, in bytes (default 8 MiB)"},
           {"firmware=N", "the firmware version a new IMAGE reports (default 1046)"},
           {"log=FILE", "write one JSON line per command to FILE"},
           {"pace=usb-fs", "pace it like a real device: 1 ms a report"},
           {"unplug-after=N", "vanish after N reports"},
           {"replug-after=MS",
            "come back MS milliseconds after it vanished (the desktop program sees both)"},
           {"stall-after=N", "fall silent after N reports"},
           {"corrupt-ack=N", "spoil the checksum of the N-th answer"},
           {"corrupt-write=N",
            "store the N-th memory write with one byte flipped, though it is acknowledged "
            "(for update --verify)"},
       }},
      {"sim-disk:FOLDER",
       "a simulated disk device over a folder",
       "a simulated disk device whose drive is FOLDER",
       {
           {"vendor=TEXT", "the vendor text its storage reports (default \"JL  DEVI\")"},
           {"mode=command|file", "its firmware kind (default command)"},
           {"memory=FILE",
            "the file that holds a command-mode device's memory (default: 16 MiB held in "
            "memory only)"},
           {"model=CODE",
            "a command-mode device of model CODE as it leaves the factory: its erased memory "
            "starts with the records that name the model and where it keeps them"},
           {"log=FILE", "write one JSON line per command to FILE"},
           {"corrupt-file=NAME", "a drive file that flips a byte each time the host closes it"},
       }},
  };
  return texts;
}

std::string_view ZEF_Help_desktopNotes() {
  return "Before each write the window keeps a backup of what the write overwrites, the last "
         "three per device (in $XDG_STATE_HOME/tarnlo/backups); reading it takes about as long "
         "as writing over HID. The window's context menu puts one back: Restore previous data. "
         "Packages of online updates stay in $XDG_CACHE_HOME/tarnlo/packages, where Open "
         "starts.";
}

const std::vector<ZEF_HelpEntry>& ZEF_Help_environment() {
  static const std::vector<ZEF_HelpEntry> variables = {
      {"TARNLO_INDEX_URL",
       "the update index to read instead of the brand's (--index-url wins over it)"},
      {"TARNLO_MAP_URL", "where the desktop program fetches its province map"},
      {"TMPDIR",
       "the temporary folder (default /tmp/tarnlo-UID): each run works in a folder of its own "
       "there, removed when it ends; download keeps its package in $TMPDIR/kpx"},
      {"TARNLO_VERIFY",
       "1 (or yes, on, true): the desktop program reads back and compares what it wrote, as "
       "update --verify does"},
      {"TARNLO_TOOLWIN", "the dashcam tool's window helper (tarnlo-toolwin.exe)"},
      {"XDG_RUNTIME_DIR",
       "where a disk device's lock file is kept while a run writes it ($XDG_RUNTIME_DIR/tarnlo; "
       "without it the temporary folder)"},
      {"XDG_DATA_HOME",
       "the vendor tools a user installs are in $XDG_DATA_HOME/tarnlo/tools and the Wine prefix "
       "of the dashcam tool is $XDG_DATA_HOME/tarnlo/wine (default ~/.local/share)"},
      {"XDG_STATE_HOME",
       "the backups of the devices are kept in $XDG_STATE_HOME/tarnlo/backups (default "
       "~/.local/state)"},
      {"XDG_CACHE_HOME",
       "the packages of online updates are kept in $XDG_CACHE_HOME/tarnlo/packages (default "
       "~/.cache)"},
  };
  return variables;
}

std::string ZEF_Help_deviceSyntax(const ZEF_DeviceTextHelp& device) {
  std::string syntax(device.text);
  // The suffix depends on the options list alone, so giving a row its first option also changes
  // its syntax text.
  if (!device.options.empty()) syntax += "[,OPTION]...";
  return syntax;
}

std::string_view ZEF_Help_optionName(const ZEF_HelpEntry& option) {
  // A term without "=" comes back whole: find gives npos and substr then takes everything, so
  // "create" stays "create". The result views the term's own characters and must not outlive them.
  return option.term.substr(0, option.term.find('='));
}

std::string ZEF_Help_joined(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      // The inner loop stops on the last indenting blank and the for loop steps past it, so "a\n
      // b" becomes "a b". Blanks before a line break are kept, and two breaks in a row give two
      // blanks.
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> ZEF_Help_wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    // The npos test ends the loop after the last word. Without it npos + 1 would wrap to 0, the
    // whole text would be taken again and the loop would never finish.
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    if (word.empty()) {  // a second blank in a row is kept ("JL  DEVI")
      // "JL  DEVI" splits into "JL", an empty word and "DEVI": the empty word adds one blank here
      // and "DEVI" brings its usual one, which makes two. At the start of a line the extra blank
      // is dropped.
      if (!line.empty()) line += ' ';
      continue;
    }
    // The 1 is the joining blank. At width 10, "hello" and a four-letter word make exactly 10 and
    // fit; a five-letter word makes 11 and starts a new line. An empty line takes a word of any
    // length uncut. Sizes are bytes, so a non-ASCII character counts more than once.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      // A moved-from string has unspecified content, so it is emptied before the next word is
      // added.
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  // Stores the last, unfinished line. An empty text leaves the result without lines, not with one
  // empty line.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string ZEF_Help_columns(const std::vector<ZEF_HelpEntry>& entries, std::size_t indent,
                             std::size_t column, std::size_t width) {
  std::string text;
  for (const ZEF_HelpEntry& e : entries) {
    std::string label = std::string(indent, ' ') + std::string(e.term);
    // With indent 2 and column 12, an eight-letter term makes 10 + 2 = 12 and shares its line with
    // the meaning; a nine-letter one gets a line of its own.
    if (label.size() + 2 > column) {
      text += label + "\n";
      // Emptied so that the resize below yields blanks only and the meaning starts on the next
      // line.
      label.clear();
    }
    // This only pads: a label that is still set is at least two shorter than column.
    label.resize(column, ' ');
    // width must not be less than column: the subtraction is unsigned and would give a huge width,
    // leaving the meaning unwrapped. The meaning must not be empty either, because a term that
    // shares its line is written only together with a line of meaning.
    for (const std::string& line : ZEF_Help_wrap(e.meaning, width - column)) {
      text += label + line + "\n";
      // From the second line on, blanks replace the term, so continuations align under the first
      // line of the meaning.
      label.assign(column, ' ');
    }
  }
  return text;
}
