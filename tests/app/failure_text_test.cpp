#include "app/failure_text.h"

#include <gtest/gtest.h>

namespace {

TEST(FailureBox, TheFixedTextStaysTheFirstLineAndTheReasonGoesBelow) {
  EXPECT_EQ(ZEF_FailureBox_text(u"Update Failed!  -3", "writing the program at 0x9000 failed"),
            u"Update Failed!  -3\nWriting the program at 0x9000 failed.");
  // No reason: the fixed text alone, as the box always showed it.
  EXPECT_EQ(ZEF_FailureBox_text(u"Please choose the file to update!", ""),
            u"Please choose the file to update!");
  // The reason is UTF-8 (a path, a device's name).
  EXPECT_EQ(ZEF_FailureBox_text(u"Update Failed!", "/media/u/\xE5\x8D\xA1"),
            u"Update Failed!\n/media/u/\u5361.");
}

struct RefusalCase {
  const char* why;  // what udisks2 or the system said
  const char* starts;
};

TEST(EjectRefusal, SaysWhyAndWhatToDo) {
  const RefusalCase cases[] = {
      {"udisks2 refused to unmount /media/u/STICK: org.freedesktop.UDisks2.Error.DeviceBusy: "
       "Error unmounting /dev/sdb1: target is busy",
       "the drive is busy: close the files and windows open on it, then eject the drive in your "
       "file manager"},
      {"udisks2 refused to eject /dev/sdb: org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain: "
       "Not authorized to perform operation",
       "the system does not let this user eject the drive"},
      {"udisks2 refused to eject /dev/sdb: org.freedesktop.DBus.Error.AccessDenied: denied",
       "the system does not let this user eject the drive"},
      {"the system bus cannot be reached: No such file or directory",
       "udisks2, which ejects drives for a desktop user, did not answer"},
      {"udisks2 does not know /dev/sdb1", "udisks2, which ejects drives"},
      {"udisks2 refused to eject /dev/sdb: org.freedesktop.UDisks2.Error.Failed: no medium",
       "the system refused the eject (udisks2 refused to eject /dev/sdb: "
       "org.freedesktop.UDisks2.Error.Failed: no medium): eject the drive in your file manager"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ZEF_EjectRefusal_reason(c.why).rfind(c.starts, 0), 0u)
        << ZEF_EjectRefusal_reason(c.why);
  }
  EXPECT_EQ(ZEF_EjectRefusal_boxText("target is busy"),
            std::u16string(kZEF_EjectRefusedText) +
                u"\nThe drive is busy: close the files and windows open on it, then eject the "
                u"drive in your file manager.");
}

}  // namespace
