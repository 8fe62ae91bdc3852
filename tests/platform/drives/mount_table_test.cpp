/*
 * Checks mount table parsing on text held in the test, the unescaping of octal sequences by
 * itself, and reading from a path that does not exist.
 */
#include <gtest/gtest.h>

#include "platform/drives/mount_table.h"

namespace {

TEST(MountTable, ReadsSourceTargetAndTypeWithTheirEscapes) {
  const auto entries = ZEF_MountTable_parse(
      "/dev/sdb1 /media/u/JL\\040STICK vfat rw,nosuid 0 0\n"
      "\n"
      "broken-line\n"
      "/dev/sdc /media/back\\134slash\\011tab ext4 rw 0 0\n"
      "/dev/sdd /media/odd\\9x vfat rw");
  // Five lines give three entries: the empty line and the one-field line are dropped, while the
  // last counts with four fields and no newline.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].source, "/dev/sdb1");
  EXPECT_EQ(entries[0].target, "/media/u/JL STICK");
  EXPECT_EQ(entries[0].type, "vfat");
  EXPECT_EQ(entries[1].target, "/media/back\\slash\ttab");
  EXPECT_EQ(entries[2].target, "/media/odd\\9x");  // not an octal escape: kept
}

TEST(MountTable, UnescapeLeavesShortAndZeroEscapesAlone) {
  EXPECT_EQ(ZEF_MountTable_unescape("a\\04"), "a\\04");
  EXPECT_EQ(ZEF_MountTable_unescape("a\\000b"), "a\\000b");
  EXPECT_EQ(ZEF_MountTable_unescape("\\040"), " ");
}

TEST(MountTable, AMissingFileIsAnEmptyTable) {
  EXPECT_TRUE(ZEF_MountTable_read("/nonexistent/mounts").empty());
}

}  // namespace
