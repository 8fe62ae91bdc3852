/*
 * Checks which files of a drive a backup takes and in what order, using a temporary folder filled
 * with data files, ordinary files, a subfolder and, outside Windows, a link and a name with a
 * colon.
 */
#include "machine/disk/disk_backup_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/platform.h"
#include "support/temp_dir.h"

namespace {

TEST(DiskBackupPlan, TheDataFilesThenWithAllEveryOtherPlainFile) {
  testsupport::TempDir drive;
  drive.put("voice.dat", std::string_view("v"));
  drive.put("set.dat", std::string_view("s"));
  drive.put("upbuf.dat", std::string_view("\xFF"));
  drive.put("notes.txt", std::string_view("the user's"));
  drive.put("music/song.mp3", std::string_view("in a folder"));
  drive.put("elsewhere", std::string_view("what a link points at"));
  if (!testsupport::kWindows) {
    // Windows takes "a:b" for a's stream b, and gives a test no symbolic links.
    drive.put("a:b", std::string_view("no name a root takes back"));
    std::filesystem::create_symlink(drive / "elsewhere", drive / "data.dat");
  }

  // The data files come in a fixed order, neither alphabetical nor the one they were made in. The
  // link, the colon name and the song in its folder are missing from both lists.
  EXPECT_EQ(ZEF_DiskBackup_files(drive.path(), false),
            (std::vector<std::string>{"upbuf.dat", "set.dat", "voice.dat"}));
  EXPECT_EQ(
      ZEF_DiskBackup_files(drive.path(), true),
      (std::vector<std::string>{"upbuf.dat", "set.dat", "voice.dat", "elsewhere", "notes.txt"}));
}

}  // namespace
