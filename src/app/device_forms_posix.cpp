/*
 * Supplies the device wording for POSIX systems from one static table, built on the first call and
 * returned by reference, so callers may keep that reference.
 */
#include "app/device_forms.h"

const ZEF_DeviceForms& ZEF_DeviceForms_ofSystem() {
  static const ZEF_DeviceForms forms = {
      .hidExample = "hid:/dev/hidraw0",
      .hidBrief = "one HID interface (hid:/dev/hidraw0)",
      .hidMeaning = "one HID interface by its path (/dev/hidrawN)",
      .diskText = "disk:MOUNTPOINT",
      .diskExample = "disk:/media/user/DEVICE",
      .diskBrief = "a disk device where it is mounted",
      .diskMeaning = "a disk device's drive, where the system mounted it",
      .diskNeeds = "a mount point",
  };
  return forms;
}
