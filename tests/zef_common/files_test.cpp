// Folders and files on a real temporary tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "support/child_process.h"
#include "support/env_override.h"
#include "support/platform.h"
#include "support/temp_dir.h"
#include "zef_common/dir.h"
#include "zef_common/file_ops.h"
#include "zef_common/path.h"
#include "zef_common/path_text.h"
#include "zef_common/process.h"

namespace fs = std::filesystem;

namespace {

using testsupport::EnvOverride;
using testsupport::kWindows;
using testsupport::slurp;

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    root = tmp.path();
  }

  testsupport::TempDir tmp;
  fs::path root;
};

// Tarnlo's own folder in the system's temporary one.
fs::path ownTempFolder() {
  if (kWindows) return fs::temp_directory_path() / "tarnlo";
  return "/tmp/tarnlo-" + std::to_string(testsupport::userId());
}

TEST(Path, TempFolderFollowsTmpdir) {
  struct Case {
    std::optional<std::string> tmpdir;
    std::string name;
    fs::path expected;
  };
  const fs::path own = ownTempFolder();
  const std::string other = kWindows ? "C:\\zef-tmp" : "/var/zef-tmp";
  std::vector<Case> cases = {Case{other, "tmp.kpx", fs::path(other) / "tmp.kpx"},
                             Case{other, "", other}, Case{std::nullopt, "tool", own / "tool"},
                             Case{"", "tool", own / "tool"}};
  // A Unix shell's "/tmp" names no Windows folder: the system's is taken instead.
  if (kWindows) cases.push_back(Case{"/tmp", "tool", own / "tool"});
  for (const Case& c : cases) {
    EnvOverride env("TMPDIR", c.tmpdir);
    EXPECT_EQ(ZEF_Path_temp(c.name), c.expected) << (c.tmpdir ? *c.tmpdir : "(unset)");
  }
}

TEST_F(FilesTest, PrivateTempFolderIsOursAndNeverALink) {
  const fs::path own = root / ownTempFolder().filename();
  const auto privateMode = [](const fs::path& p) {
    // Windows keeps the user's temporary folder to the user; no mode to look at.
    return kWindows || (fs::status(p).permissions() & fs::perms::all) == fs::perms::owner_all;
  };

  // Made on first use, with no access for anyone else.
  ASSERT_EQ(ZEF_Path_privateTemp(root), own);
  EXPECT_TRUE(privateMode(own));

  if (!kWindows) {
    // An existing folder of ours that others could enter is closed again.
    fs::permissions(own, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    EXPECT_EQ(ZEF_Path_privateTemp(root), own);
    EXPECT_TRUE(privateMode(own));

    // A link planted at the name is never used: a fresh folder is.
    fs::remove(own);
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, own);
    const fs::path fresh = ZEF_Path_privateTemp(root);
    ASSERT_FALSE(fresh.empty());
    EXPECT_NE(fresh, own);
    EXPECT_EQ(fresh.parent_path(), root);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(fresh)));
    EXPECT_TRUE(privateMode(fresh));
  }
  // Nor is a file planted there.
  fs::remove(own);
  writeText(own, "planted");
  const fs::path fresh = ZEF_Path_privateTemp(root);
  EXPECT_NE(fresh, own);
  EXPECT_EQ(fresh.parent_path(), root);
  EXPECT_TRUE(fs::is_directory(fresh));
}

// Another process that makes its run folder (the test helper): it says where, and ends when
// its input does, normally (its exit handlers remove the folder) or as a crash does.
class OtherRun {
 public:
  explicit OtherRun(bool crash)
      : child_(crash ? std::vector<std::string>{ZEF_Path_toUtf8(testsupport::childProgram()),
                                                "run-folder", "crash"}
                     : std::vector<std::string>{ZEF_Path_toUtf8(testsupport::childProgram()),
                                                "run-folder"}) {
    folder_ = ZEF_Path_fromUtf8(child_.readLine().value_or(""));
  }
  const fs::path& folder() const { return folder_; }
  void end() { child_.wait(); }

 private:
  testsupport::PipedChild child_;
  fs::path folder_;
};

// Each process has its own run folder inside the temporary folder, private
// to the user; a process removes its own when it ends, never another's.
TEST_F(FilesTest, EachProcessHasARunFolderOfItsOwn) {
  EnvOverride env("TMPDIR", ZEF_Path_toUtf8(root));
  const fs::path mine = ZEF_Path_run();
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(mine.parent_path(), root);
  EXPECT_EQ(
      ZEF_Path_toUtf8(mine.filename()).rfind("run-" + std::to_string(ZEF_Process_id()) + "-", 0),
      0u);
  if (!kWindows) {
    EXPECT_EQ(fs::symlink_status(mine).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_EQ(ZEF_Path_run("kpx"), mine / "kpx");
  writeText(mine / "kpx" / "tmp.kpx", "mine");

  // Another process ending normally: another folder, removed at its end; ours stays.
  OtherRun other(false);
  const fs::path theirs = other.folder();
  ASSERT_FALSE(theirs.empty());
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(theirs.parent_path(), root);
  EXPECT_EQ(slurp(theirs / "kpx" / "tmp.kpx"), "theirs");
  other.end();
  EXPECT_FALSE(fs::exists(theirs));
  EXPECT_EQ(slurp(mine / "kpx" / "tmp.kpx"), "mine");

  // A new temporary folder gets a new run folder; the old one is still ours to remove.
  testsupport::TempDir elsewhere;
  {
    EnvOverride moved("TMPDIR", ZEF_Path_toUtf8(elsewhere.path()));
    EXPECT_EQ(ZEF_Path_run().parent_path(), elsewhere.path());
  }
  EXPECT_EQ(ZEF_Path_run(), mine);
  // A run folder that went is made anew (Windows removes no folder whose mark is held open).
  ZEF_Dir_deleteTree(mine);
  if (!kWindows) {
    EXPECT_FALSE(fs::is_directory(mine));
  }
  if (!fs::is_directory(mine)) {
    const fs::path again = ZEF_Path_run();
    EXPECT_NE(again, mine);
    EXPECT_TRUE(fs::is_directory(again));
  }
  const fs::path last = ZEF_Path_run();

  // Removed on request (the desktop on closing), each of ours, with what it holds.
  ZEF_Path_removeRun();
  EXPECT_FALSE(fs::exists(last));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  std::vector<fs::path> left;  // `elsewhere` itself may lie in root
  for (const auto& e : fs::directory_iterator(root))
    if (e.path() != elsewhere.path()) left.push_back(e.path());
  EXPECT_EQ(left, std::vector<fs::path>{});
}

// A run folder left by a process that ended without removing it (a crash)
// goes when a later process makes its own; one whose process still runs
// stays, and so does one without the mark (made before there was one).
TEST_F(FilesTest, RunFoldersOfEndedProcessesAreRemovedByTheNextRun) {
  EnvOverride env("TMPDIR", ZEF_Path_toUtf8(root));
  auto nextRun = [] {
    ZEF_Path_removeRun();
    return ZEF_Path_run();
  };

  // (The running one first: each process clears up as it makes its folder.)
  OtherRun running(true);
  OtherRun crashed(true);
  crashed.end();
  const fs::path unmarked = root / "run-1-abcdef";
  writeText(unmarked / "kpx" / "tmp.kpx", "old");
  ASSERT_TRUE(fs::exists(crashed.folder() / "kpx" / "tmp.kpx"));
  ASSERT_TRUE(fs::exists(running.folder() / "kpx" / "tmp.kpx"));

  const fs::path mine = nextRun();
  EXPECT_FALSE(fs::exists(crashed.folder()));
  EXPECT_EQ(slurp(running.folder() / "kpx" / "tmp.kpx"), "theirs");
  EXPECT_EQ(slurp(unmarked / "kpx" / "tmp.kpx"), "old");
  EXPECT_TRUE(fs::is_directory(mine));

  // Once it has ended too, the run after it clears its folder; ours is never taken for one.
  running.end();
  const fs::path again = nextRun();
  EXPECT_FALSE(fs::exists(running.folder()));
  EXPECT_TRUE(fs::is_directory(again));
  EXPECT_TRUE(fs::exists(unmarked));
  ZEF_Path_removeRun();
}

TEST(Path, PartialFileNamesAreThisProcesssOwn) {
  EXPECT_EQ(ZEF_Path_partialFor("/c/kpx/map.png"),
            fs::path("/c/kpx/map.png." + std::to_string(ZEF_Process_id()) + ".part"));
  testsupport::PipedChild other(
      {ZEF_Path_toUtf8(testsupport::childProgram()), "partial", "/c/map.png"});
  const std::string theirs = other.readLine().value_or("");
  EXPECT_EQ(theirs.rfind("/c/map.png.", 0), 0u) << theirs;
  EXPECT_NE(theirs, ZEF_Path_toUtf8(ZEF_Path_partialFor("/c/map.png")));
}

TEST(Path, ExeFolderHoldsTheRunningProgram) {
  fs::path folder = ZEF_Path_exeFolder();
  ASSERT_TRUE(folder.is_absolute());
  EXPECT_TRUE(fs::exists(folder / (kWindows ? "zef_common_tests.exe" : "zef_common_tests")));
}

TEST(Path, SameRootIgnoresTrailingSeparatorsAndDotParts) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"/media/cam", "/media/cam", true},
      {"/media/cam/", "/media/cam", true},
      {"/media/./cam", "/media/cam/.", true},
      {"/media/x/../cam", "/media/cam", true},
      {"/", "/", true},
      {"/media/cam", "/media/cam2", false},
      {"/media/cam", "/media", false},
      {"media/cam", "/media/cam", false},
      {"", "", false},  // an empty root names no drive
      {"", "/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZEF_Path_sameRoot(c.a, c.b), c.same) << c.a << " vs " << c.b;
  }
}

// A drive's root on Windows: "e:" alone is the drive's current folder, so
// the root gets its separator; letters in any case name one drive. A Linux
// path has no drive name and is kept.
TEST(Path, ADriveNameBecomesItsRoot) {
  struct Case {
    const char* given;
    const char* windows;  // what Windows makes of it
  };
  const Case cases[] = {
      {"e:", "E:\\"},
      {"e:\\", "E:\\"},
      {"E:/", "E:/"},
      {"f:\\DCIM", "F:\\DCIM"},
      {"e:folder", "e:folder"},  // relative to the drive's current folder: left alone
      {"/media/cam", "/media/cam"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string made = ZEF_Path_driveRoot(c.given).string();
    EXPECT_EQ(made, testsupport::kWindows ? c.windows : c.given) << c.given;
  }
  if (testsupport::kWindows) {
    EXPECT_TRUE(ZEF_Path_sameRoot("e:", "E:\\"));
    EXPECT_TRUE(ZEF_Path_sameRoot("e:\\", "E:\\"));
    EXPECT_FALSE(ZEF_Path_sameRoot("E:\\", "F:\\"));
  }
}

TEST_F(FilesTest, CreatePathMakesFoldersUpToTheLastSeparator) {
  struct Case {
    std::string path;
    std::string mustExist;
    std::string mustNotExist;
  };
  for (const Case& c :
       {Case{"a/b/c.txt", "a/b", "a/b/c.txt"}, Case{"d/e/", "d/e", ""}, Case{"f", "", "f"}}) {
    EXPECT_TRUE(ZEF_Dir_createPath(root / c.path)) << c.path;
    if (!c.mustExist.empty()) {
      EXPECT_TRUE(fs::is_directory(root / c.mustExist)) << c.path;
    }
    if (!c.mustNotExist.empty()) {
      EXPECT_FALSE(fs::exists(root / c.mustNotExist)) << c.path;
    }
  }
}

TEST_F(FilesTest, CreatePathLeavesTheCurrentFolderAlone) {
  fs::path before = fs::current_path();
  fs::create_directories(root / "exists/already");
  EXPECT_TRUE(ZEF_Dir_createPath(root / "exists/already/new/file.bin"));
  EXPECT_TRUE(ZEF_Dir_createPath(root / "exists/already/"));
  EXPECT_EQ(fs::current_path(), before);
}

TEST_F(FilesTest, CreatePathFailsWhereAFileBlocksTheWay) {
  writeText(root / "blocker", "x");
  EXPECT_FALSE(ZEF_Dir_createPath(root / "blocker/sub/file.txt"));
}

class WalkTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    writeText(root / "tree/one.txt", "1");
    writeText(root / "tree/two.txt", "2");
    writeText(root / "tree/sub/three.txt", "3");
    writeText(root / "tree/sub/deeper/four.txt", "4");
    writeText(root / "outside/secret.txt", "s");
    if (!kWindows) {  // which gives a test no symbolic links
      fs::create_symlink(root / "outside", root / "tree/link-to-folder");
      fs::create_symlink(root / "outside/secret.txt", root / "tree/sub/link-to-file");
    }
  }

  std::set<std::string> visitedNames(bool recurse, int* count) {
    std::set<std::string> names;
    *count = ZEF_Dir_forEachFile(
        root / "tree",
        [&](const fs::path& file) {
          names.insert(file.lexically_relative(root / "tree").generic_string());
          return 0;
        },
        recurse);
    return names;
  }
};

TEST_F(WalkTest, VisitsThePlainFilesOfOneFolder) {
  int count = 0;
  EXPECT_EQ(visitedNames(false, &count), (std::set<std::string>{"one.txt", "two.txt"}));
  EXPECT_EQ(count, 2);
}

TEST_F(WalkTest, RecursesIntoSubfoldersButNotThroughFolderLinks) {
  int count = 0;
  std::set<std::string> expected = {"one.txt", "two.txt", "sub/three.txt", "sub/deeper/four.txt"};
  if (!kWindows) expected.insert("sub/link-to-file");
  EXPECT_EQ(visitedNames(true, &count), expected);
  EXPECT_EQ(count, static_cast<int>(expected.size()));
}

TEST_F(WalkTest, NonzeroReturnStopsTheWholeWalk) {
  int visits = 0;
  int count = ZEF_Dir_forEachFile(
      root / "tree", [&](const fs::path&) { return ++visits == 2 ? 1 : 0; }, true);
  EXPECT_EQ(visits, 2);
  EXPECT_EQ(count, 2);
}

TEST_F(WalkTest, MissingFolderGivesMinusOne) {
  EXPECT_EQ(ZEF_Dir_forEachFile(
                root / "nope", [](const fs::path&) { return 0; }, true),
            -1);
}

TEST_F(WalkTest, DeleteTreeRemovesEverythingButWhatLinksPointAt) {
  TARNLO_SKIP_WITHOUT_SYMLINKS();
  EXPECT_TRUE(ZEF_Dir_deleteTree(root / "tree"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "tree")));
  EXPECT_EQ(slurp(root / "outside/secret.txt"), "s");
}

TEST_F(WalkTest, DeleteTreeOnALinkRemovesOnlyTheLink) {
  TARNLO_SKIP_WITHOUT_SYMLINKS();
  EXPECT_TRUE(ZEF_Dir_deleteTree(root / "tree/link-to-folder"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "tree/link-to-folder")));
  EXPECT_EQ(slurp(root / "outside/secret.txt"), "s");
}

TEST_F(FilesTest, DeleteTreeOfAMissingFolderHasNothingToDo) {
  EXPECT_TRUE(ZEF_Dir_deleteTree(root / "never-made"));
}

TEST_F(FilesTest, DeleteRemovesFilesOnly) {
  writeText(root / "file.bin", "x");
  fs::create_directory(root / "folder");
  EXPECT_EQ(ZEF_File_delete(root / "file.bin"), 1);
  EXPECT_FALSE(fs::exists(root / "file.bin"));
  EXPECT_EQ(ZEF_File_delete(root / "file.bin"), 0);
  EXPECT_EQ(ZEF_File_delete(root / "folder"), 0);
  EXPECT_TRUE(fs::is_directory(root / "folder"));
}

TEST_F(FilesTest, CopyOverwritesAnExistingTarget) {
  writeText(root / "source.bin", std::string("new\0data", 8));
  writeText(root / "target.bin", "old contents that are longer");
  EXPECT_EQ(ZEF_File_copy(root / "source.bin", root / "target.bin"), 1);
  EXPECT_EQ(slurp(root / "target.bin"), std::string("new\0data", 8));
}

TEST_F(FilesTest, CopyFailures) {
  writeText(root / "source.bin", "x");
  fs::create_directory(root / "folder");
  EXPECT_EQ(ZEF_File_copy(root / "missing.bin", root / "t.bin"), 0);
  EXPECT_EQ(ZEF_File_copy(root / "source.bin", root / "no/such/folder/t.bin"), 0);
  EXPECT_EQ(ZEF_File_copy(root / "folder", root / "t.bin"), 0);
  EXPECT_FALSE(fs::exists(root / "t.bin"));
}

TEST_F(FilesTest, ExistsMeansReadableFile) {
  writeText(root / "file.bin", "x");
  fs::create_directory(root / "folder");
  EXPECT_EQ(ZEF_File_exists(root / "file.bin"), 1);
  EXPECT_EQ(ZEF_File_exists(root / "missing.bin"), 0);
  EXPECT_EQ(ZEF_File_exists(root / "folder"), 0);
}

}  // namespace
