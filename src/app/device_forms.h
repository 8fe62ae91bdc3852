// The device texts whose form is each system's own: one HID interface by its path and a disk
// device by its drive, as the help and the refusals of an empty path show them
// (device_forms_posix.cpp, device_forms_win32.cpp).
#pragma once

#include <string_view>

struct ZEF_DeviceForms {
  std::string_view hidExample;   // a whole "hid:PATH" text
  std::string_view hidBrief;     // a few words, for tarnlo --help
  std::string_view hidMeaning;   // the whole story
  std::string_view diskText;     // the help's term: "disk:MOUNTPOINT", "disk:DRIVE"
  std::string_view diskExample;  // a whole disk text
  std::string_view diskBrief;
  std::string_view diskMeaning;
  std::string_view diskNeeds;  // what an empty one lacks: "a mount point", "a drive"
};

const ZEF_DeviceForms& ZEF_DeviceForms_ofSystem();
