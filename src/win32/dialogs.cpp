#include "win32/dialogs.h"

#include "win32/checked_list_box.h"

bool ZEF_Win32Dialogs_register() {
  return ZEF_CheckedListBox_register() && ZEF_Win32Dialogs_registerSettings() &&
         ZEF_Win32Dialogs_registerProvince() && ZEF_Win32Dialogs_registerChoice();
}
