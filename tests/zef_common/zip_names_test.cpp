// What a zip entry's name may become below the target folder, the same on
// Linux and on Windows.
#include "zef_common/zip_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Feeds entry names through the three name functions and compares the results with tables of
// expected values. A name either becomes a relative path or is refused with a reason, and the two
// tables hold near neighbours of each other: "com10" passes while "Com1" is a device, and "...a"
// passes while "..." ends in a dot. Empty parts and "." parts drop out, so "./dir//a.txt" becomes
// dir/a.txt.
TEST(ZipNames, NamesThatBecomePathsBelowTheTarget) {
  struct Case {
    std::string name;
    fs::path path;
  };
  const std::vector<Case> cases = {
      {"a.txt", "a.txt"},
      {"dir/sub/a.txt", fs::path("dir") / "sub" / "a.txt"},
      {"dir/", "dir"},
      {"./dir//a.txt", fs::path("dir") / "a.txt"},
      {"...a", "...a"},
      {"a..b/c", fs::path("a..b") / "c"},
      {"console.txt", "console.txt"},
      {"com10", "com10"},
      {"nul_file.txt", "nul_file.txt"},
      {"lpt", "lpt"},
      {"中文/说明.txt", fs::path(u8"中文") / fs::path(u8"说明.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const std::optional<fs::path> path = ZEF_ZipName_relativePath(c.name, &why);
    ASSERT_TRUE(path) << why;
    EXPECT_EQ(*path, c.path);
  }
}

// The reason is matched as a substring, so the message may say more around it. "sub/.." is refused
// although it would lead back to the target itself, and ".. /evil" is caught by its trailing
// blank, not as a climb.
TEST(ZipNames, NamesThatAreRefusedAndWhy) {
  struct Case {
    std::string name;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"", "is empty"},
      {"/etc/passwd", "is absolute"},
      {"..", "climbs out"},
      {"../evil", "climbs out"},
      {"a/../../evil", "climbs out"},
      {"sub/..", "climbs out"},
      {"C:/Windows/evil.dll", "names a drive or a stream"},
      {"C:evil", "names a drive or a stream"},
      {"file.txt:stream", "names a drive or a stream"},
      {".. /evil", "ends in a dot or a blank"},
      {"a/b./c", "ends in a dot or a blank"},
      {"trailing ", "ends in a dot or a blank"},
      {"...", "ends in a dot or a blank"},
      {"nul", "Windows device"},
      {"dir/NUL.txt", "Windows device"},
      {"con .log", "Windows device"},
      {"Com1", "Windows device"},
      {"lpt9.bin", "Windows device"},
      {"conin$", "Windows device"},
      {"a<b", "character Windows does not take"},
      {"a|b", "character Windows does not take"},
      {"what?", "character Windows does not take"},
      {"star*", "character Windows does not take"},
      {"quote\"", "character Windows does not take"},
      {"tab\there", "character Windows does not take"},
      {std::string("zero\0byte", 9), "zero byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(ZEF_ZipName_relativePath(c.name, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

// Text that is already UTF-8 must come through unchanged; the last name is not valid UTF-8 and is
// converted from GBK.
TEST(ZipNames, TextIsUtf8WithSlashes) {
  EXPECT_EQ(ZEF_ZipName_text("dir\\sub\\a.txt"), "dir/sub/a.txt");
  EXPECT_EQ(ZEF_ZipName_text("中文.txt"), "中文.txt");
  // "中文" in GBK, as Chinese Windows zip tools store names.
  EXPECT_EQ(ZEF_ZipName_text("tool\\\xD6\xD0\xCE\xC4.txt"), "tool/中文.txt");
}

// The flag says whether the slash stays in front. A name without a slash comes back whole, and
// "dir/" leaves nothing after its slash.
TEST(ZipNames, AfterTheLastSlash) {
  EXPECT_EQ(ZEF_ZipName_afterLastSlash("a/b/c.kpx", true), "/c.kpx");
  EXPECT_EQ(ZEF_ZipName_afterLastSlash("a/b/c.kpx", false), "c.kpx");
  EXPECT_EQ(ZEF_ZipName_afterLastSlash("c.kpx", true), "c.kpx");
  EXPECT_EQ(ZEF_ZipName_afterLastSlash("dir/", false), "");
}

}  // namespace
