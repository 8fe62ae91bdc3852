/*
 * Checks the wording a user gets when an update or a drive eject fails. The update text takes two
 * stages: ZEF_UpdateReport_boxReason turns a report's stop, code and write or tool details into a
 * clause without a full stop, and ZEF_FailureBox_text sets such a clause below the box's fixed
 * text as a sentence. Ejecting is split the same way, with ZEF_EjectRefusal_reason sorting the
 * system's message and ZEF_EjectRefusal_boxText building the box. Expected strings are spelled out
 * here, so a change of wording in the program has to be made here too.
 */
#include "app/failure_text.h"

#include <gtest/gtest.h>

namespace {

TEST(FailureBox, TheFixedTextStaysTheFirstLineAndTheReasonGoesBelow) {
  // The reason becomes a sentence of its own: "writing" gets a capital and a full stop is added,
  // so callers pass it with neither. A reason that starts with a slash, as the path below does,
  // keeps its first character.
  EXPECT_EQ(ZEF_FailureBox_text(u"Update Failed!  -3", "writing the program at 0x9000 failed"),
            u"Update Failed!  -3\nWriting the program at 0x9000 failed.");
  // No reason: the fixed text alone, as the box always showed it.
  EXPECT_EQ(ZEF_FailureBox_text(u"Please choose the file to update!", ""),
            u"Please choose the file to update!");
  // The reason is UTF-8 (a path, a device's name).
  EXPECT_EQ(ZEF_FailureBox_text(u"Update Failed!", "/media/u/\xE5\x8D\xA1"),
            u"Update Failed!\n/media/u/\u5361.");
}

struct BoxReasonCase {
  ZEF_UpdateStop stop;
  int code;
  const char* reason;
  const char* line;  // what the box shows below its text
  // Cases whose line follows from the stop, code or reason alone leave this and `tool` at their
  // defaults.
  ZEF_WriteFailure write = {};
  ZEF_ToolFailure tool = {};
};

ZEF_WriteFailure writeFailure(std::string step, std::uint32_t address, bool verify = false) {
  ZEF_WriteFailure f{std::move(step), address, verify};
  // Puts the first difference 0x10 past the start, so a program at 0x9000 differs at 0x9010, the
  // address the verify case expects.
  if (verify) f.differsAt = address + 0x10;
  return f;
}

TEST(FailureBox, TheReasonLineOfEachStop) {
  // The three failures on a drive carry address 0, and their lines name the file "on the drive"
  // instead of an address.
  ZEF_WriteFailure full = writeFailure("data.dat", 0);
  full.noRoom = true;
  ZEF_WriteFailure folder = writeFailure("SD_UpdateDV.bin", 0);
  // Both flags count: notAFile gives the cause (a folder in the file's place), nothingWritten the
  // ending. With nothingWritten alone, as in the next failure, the vendor tool is given as the
  // cause.
  folder.notAFile = folder.nothingWritten = true;
  ZEF_WriteFailure notWritten = writeFailure("SD_UpdateDV.bin", 0);
  notWritten.nothingWritten = true;
  // One stop can lead to several lines. For `refused`, code 32 speaks of the package and 512 of
  // the vendor tool; within 512 the tool fault decides, and a default fault reads as a tool that
  // is not there.
  const BoxReasonCase cases[] = {
      {ZEF_UpdateStop::writeFailed, -3, "writing the program at 0x9000 failed",
       "writing the program at 0x9000 failed: the device stopped answering, refused the data or "
       "was unplugged; the device holds part of the package, so run the update again",
       writeFailure("program", 0x9000)},
      {ZEF_UpdateStop::verifyFailed, -3,
       "verify: the program at 0x9000 does not hold what was written (first difference at "
       "0x9010)",
       "verify: the program at 0x9000 does not hold what was written (first difference at "
       "0x9010); the device holds part of the package, so run the update again",
       writeFailure("program", 0x9000, true)},
      // What the write found of why it failed takes the place of the device's part.
      {ZEF_UpdateStop::writeFailed, -2, "",
       "writing data.dat on the drive failed: the drive has no room left; the device holds "
       "part of the package, so make room on the drive and run the update again",
       full},
      {ZEF_UpdateStop::writeFailed, -3, "",
       "writing SD_UpdateDV.bin on the drive failed: a folder is in its place; nothing was "
       "written to the device",
       folder},
      {ZEF_UpdateStop::writeFailed, -3, "",
       "writing SD_UpdateDV.bin on the drive failed: the vendor tool did not write it; nothing "
       "was written to the device",
       notWritten},
      {ZEF_UpdateStop::refused, 32, "", "the package has no program for this device"},
      {ZEF_UpdateStop::doesNotFit, 3, "",
       "the data does not fit the device's memory; the package has no voice data this device "
       "can take"},
      // The vendor tool: why the job could not make it ready, where it tried.
      {ZEF_UpdateStop::refused, 512, "", "the dashcam's vendor tool is not there"},
      {ZEF_UpdateStop::refused,
       512,
       "",
       "the dashcam's vendor tool does not say the card's size: DiskInfo.ini is empty",
       {},
       {ZEF_ToolFault::description, "DiskInfo.ini is empty"}},
      {ZEF_UpdateStop::refused,
       512,
       "",
       "the dashcam's vendor tool started, but its window cannot show: there is no display "
       "to show it on (DISPLAY is not set)",
       {},
       {ZEF_ToolFault::noDisplay, "there is no display to show it on (DISPLAY is not set)"}},
      {ZEF_UpdateStop::deviceLost, 0, "the device stopped answering while it was read",
       "the device stopped answering while it was read"},
      // The box's own text says it all.
      {ZEF_UpdateStop::inUse, 0, "the device is in use by another Tarnlo (process 7)", ""},
      {ZEF_UpdateStop::noFile, 0, "", ""},
      {ZEF_UpdateStop::downloadFailed, 0, "", ""},
  };
  for (const BoxReasonCase& c : cases) {
    SCOPED_TRACE(c.line);
    // A new report for each case, so no flag or fault of the case before carries over.
    ZEF_UpdateReport report;
    report.stop = c.stop;
    report.resultCode = c.code;
    report.reason = c.reason;
    report.write = c.write;
    report.tool = c.tool;
    // The reason is not simply passed on: the inUse case has one and still expects an empty line.
    EXPECT_EQ(ZEF_UpdateReport_boxReason(report), c.line);
  }
}

struct RefusalCase {
  const char* why;  // what udisks2 or the system said
  const char* starts;
};

TEST(EjectRefusal, SaysWhyAndWhatToDo) {
  // The message is sorted by what it contains: two different error names lead to the same
  // permission text, and one that fits no known kind is quoted whole in brackets, so its detail is
  // not lost.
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
    // rfind from position 0 can match only at the very start, so this is a prefix test; some cases
    // give just the beginning of the expected text.
    EXPECT_EQ(ZEF_EjectRefusal_reason(c.why).rfind(c.starts, 0), 0u)
        << ZEF_EjectRefusal_reason(c.why);
  }
  // The bare phrase is enough to be sorted as busy, without the udisks2 error name around it.
  EXPECT_EQ(ZEF_EjectRefusal_boxText("target is busy"),
            std::u16string(kZEF_EjectRefusedText) +
                u"\nThe drive is busy: close the files and windows open on it, then eject the "
                u"drive in your file manager.");
}

}  // namespace
