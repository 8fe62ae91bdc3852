#include "cli/man_page.h"

#include <cctype>
#include <vector>

#include "app/help_tables.h"
#include "cli/command.h"
#include "cli/help.h"

namespace zef::cli {

namespace {

// One character as roff prints it literally.
void appendEscaped(std::string& out, char c) {
  if (c == '\\') {
    out += "\\e";
  } else if (c == '-') {
    out += "\\-";
  } else {
    out += c;
  }
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) appendEscaped(out, c);
  return out;
}

bool isPlaceholder(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word)
    if (!std::isupper(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Where a word of a usage or a term splits into a literal and its value.
bool isSeparator(char c) { return c == ':' || c == '='; }

bool isWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '/' ||
         isSeparator(c);
}

// A usage or a term: the upper-case parts (DEV, IMAGE of sim-hid:IMAGE) in
// italics, the literal parts in bold, the brackets, bars and dots of the
// syntax in the roman font.
std::string syntax(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!isWordChar(text[i])) {
      appendEscaped(out, text[i++]);
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && isWordChar(text[j]) && !isSeparator(text[j])) ++j;
    const std::string_view part = text.substr(i, j - i);
    if (!part.empty()) out += (isPlaceholder(part) ? "\\fI" : "\\fB") + escaped(part) + "\\fR";
    if (j < text.size() && isSeparator(text[j])) {
      out += "\\fB" + std::string(1, text[j]) + "\\fR";
      ++j;
    }
    i = j;
  }
  return out;
}

std::string sentence(std::string_view text) {
  std::string s = roffText(text);
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  if (!s.empty() && s.back() != '.') s += '.';
  return s;
}

// The page's section that holds a shared help section (the templates'
// headings).
std::string_view manSection(HelpSection section) {
  switch (section) {
    case HelpSection::deviceTexts:
      return "DEVICE TEXTS";
    case HelpSection::index:
      return "THE UPDATE INDEX";
    case HelpSection::environment:
      return "ENVIRONMENT";
  }
  return {};
}

std::string optionTerm(const Option& o) {
  std::string term;
  if (o.letter != 0) term += "\\fB\\-" + std::string(1, o.letter) + "\\fR";
  if (!o.name.empty()) {
    if (!term.empty()) term += ", ";
    term += "\\fB\\-\\-" + escaped(o.name) + "\\fR";
  }
  if (!o.valueName.empty()) term += " " + syntax(o.valueName);
  return term;
}

void appendOptions(std::string& out, const std::vector<Option>& options) {
  for (const Option& o : options) {
    out += ".TP\n" + optionTerm(o) + "\n" + roffText(o.help) + "\n";
  }
}

std::string commandsSection() {
  std::string out;
  for (const Command& c : commands()) {
    out += ".SS " + escaped(c.name) + "\n";
    out += "\\fBtarnlo\\-cli " + escaped(c.name) + "\\fR";
    if (!c.usage.empty()) out += " " + syntax(ZEF_Help_joined(c.usage));
    out += "\n.PP\n" + sentence(c.summary) + "\n";
    if (!c.description.empty()) {
      std::string_view rest = c.description;
      // A blank line of the help starts a paragraph.
      for (;;) {
        const std::size_t gap = rest.find("\n\n");
        out += ".PP\n" + roffText(rest.substr(0, gap)) + "\n";
        if (gap == std::string_view::npos) break;
        rest.remove_prefix(gap + 2);
      }
    }
    if (!c.options.empty()) {
      out += ".PP\nOptions:\n";
      appendOptions(out, c.options);
    }
    if (!c.sections.empty()) {
      out += ".PP\nSee ";
      for (std::size_t i = 0; i < c.sections.size(); ++i) {
        if (i > 0) out += i + 1 == c.sections.size() ? " and " : ", ";
        out += "\\fB" + std::string(manSection(c.sections[i])) + "\\fR";
      }
      out += " below.\n";
    }
    out += ".PP\nExit status:\n";
    for (const ExitCode& e : c.exitCodes) {
      out += ".TP\n.B " + std::to_string(e.code) + "\n" + roffText(e.meaning) + "\n";
    }
  }
  return out;
}

std::string commonOptionsSection() {
  std::string out;
  appendOptions(out, commonOptions());
  out +=
      ".TP\n\\fB\\-V\\fR, \\fB\\-\\-version\\fR\nprint the version and exit (before a command)\n";
  return out;
}

std::string entries(const std::vector<ZEF_HelpEntry>& list, bool terms) {
  std::string out;
  for (const ZEF_HelpEntry& e : list) {
    out += ".TP\n" + (terms ? syntax(e.term) : "\\fB" + escaped(e.term) + "\\fR") + "\n" +
           roffText(e.meaning) + "\n";
  }
  return out;
}

std::string deviceTextsSection() {
  std::string out;
  for (const ZEF_DeviceTextHelp& d : ZEF_Help_deviceTexts()) {
    out += ".TP\n" + syntax(ZEF_Help_deviceSyntax(d)) + "\n" + roffText(d.meaning) + "\n";
    if (!d.options.empty()) {
      out += ".RS\n" + entries(d.options, true) + ".RE\n";
    }
  }
  return out;
}

}  // namespace

std::string roffText(std::string_view text) {
  const std::string flowing = ZEF_Help_joined(text);
  std::string out;
  bool bold = false;
  for (char c : flowing) {
    if (c == '`') {
      out += bold ? "\\fR" : "\\fB";
      bold = !bold;
    } else {
      appendEscaped(out, c);
    }
  }
  if (bold) out += "\\fR";
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

ZEF_Result<std::string> fillManPage(std::string_view pageTemplate) {
  constexpr std::string_view kMarker = ".\\\" generated: ";
  std::string out;
  while (!pageTemplate.empty()) {
    const std::size_t end = pageTemplate.find('\n');
    const std::string_view line = pageTemplate.substr(0, end);
    pageTemplate =
        end == std::string_view::npos ? std::string_view() : pageTemplate.substr(end + 1);
    if (!line.starts_with(kMarker)) {
      out += std::string(line) + "\n";
      continue;
    }
    const std::string_view name = line.substr(kMarker.size());
    if (name == "commands") {
      out += commandsSection();
    } else if (name == "common options") {
      out += commonOptionsSection();
    } else if (name == "device texts") {
      out += deviceTextsSection();
    } else if (name == "environment") {
      out += entries(ZEF_Help_environment(), false);
    } else if (name == "index") {
      out += roffText(kIndexText) + "\n";
    } else if (name == "desktop notes") {
      out += roffText(ZEF_Help_desktopNotes()) + "\n";
    } else {
      return ZEF_Failure{"no generated section '" + std::string(name) + "'"};
    }
  }
  return out;
}

}  // namespace zef::cli
