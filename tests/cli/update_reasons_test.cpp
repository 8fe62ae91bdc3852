// The plain reasons printed beside the window's failure texts.
#include "cli/update_reasons.h"

#include <gtest/gtest.h>

#include "machine/disk/disk_machine.h"
#include "machine/hid/hid_writer.h"

namespace {

using zef::cli::checkReason;
using zef::cli::writeReason;
using Info = ZEF_DeviceInfo;

// The result is a set of bits, and each set bit adds its own reason. 36 is 4 + 32, so both reasons
// appear, lowest bit first, joined by a semicolon and followed by the combined number. With an
// empty model the sentence simply leaves the name out.
TEST(UpdateReasons, CheckResultsInWords) {
  EXPECT_EQ(checkReason(32, "RQ17"), "no program for this device model RQ17 in the package (32)");
  EXPECT_EQ(checkReason(4, ""), "no gps data for this device in the package (4)");
  EXPECT_EQ(checkReason(36, "RQ17"),
            "no gps data for this device model RQ17 in the package; no program for this device "
            "model RQ17 in the package (36)");
  EXPECT_NE(checkReason(1, "RQ17").find("choose regions with --regions"), std::string::npos);
  EXPECT_NE(checkReason(512, "X").find("vendor tool"), std::string::npos);
}

// The addresses come from the device's layout and are printed with eight hex digits, so 0x21000
// reads 0x00021000. The last argument selects the HID or the disk meaning of a code, so it must
// match the device that returned it. Most checks compare just the start of the text, and a code
// without a known step falls back to its number.
TEST(UpdateReasons, WriteStepsWithTheirAddresses) {
  Info layout;
  layout.setWord(Info::kGpsAddrAt, 0x21000);
  layout.setWord(Info::kVoiceAddrAt, 0x40000);
  layout.setWord(Info::kMainSettingsAddrAt, 0x1E000);
  EXPECT_EQ(writeReason(ZEF_HID_WRITE_GPS_FAILED, layout, true)
                .rfind("writing the gps data at 0x00021000 failed (-7): ", 0),
            0u);
  EXPECT_EQ(writeReason(ZEF_HID_WRITE_VOICE_FAILED, layout, true)
                .rfind("writing the voice data at 0x00040000 failed (-4)", 0),
            0u);
  EXPECT_EQ(writeReason(ZEF_HID_WRITE_MAIN_FAILED, layout, true)
                .rfind("writing the main settings sector at 0x0001E000 failed (16)", 0),
            0u);
  EXPECT_EQ(writeReason(ZEF_HID_WRITE_NOTHING, layout, true).rfind("no device to write to", 0), 0u);
  // The disk kind's codes mean other steps.
  EXPECT_EQ(writeReason(ZEF_DISK_WRITE_DATA_FILE, layout, false)
                .rfind("writing a data file on the drive failed (-2)", 0),
            0u);
  EXPECT_EQ(writeReason(99, layout, true), "the write failed with code 99");
}

}  // namespace
