// Every help text of tarnlo-cli fits 80 columns: the command list, the
// version, the shared sections and each command's help (usage, description,
// options, exit codes), for every command the table holds.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/help.h"
#include "support/text_width.h"

namespace {

using namespace zef::cli;

TEST(HelpWidth, EveryHelpOfEveryCommandFitsEightyColumns) {
  std::vector<std::pair<std::string, std::string>> texts = {{"--help", programHelp()},
                                                            {"--version", versionText()}};
  for (const HelpSection section :
       {HelpSection::deviceTexts, HelpSection::index, HelpSection::environment}) {
    texts.emplace_back(std::string(helpSectionHeading(section)), helpSection(section));
  }
  EXPECT_FALSE(commands().empty());
  for (const Command& command : commands()) {
    texts.emplace_back(std::string(command.name) + " --help", commandHelp(command));
  }
  for (const auto& [name, text] : texts) {
    for (const std::string& line : testsupport::linesWiderThan(text, 80)) {
      ADD_FAILURE() << name << ": " << testsupport::columns(line) << " columns: " << line;
    }
  }
}

}  // namespace
