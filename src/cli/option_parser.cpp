// GNU-style option parsing against a command's declared options.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/command.h"

namespace zef::cli {

namespace {

// The lookups search these after the command's own options, so a command's option of the same name
// or letter is found first. An empty third field marks a flag without a value, and a zero letter
// means there is no short form. The names must match the strings that take() compares.
const std::vector<Option> kCommon = {
    {"help", 'h', "", "show this help and exit"},
    {"verbose", 'v', "", "show the device writers' log lines on stderr"},
    {"quiet", 'q', "", "print only the result: no progress, no notes"},
    {"log-file", 0, "FILE", "append the log lines to FILE (with or without -v)"},
};

// Edits between two words, a swap of two neighbours counting as one.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the number of edits between the first i letters of a and the first j of b. Row 0
  // and column 0 stand for an empty word, reached by pure deletions or insertions.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // The bounds keep i - 2 and j - 2 inside the table. For "hlep" against "help", i = j = 3
      // finds "le" crossed with "el" and takes d[1][1] + 1 = 1, where two substitutions would cost
      // 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The state of one parse. It refers to the command without copying it, so the command must outlive
// the parser. When run() returns false, outcome.error holds the reason, and what was gathered so
// far is not to be used.
struct Parser {
  const Command& command;
  ParseOutcome outcome;
  std::map<std::string, std::vector<std::string>> given;
  std::vector<std::string> positionals;

  const Option* byName(std::string_view name) const {
    for (const Option& o : command.options)
      if (o.name == name) return &o;
    for (const Option& o : kCommon)
      if (o.name == name) return &o;
    return nullptr;
  }
  const Option* byLetter(char letter) const {
    for (const Option& o : command.options)
      if (o.letter == letter) return &o;
    for (const Option& o : kCommon)
      if (o.letter == letter) return &o;
    return nullptr;
  }

  // Both option lists are candidates, so a mistyped common option gets a suggestion too.
  std::string unknownLong(std::string_view name) const {
    std::vector<std::string> names;
    for (const Option& o : command.options) names.push_back(std::string(o.name));
    for (const Option& o : kCommon) names.push_back(std::string(o.name));
    std::string text = "unknown option --" + std::string(name);
    const std::string near = nearestName(name, names);
    if (!near.empty()) text += " (did you mean --" + near + "?)";
    return text;
  }

  static std::string shown(const Option& o) {
    return o.letter != 0 && o.name.empty() ? std::string("-") + o.letter
                                           : "--" + std::string(o.name);
  }

  // Records one option; false (with the error set) when it cannot be taken.
  bool take(const Option& o, const std::string* value) {
    // Options arrive here by name, whether they were typed long or short. run() passes a null
    // value for a flag given by its letter, so value may be read only for an option that declares
    // a value name.
    if (o.name == "help") {
      outcome.common.help = true;
    } else if (o.name == "verbose") {
      outcome.common.verbose = true;
    } else if (o.name == "quiet") {
      outcome.common.quiet = true;
    } else if (o.name == "log-file") {
      // An empty name is refused just below, so a non-empty logFile reliably means the option was
      // already given.
      if (!outcome.common.logFile.empty()) {
        outcome.error = "--log-file given more than once";
        return false;
      }
      outcome.common.logFile = *value;
      if (value->empty()) {
        outcome.error = "--log-file needs a file name";
        return false;
      }
    } else {
      // The lookup creates the entry even for a flag, whose list stays empty: the key alone
      // records that it was given, and repeating a flag changes nothing.
      auto& values = given[std::string(o.name)];
      if (!o.valueName.empty()) {
        if (!values.empty() && !o.repeatable) {
          outcome.error = shown(o) + " given more than once";
          return false;
        }
        values.push_back(*value);
      }
    }
    return true;
  }

  bool run(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Everything after "--" is positional, even words that start with a dash, so "-- -x" yields
      // the argument "-x".
      if (a == "--") {
        positionals.insert(positionals.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                           args.end());
        break;
      }
      if (a.starts_with("--")) {
        const std::size_t eq = a.find('=');
        // In "--log-file=a.txt" the sign is at 10, so 8 characters after the dashes form the name.
        // The first '=' splits, and later ones stay in the value.
        const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const Option* o = byName(name);
        if (o == nullptr) {
          outcome.error = unknownLong(name);
          return false;
        }
        std::string value;
        if (o->valueName.empty()) {
          if (eq != std::string::npos) {
            outcome.error = "--" + name + " takes no value";
            return false;
          }
        } else if (eq != std::string::npos) {
          value = a.substr(eq + 1);
        } else if (i + 1 < args.size()) {
          // The next argument is taken as it stands, even with a leading dash, and the increment
          // keeps the loop from reading it again as an option.
          value = args[++i];
        } else {
          outcome.error = "--" + name + " needs a value (" + std::string(o->valueName) + ")";
          return false;
        }
        if (!take(*o, &value)) return false;
        continue;
      }
      // A lone "-" has size 1 and falls through to the positionals.
      if (a.size() > 1 && a[0] == '-') {
        // Letters may be joined: flags are taken one after another until a letter needs a value.
        // That value is the rest of the argument, or the next argument when nothing is left.
        for (std::size_t k = 1; k < a.size(); ++k) {
          const Option* o = byLetter(a[k]);
          if (o == nullptr) {
            outcome.error = std::string("unknown option -") + a[k];
            return false;
          }
          if (o->valueName.empty()) {
            if (!take(*o, nullptr)) return false;
            continue;
          }
          std::string value;
          if (k + 1 < a.size()) {
            value = a.substr(k + 1);
          } else if (i + 1 < args.size()) {
            value = args[++i];
          } else {
            outcome.error =
                std::string("-") + a[k] + " needs a value (" + std::string(o->valueName) + ")";
            return false;
          }
          if (!take(*o, &value)) return false;
          // The rest of this argument was used as the value, so its characters must not be read as
          // more letters.
          break;
        }
        continue;
      }
      positionals.push_back(a);
    }
    // Counted after the loop because options and positionals may be mixed. With a maximum of 1 and
    // two positionals, index 1 is the first one too many and is the one named.
    if (positionals.size() > command.maxPositionals) {
      outcome.error = "unexpected argument '" + positionals[command.maxPositionals] + "'";
      return false;
    }
    if (positionals.size() < command.minPositionals) {
      outcome.error = "missing argument (usage: " + std::string(command.usage) + ")";
      return false;
    }
    // Checked at the end so that the order of the two options does not matter.
    if (outcome.common.verbose && outcome.common.quiet) {
      outcome.error = "--quiet and --verbose do not go together";
      return false;
    }
    return true;
  }
};

// Looks at the raw words before any option is looked up, so a request for help wins over errors
// elsewhere on the line. A joined "-vh" does not match here and sets the help flag through take()
// instead.
bool asksForHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

}  // namespace

const std::vector<Option>& commonOptions() { return kCommon; }

std::string nearestName(std::string_view word, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t bestDistance = 0;
  for (const std::string& c : candidates) {
    // A word that starts the name or that the name starts counts as near too.
    std::size_t d = editDistance(word, c);
    // Helps with shortened names: "verb" is three edits from "verbose", beyond the one allowed for
    // four letters, but as its start it counts as one. Words under three letters get no such help,
    // since they start too many names.
    if (word.size() >= 3 && (c.starts_with(word) || word.starts_with(c)))
      d = std::min<std::size_t>(d, 1);
    // The strict comparison keeps the earlier candidate on a tie.
    if (best.empty() || d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  // At most a third of the word wrong, and never more than two letters.
  const std::size_t allowed = std::min<std::size_t>(2, std::max<std::size_t>(1, word.size() / 3));
  return !best.empty() && bestDistance <= allowed ? best : std::string();
}

ParseOutcome parseArguments(const Command& command, const std::vector<std::string>& args) {
  // Returns with just the help flag set: no error and no invocation, so missing arguments are not
  // reported.
  if (asksForHelp(args)) {
    ParseOutcome help;
    help.common.help = true;
    return help;
  }
  Parser parser{command, {}, {}, {}};
  if (parser.run(args)) {
    // The gathered values are moved out only after run() succeeded; otherwise the invocation stays
    // unset and the outcome carries the error.
    parser.outcome.invocation.emplace(command, std::move(parser.given),
                                      std::move(parser.positionals));
  }
  // A member of a local is not moved implicitly on return, so without std::move it would be
  // copied.
  return std::move(parser.outcome);
}

}  // namespace zef::cli
