// The launcher rule the vendor tools share: a set launcher first, else Wine for a ".exe" found on
// the PATH, else the tool itself.

#include "zef_common/launcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/env_override.h"
#include "support/platform.h"
#include "support/temp_dir.h"
#include "zef_common/path_text.h"

namespace fs = std::filesystem;

namespace {

void makeFile(const fs::path& file, bool executable) {
  fs::create_directories(file.parent_path());
  testsupport::writeFile(file, {'#', '!'});
  fs::permissions(file, executable ? fs::perms(0755) : fs::perms(0644));
}

// Each case sets its own PATH, asks for the command from inside the folder that holds a wine, and
// compares the program and arguments. When a launcher or wine is chosen, the tool's path becomes
// the first argument; otherwise the tool is the program and the arguments stay as given.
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
    // In order of preference; an empty path counts as not set, so {"", "/opt/build"} gives
    // /opt/build.
    std::vector<fs::path> launchers;
    fs::path program;
    std::vector<std::string> args;
  };
  // The space in "a b" shows that an argument stays whole and is not split into words.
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
    // Windows runs a ".exe" itself, never through a Wine it finds.
    if (testsupport::kWindows && c.program.filename() == "wine") continue;
    testsupport::EnvOverride path("PATH", c.path);
    // The current folder holds a wine too, which must never be taken.
    const fs::path here = fs::current_path();
    // Gives the empty PATH entry case its force: were the entry read as the current folder, this
    // wine would be found and the program would not be /t/tool.exe.
    fs::current_path(withWine);
    // A braced list has its length fixed where it is written, so the size of the case's vector
    // picks the call. The last branch passes exactly two launchers; a case with three needs a
    // branch of its own.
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
    // Back before the next pass notes its starting folder and before the temporary folder goes
    // away.
    fs::current_path(here);
    EXPECT_EQ(command.program, c.program);
    EXPECT_EQ(command.args, c.args);
  }
}

TEST(Launcher, AProgramIsFoundOnThePath) {
  testsupport::TempDir tmp;
  makeFile(tmp / "a" / "tool", false);
  makeFile(tmp / "b" / "tool", true);
  makeFile(tmp / "c" / "other.exe", true);
  const std::string separator = testsupport::kWindows ? ";" : ":";
  // The doubled separator leaves an empty entry between a and b, which the search has to get past
  // to reach b.
  testsupport::EnvOverride path("PATH", ZEF_Path_toUtf8(tmp / "a") + separator + separator +
                                            ZEF_Path_toUtf8(tmp / "b") + separator +
                                            ZEF_Path_toUtf8(tmp / "c"));
  // Windows marks no file executable: the first one there is taken.
  EXPECT_EQ(ZEF_Path_findExecutable("tool"),
            testsupport::kWindows ? tmp / "a" / "tool" : tmp / "b" / "tool");
  EXPECT_EQ(ZEF_Path_findExecutable("missing"), std::nullopt);
  if (testsupport::kWindows) {
    // The name is asked for without its ending: Windows finds other.exe for it, elsewhere only the
    // exact name counts.
    EXPECT_EQ(ZEF_Path_findExecutable("other"), tmp / "c" / "other.exe");
  } else {
    EXPECT_EQ(ZEF_Path_findExecutable("other"), std::nullopt);
  }
}

}  // namespace
