#include "app/device_forms.h"

// A HID interface's path is the system's device name, which a user copies from tarnlo-cli scan;
// a drive is named by its letter, with or without the backslash of its root.
const ZEF_DeviceForms& ZEF_DeviceForms_ofSystem() {
  static const ZEF_DeviceForms forms = {
      .hidExample = "hid:\\\\?\\hid#vid_0416&pid_b500#...",
      .hidBrief = "one HID interface (hid:\\\\?\\hid#vid_...)",
      .hidMeaning =
          "one HID interface by its device path (\\\\?\\hid#vid_...#..., as tarnlo-cli "
          "scan lists it)",
      .diskText = "disk:DRIVE",
      .diskExample = "disk:E:\\",
      .diskBrief = "a disk device by its drive (disk:E:\\)",
      .diskMeaning = "a disk device's drive, by its letter (E:\\ or E:)",
      .diskNeeds = "a drive",
  };
  return forms;
}
