// The plain reasons printed beside the window's failure texts.
#include "cli/update_reasons.h"

#include <gtest/gtest.h>

#include "machine/ait/ait_machine.h"
#include "machine/disk/disk_machine.h"
#include "machine/hid/hid_writer.h"

namespace {

using zef::cli::checkReason;
using zef::cli::writeReason;
using Info = ZEF_DeviceInfo;

// The check result is a set of bits: 36 is 4 + 32, so both reasons appear, the lower bit's first,
// joined by "; ", with the whole number once at the end. An empty model drops the name and the
// word "model" from the sentence.
TEST(UpdateReasons, CheckResultsInWords) {
  EXPECT_EQ(checkReason(32, "RQ17"), "no program for this device model RQ17 in the package (32)");
  EXPECT_EQ(checkReason(4, ""), "no gps data for this device in the package (4)");
  EXPECT_EQ(checkReason(36, "RQ17"),
            "no gps data for this device model RQ17 in the package; no program for this device "
            "model RQ17 in the package (36)");
  // These two look for a fragment, so the wording around it may change without breaking the test.
  EXPECT_NE(checkReason(1, "RQ17").find("choose regions with --regions"), std::string::npos);
  EXPECT_NE(checkReason(512, "X").find("vendor tool"), std::string::npos);
}

TEST(UpdateReasons, WriteStepsWithTheirAddresses) {
  // Three different addresses, so a step that read another step's word would print the wrong one.
  // They are expected as eight upper-case hex digits, 0x1E000 as 0x0001E000.
  Info layout;
  layout.setWord(Info::kGpsAddrAt, 0x21000);
  layout.setWord(Info::kVoiceAddrAt, 0x40000);
  layout.setWord(Info::kMainSettingsAddrAt, 0x1E000);
  // rfind(text, 0) can match only at position 0, so 0 means "starts with"; the advice after the
  // colon is left open here.
  EXPECT_EQ(writeReason(ZEF_HID_WRITE_GPS_FAILED, layout, ZEF_MACHINE_HID)
                .rfind("writing the gps data at 0x00021000 failed (-7): ", 0),
            0u);
  EXPECT_EQ(writeReason(ZEF_HID_WRITE_VOICE_FAILED, layout, ZEF_MACHINE_HID)
                .rfind("writing the voice data at 0x00040000 failed (-4)", 0),
            0u);
  EXPECT_EQ(writeReason(ZEF_HID_WRITE_MAIN_FAILED, layout, ZEF_MACHINE_HID)
                .rfind("writing the main settings sector at 0x0001E000 failed (16)", 0),
            0u);
  EXPECT_EQ(
      writeReason(ZEF_HID_WRITE_NOTHING, layout, ZEF_MACHINE_HID).rfind("no device to write to", 0),
      0u);
  // The disk kind's codes mean other steps.
  EXPECT_EQ(writeReason(ZEF_DISK_WRITE_DATA_FILE, layout, ZEF_MACHINE_DISK)
                .rfind("writing a data file on the drive failed (-2)", 0),
            0u);
  // A code with no step of its own gets the bare number, with neither address nor advice; the
  // whole text is compared.
  EXPECT_EQ(writeReason(99, layout, ZEF_MACHINE_HID), "the write failed with code 99");
}

// What the write found of why it failed, and the dashcam's codes (which
// are not the disk kind's: -3 is the tool's image, not memory).
TEST(UpdateReasons, WhatTheWriteFoundOfWhy) {
  ZEF_WriteFailure full{"data.dat"};
  full.noRoom = true;
  ZEF_WriteFailure folder{"SD_UpdateDV.bin"};
  folder.notAFile = true;
  // Code and kind choose the step together: -3 is memory on a disk device but the image on a
  // dashcam.
  struct Case {
    int code;
    ZEF_MachineKind kind;
    ZEF_WriteFailure failure;
    const char* reason;
  };
  // A flag set in the failure replaces the cause after the colon, while an empty failure gives the
  // step's usual cause. The ending tells what state the device is in: the disk rows say it holds
  // part of the package, the dashcam rows that nothing was written.
  const Case cases[] = {
      {ZEF_DISK_WRITE_DATA_FILE, ZEF_MACHINE_DISK, full,
       "writing a data file on the drive failed (-2): the drive has no room left; the device "
       "holds part of the package, so make room on the drive and run the update again"},
      {ZEF_DISK_WRITE_NO_MEMORY,
       ZEF_MACHINE_DISK,
       {},
       "making room for the data (out of memory) failed (-3): the device stopped answering, "
       "refused the data or was unplugged; the device holds part of the package, so run the "
       "update again"},
      {ZEF_AIT_WRITE_NO_OUTPUT,
       ZEF_MACHINE_AIT,
       {},
       "writing the dashcam's image SD_UpdateDV.bin failed (-3): the vendor tool did not write "
       "it; nothing was written to the device"},
      {ZEF_AIT_WRITE_NO_OUTPUT, ZEF_MACHINE_AIT, folder,
       "writing the dashcam's image SD_UpdateDV.bin failed (-3): a folder is in its place; "
       "nothing was written to the device"},
      {ZEF_AIT_WRITE_VOICE_OR_GPS_FILE,
       ZEF_MACHINE_AIT,
       {},
       "writing the voice or gps data into the dashcam tool's folder failed (-2): the file "
       "could not be made or written whole; nothing was written to the device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(writeReason(c.code, Info{}, c.kind, c.failure), c.reason);
  }
  // The tool fault's own detail follows the colon, and the model CAM1 does not appear in this
  // text.
  EXPECT_EQ(checkReason(512, "CAM1", {ZEF_ToolFault::noDisplay, "there is no display"}),
            "the dashcam's vendor tool started, but its window cannot show: there is no display "
            "(512)");
}

}  // namespace
