// Where the program's Wine prefix lives, when it counts as made, and the Windows form of a path
// inside it (what the dashcam tool is given as its output path).

#include "platform/toolwindow/wine_prefix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/env_override.h"
#include "support/temp_dir.h"
#include "zef_common/str.h"

namespace fs = std::filesystem;
using testsupport::EnvOverride;

namespace {

// An absolute XDG_DATA_HOME wins. If it is unset, empty or relative, HOME with .local/share takes
// its place, and HOME must be absolute as well. With neither usable the result is an empty path,
// not a guess at a folder.
TEST(WinePrefix, LivesInTheProgramsDataFolder) {
  struct Case {
    std::optional<std::string> dataHome;
    std::optional<std::string> home;
    fs::path expected;
  };
  const Case cases[] = {
      {"/x/data", "/home/u", "/x/data/tarnlo/wine"},
      {std::nullopt, "/home/u", "/home/u/.local/share/tarnlo/wine"},
      {"", "/home/u", "/home/u/.local/share/tarnlo/wine"},
      {"relative/data", "/home/u", "/home/u/.local/share/tarnlo/wine"},  // only absolute counts
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "not/absolute", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataHome.value_or("(unset)") + " " + c.home.value_or("(unset)"));
    // Both variables are overridden in every case, so the machine's own values cannot decide a
    // result. The pair lives for one pass of the loop only.
    EnvOverride data("XDG_DATA_HOME", c.dataHome);
    EnvOverride home("HOME", c.home);
    EXPECT_EQ(ZEF_Wine_defaultPrefix(), c.expected);
  }
}

TEST(WinePrefix, IsReadyOnceWineHasFinishedMakingIt) {
  testsupport::TempDir tmp;
  const fs::path prefix = tmp / "wine";
  EXPECT_FALSE(ZEF_Wine_prefixReady(prefix));  // missing
  fs::create_directories(prefix / "dosdevices");
  tmp.put("wine/system.reg", "WINE REGISTRY Version 2\n");
  EXPECT_FALSE(ZEF_Wine_prefixReady(prefix));  // Wine has begun, not finished
  tmp.put("wine/.update-timestamp", "1700000000\n");
  EXPECT_TRUE(ZEF_Wine_prefixReady(prefix));
  fs::remove(prefix / "system.reg");  // its server has not saved the registry yet
  EXPECT_TRUE(ZEF_Wine_prefixReady(prefix));
  EXPECT_FALSE(ZEF_Wine_prefixReady(""));
}

// The drive whose target is the longest leading part of the path wins. For
// media/card/SD_UpdateDV.bin both z: (the root) and d: (media) match, and d: is closer, so the
// rest becomes D:\card\SD_UpdateDV.bin. The e:: link is closer still, so taking it for a drive
// would change that result.
TEST(WinePrefix, APathReadsThroughTheClosestDrive) {
  testsupport::TempDir tmp;
  const fs::path prefix = tmp / "wine";
  const fs::path devices = prefix / "dosdevices";
  fs::create_directories(devices);
  fs::create_directories(prefix / "drive_c");
  fs::create_directories(tmp / "media" / "card");
  // A relative link target counts from the folder holding the link, so this one means
  // prefix/drive_c.
  fs::create_symlink("../drive_c", devices / "c:");
  fs::create_symlink("/", devices / "z:");
  fs::create_symlink(tmp / "media", devices / "d:");
  fs::create_symlink("/dev/ttyS0", devices / "com1");
  fs::create_symlink(tmp / "media" / "card", devices / "e::");  // a raw device, not a drive

  const std::string t = tmp.path().string();
  std::string tWin = t;
  for (char& c : tWin) c = c == '/' ? '\\' : c;
  struct Case {
    fs::path path;
    std::string expected;
  };
  const Case cases[] = {
      {"/tmp/x/SD_UpdateDV.bin", "Z:\\tmp\\x\\SD_UpdateDV.bin"},
      {"/", "Z:\\"},
      {"/a/../b/./c", "Z:\\b\\c"},
      {"/card dir/", "Z:\\card dir"},
      {prefix / "drive_c" / "tools" / "DownloadTool.exe", "C:\\tools\\DownloadTool.exe"},
      {tmp / "media" / "card" / "SD_UpdateDV.bin", "D:\\card\\SD_UpdateDV.bin"},
      {tmp / "media", "D:\\"},
      {tmp / "mediaX" / "a", "Z:" + tWin + "\\mediaX\\a"},  // a name that only starts alike
      {"/t/\xE4\xB8\xAD.bin", "Z:\\t\\\xE4\xB8\xAD.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(ZEF_Str_toNarrow(ZEF_Wine_windowsPath(prefix, c.path)), c.expected);
  }
}

// With no dosdevices folder to read, or no prefix at all, a path still gets a usable form on Z:.
TEST(WinePrefix, WithoutAPrefixTheWholeFileSystemIsZ) {
  testsupport::TempDir tmp;
  EXPECT_EQ(ZEF_Str_toNarrow(ZEF_Wine_windowsPath(tmp / "none", "/media/card/SD_UpdateDV.bin")),
            "Z:\\media\\card\\SD_UpdateDV.bin");
  EXPECT_EQ(ZEF_Str_toNarrow(ZEF_Wine_windowsPath("", "/x")), "Z:\\x");
  // A relative path is taken from the current folder.
  std::string here = fs::current_path().string();
  for (char& c : here) c = c == '/' ? '\\' : c;
  EXPECT_EQ(ZEF_Str_toNarrow(ZEF_Wine_windowsPath("", "out.bin")), "Z:" + here + "\\out.bin");
}

}  // namespace
