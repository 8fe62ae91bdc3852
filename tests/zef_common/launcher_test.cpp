// The launcher rule the vendor tools share: a set launcher first, else Wine for a ".exe" found on
// the PATH, else the tool itself.

#include "zef_common/launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/env_override.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Makes missing parent folders first, since the cases name files in folders that do not exist yet.
// The mode is set with chmod rather than left to the umask, because the execute bit is what
// decides whether a wine on the PATH counts.
void makeFile(const fs::path& file, bool executable) {
  fs::create_directories(file.parent_path());
  testsupport::writeFile(file, {'#', '!'});
  ::chmod(file.c_str(), executable ? 0755 : 0644);
}

// The expected arguments show who runs: under a launcher or Wine the tool's path becomes the first
// argument, while a tool that runs itself gets toolArgs alone.
TEST(Launcher, TheFirstSetLauncherRunsTheToolElseWineForAnExe) {
  testsupport::TempDir tmp;
  const fs::path withWine = tmp / "with-wine";
  const fs::path wine = withWine / "wine";
  makeFile(wine, true);
  makeFile(tmp / "not-executable" / "wine", false);
  makeFile(tmp / "later" / "wine", true);

  struct Case {
    const char* name;
    std::string path;
    fs::path tool;
    std::vector<fs::path> launchers;
    fs::path program;
    std::vector<std::string> args;
  };
  // The second argument holds a space and must come back as one argument, neither split nor
  // quoted.
  const std::vector<std::string> toolArgs = {"-f", "a b"};
  const Case cases[] = {
      {"configured first",
       withWine.string(),
       "/t/tool.exe",
       {"/opt/cfg", "/opt/build"},
       "/opt/cfg",
       {"/t/tool.exe", "-f", "a b"}},
      {"the build's when none is configured",
       withWine.string(),
       "/t/tool.exe",
       {"", "/opt/build"},
       "/opt/build",
       {"/t/tool.exe", "-f", "a b"}},
      {"a launcher runs any tool",
       withWine.string(),
       "/t/tool.sh",
       {"/bin/sh"},
       "/bin/sh",
       {"/t/tool.sh", "-f", "a b"}},
      {"wine for an exe",
       withWine.string(),
       "/t/tool.exe",
       {"", ""},
       wine,
       {"/t/tool.exe", "-f", "a b"}},
      {"a non-executable wine is passed over",
       (tmp / "not-executable").string() + ":" + (tmp / "later").string(),
       "/t/tool.exe",
       {},
       tmp / "later" / "wine",
       {"/t/tool.exe", "-f", "a b"}},
      {"an empty PATH entry is not the current folder",
       ":" + (tmp / "not-executable").string(),
       "/t/tool.exe",
       {},
       "/t/tool.exe",
       {"-f", "a b"}},
      {"no wine: the exe itself",
       (tmp / "nowhere").string(),
       "/t/tool.exe",
       {},
       "/t/tool.exe",
       {"-f", "a b"}},
      {"not an exe: the tool itself", withWine.string(), "/t/tool", {}, "/t/tool", {"-f", "a b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::EnvOverride path("PATH", c.path);
    // The current folder holds a wine too, which must never be taken.
    const fs::path here = fs::current_path();
    // An empty PATH entry read as the current folder would find the executable wine here, so the
    // case whose PATH starts with ":" would get Wine instead of the tool itself.
    fs::current_path(withWine);
    // A braced list has its length fixed in the source, so the number of launchers picks the call.
    // The default branch passes two, so a case with three would lose its last one.
    ZEF_LaunchCommand command = [&] {
      switch (c.launchers.size()) {
        case 0:
          return ZEF_Launcher_command(c.tool, toolArgs, {});
        case 1:
          return ZEF_Launcher_command(c.tool, toolArgs, {c.launchers[0]});
        default:
          return ZEF_Launcher_command(c.tool, toolArgs, {c.launchers[0], c.launchers[1]});
      }
    }();
    // Put back before the checks, so the process no longer stands in the temporary folder when
    // that is removed.
    fs::current_path(here);
    EXPECT_EQ(command.program, c.program);
    EXPECT_EQ(command.args, c.args);
  }
}

}  // namespace
