// The help's tables hold what the program takes: every option a simulator's
// device text takes and nothing else, every environment variable the
// sources read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "app/help_tables.h"
#include "platform/sim/disk_sim_options.h"
#include "platform/sim/hid_sim_options.h"

namespace {

const ZEF_DeviceTextHelp& deviceText(std::string_view text) {
  for (const ZEF_DeviceTextHelp& d : ZEF_Help_deviceTexts())
    if (d.text == text) return d;
  ADD_FAILURE() << "no help for " << text;
  static const ZEF_DeviceTextHelp none;
  return none;
}

std::set<std::string> documentedOptions(std::string_view text) {
  std::set<std::string> names;
  for (const ZEF_HelpEntry& o : deviceText(text).options)
    names.insert(std::string(ZEF_Help_optionName(o)));
  return names;
}

template <class Names>
std::set<std::string> asSet(const Names& names) {
  return {names.begin(), names.end()};
}

TEST(HelpTables, EachSimulatorOptionTheParserTakesIsDocumentedAndNoOther) {
  EXPECT_EQ(documentedOptions("sim-hid:IMAGE"), asSet(ZEF_SimHid_optionNames()));
  EXPECT_EQ(documentedOptions("sim-disk:FOLDER"), asSet(ZEF_SimDisk_optionNames()));
  // A name of the list reaches its own rule: with no value it is refused for
  // that value (or taken), never as an unknown option.
  for (std::string_view name : ZEF_SimHid_optionNames()) {
    const auto parsed = ZEF_SimHid_parseOptions("sim-hid:x.img," + std::string(name) + "=");
    EXPECT_EQ(parsed.error().find("unknown option"), std::string::npos) << name;
  }
  for (std::string_view name : ZEF_SimDisk_optionNames()) {
    const auto parsed = ZEF_SimDisk_parseOptions("sim-disk:d," + std::string(name) + "=");
    EXPECT_EQ(parsed.error().find("unknown option"), std::string::npos) << name;
  }
  EXPECT_NE(ZEF_SimHid_parseOptions("sim-hid:x.img,speed=9").error().find("unknown option speed"),
            std::string::npos);
}

TEST(HelpTables, EveryVariableTheSourcesReadIsDocumented) {
  const char* root = std::getenv("TARNLO_SOURCE_DIR");
  if (root == nullptr) GTEST_SKIP() << "TARNLO_SOURCE_DIR is not set";
  // Tarnlo's own variables, and the general ones whose meaning it changes.
  const std::regex named(R"re(getenv\("([A-Z_]+)"\)|"((TARNLO|XDG)_[A-Z_]+)")re");
  const std::set<std::string> general = {"HOME", "PATH"};
  std::set<std::string> read;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::filesystem::path(root) / "src")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::sregex_iterator m(text.begin(), text.end(), named), end; m != end; ++m) {
      const std::string name = (*m)[1].matched ? (*m)[1].str() : (*m)[2].str();
      if (!general.contains(name)) read.insert(name);
    }
  }
  std::set<std::string> documented;
  for (const ZEF_HelpEntry& e : ZEF_Help_environment()) documented.insert(std::string(e.term));
  EXPECT_EQ(documented, read);
}

TEST(HelpTables, WrapKeepsWordsWholeAndLinesShort) {
  const std::vector<std::string> lines =
      ZEF_Help_wrap("the vendor text its storage reports (default \"JL  DEVI\")", 20);
  EXPECT_EQ(lines, (std::vector<std::string>{"the vendor text its", "storage reports",
                                             "(default \"JL  DEVI\")"}));
  EXPECT_EQ(ZEF_Help_wrap("averyveryverylongword x", 5),
            (std::vector<std::string>{"averyveryverylongword", "x"}));
  EXPECT_EQ(ZEF_Help_columns({{"log=FILE", "one JSON line per command"}}, 4, 14, 32),
            "    log=FILE  one JSON line per\n              command\n");
  // A term that reaches the column leaves it no blank: its meaning goes below.
  EXPECT_EQ(ZEF_Help_columns({{"log=FILE", "one"}}, 4, 12, 32), "    log=FILE\n            one\n");
}

}  // namespace
