// The option parser every command shares, on a command of the test's own.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"

namespace {

using zef::cli::Command;
using zef::cli::parseArguments;

// An option lists its long name, its letter, the name of its value and its help text. A letter of
// 0 means there is no short form, an empty value name makes it a switch, and the final true on
// "tag" lets it be given repeatedly. The command is static so that the returned reference stays
// valid after the call.
const Command& sample() {
  static const Command command{
      .name = "sample",
      .usage = "[OPTION]... [FILE]",
      .options = {{"device", 'd', "DEV", "a device"},
                  {"output", 'o', "FILE", "a file"},
                  {"json", 0, "", "a switch"},
                  {"yes", 'y', "", "another switch"},
                  {"tag", 't', "TAG", "collects", true}},
      .maxPositionals = 1,
  };
  return command;
}

// The two optionals keep an option that was not given apart from one given with an empty value:
// "--device=" must yield an empty string, not nothing.
struct Accepted {
  std::vector<std::string> args;
  std::optional<std::string> device;
  std::optional<std::string> output;
  bool json;
  bool yes;
  std::vector<std::string> tags;
  std::vector<std::string> positionals;
};

TEST(OptionParser, TakesTheGnuForms) {
  // Letters can share one dash until one of them needs a value. In "-yoout" the y is a switch, so
  // reading goes on to o, which takes the rest of the word, "out", as its value. With "-yo"
  // nothing is left in the word, so the next argument is the value.
  const Accepted cases[] = {
      {{"--device", "hid"}, "hid", {}, false, false, {}, {}},
      {{"--device=hid"}, "hid", {}, false, false, {}, {}},
      {{"--device="}, "", {}, false, false, {}, {}},  // given, empty
      {{"-d", "hid"}, "hid", {}, false, false, {}, {}},
      {{"-dhid"}, "hid", {}, false, false, {}, {}},
      {{"-yo", "out"}, {}, "out", false, true, {}, {}},
      {{"-yoout"}, {}, "out", false, true, {}, {}},
      // A value that looks like an option is still the value.
      {{"--output", "--json"}, {}, "--json", false, false, {}, {}},
      {{"file", "--json"}, {}, {}, true, false, {}, {"file"}},
      {{"--", "--json"}, {}, {}, false, false, {}, {"--json"}},
      {{"-", "--yes"}, {}, {}, false, true, {}, {"-"}},
      {{"-t", "a", "--tag=b", "-tc"}, {}, {}, false, false, {"a", "b", "c"}, {}},
      // A switch given twice is still one switch.
      {{"--json", "--json"}, {}, {}, true, false, {}, {}},
  };
  for (const Accepted& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const auto outcome = parseArguments(sample(), c.args);
    // This has to stop the test on failure, since the checks below read the invocation, which a
    // failed parse does not have.
    ASSERT_EQ(outcome.error, "");
    ASSERT_TRUE(outcome.invocation.has_value());
    const auto& in = *outcome.invocation;
    // Copies the value out when there is one, so that it can be compared with the optional in the
    // table.
    const auto given = [&in](const char* name) {
      return in.value(name) ? std::optional<std::string>(*in.value(name)) : std::nullopt;
    };
    EXPECT_EQ(given("device"), c.device);
    EXPECT_EQ(given("output"), c.output);
    EXPECT_EQ(in.has("json"), c.json);
    EXPECT_EQ(in.has("yes"), c.yes);
    EXPECT_EQ(in.values("tag"), c.tags);
    EXPECT_EQ(in.positionals(), c.positionals);
  }
}

TEST(OptionParser, NamesWhatIsWrong) {
  // A shortened name such as "--dev" is an error with a suggestion, not an accepted abbreviation.
  // Suggestions also cover the options common to all commands, as "--verbos" shows. A repeat is
  // noticed across forms, so "-da" followed by "--device=b" is refused, and the message uses the
  // long name. For a missing value the message keeps the form that was typed, "-o".
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--devcie", "x"}, "unknown option --devcie (did you mean --device?)"},
      {{"--dev", "x"}, "unknown option --dev (did you mean --device?)"},
      {{"--jsno"}, "unknown option --jsno (did you mean --json?)"},
      {{"--verbos"}, "unknown option --verbos (did you mean --verbose?)"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"-x"}, "unknown option -x"},
      {{"-yx"}, "unknown option -x"},
      {{"--device", "a", "--device", "b"}, "--device given more than once"},
      {{"-da", "--device=b"}, "--device given more than once"},
      {{"--device"}, "--device needs a value (DEV)"},
      {{"-o"}, "-o needs a value (FILE)"},
      {{"--json=yes"}, "--json takes no value"},
      {{"a", "b"}, "unexpected argument 'b'"},
      {{"-v", "--quiet"}, "--quiet and --verbose do not go together"},
      {{"--log-file"}, "--log-file needs a value (FILE)"},
      {{"--log-file="}, "--log-file needs a file name"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(error);
    const auto outcome = parseArguments(sample(), args);
    EXPECT_EQ(outcome.error, error);
    // A parse yields either an error text or an invocation, not both, so a caller cannot go on to
    // run a command that was misread.
    EXPECT_FALSE(outcome.invocation.has_value());
  }
}

// In the last row an unknown option and one file too many come before "-h", and there is still no
// error. A user who asks for help gets it even when the rest of the line is wrong.
TEST(OptionParser, HelpWinsOverEverythingElse) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"--bogus", "a", "b", "-h"}}) {
    const auto outcome = parseArguments(sample(), args);
    EXPECT_TRUE(outcome.common.help);
    EXPECT_EQ(outcome.error, "");
    EXPECT_FALSE(outcome.invocation.has_value());
  }
  // After "--" it is a file name.
  const auto outcome = parseArguments(sample(), {"--", "-h"});
  EXPECT_FALSE(outcome.common.help);
  ASSERT_TRUE(outcome.invocation.has_value());
  EXPECT_EQ(outcome.invocation->positionals(), std::vector<std::string>{"-h"});
}

TEST(OptionParser, CommonOptionsAreEveryCommands) {
  // The sample command declares neither of these options; the parser recognises them itself and
  // hands them back in the common part of the outcome, apart from the invocation.
  const auto outcome = parseArguments(sample(), {"-v", "--log-file", "x.log", "f"});
  ASSERT_EQ(outcome.error, "");
  EXPECT_TRUE(outcome.common.verbose);
  EXPECT_FALSE(outcome.common.quiet);
  EXPECT_EQ(outcome.common.logFile, "x.log");
  EXPECT_EQ(outcome.invocation->positionals(), std::vector<std::string>{"f"});
}

// "inf" lacks one letter of "info" and gets it, although "inspect" also starts with "in". A word
// that is far from all names, or an empty one, gives an empty string, which means no suggestion.
TEST(OptionParser, NearestNameIsOnlyForATypingSlip) {
  const std::vector<std::string> names = {"update", "check", "info", "inspect", "online"};
  EXPECT_EQ(zef::cli::nearestName("updte", names), "update");
  EXPECT_EQ(zef::cli::nearestName("chek", names), "check");
  EXPECT_EQ(zef::cli::nearestName("inf", names), "info");
  EXPECT_EQ(zef::cli::nearestName("xyz", names), "");
  EXPECT_EQ(zef::cli::nearestName("", names), "");
}

}  // namespace
