// The three dialogs as Win32 windows over their forms (src/dialogs): the
// Settings dialog (class "Setting"), the Province dialog ("Province", its
// map drawn with StretchDIBits) and the data and sound dialog ("Country",
// with two checked list boxes). Each runs on the calling thread in a message
// loop of its own, owned by `owner`, which it disables meanwhile and
// enables and brings to the front when it ends; with a modal set, the set's
// end closes it. The result: kZEF_DialogConfirmed, kZEF_DialogClosed, or
// kZEF_DialogNoWindow when its window cannot be made.
#pragma once

#include <windows.h>

#include "app/window_layer.h"

class ZEF_ModalSet;

inline constexpr wchar_t kZEF_SettingsClass[] = L"Setting";
inline constexpr wchar_t kZEF_ProvinceClass[] = L"Province";
inline constexpr wchar_t kZEF_ChoiceClass[] = L"Country";

// The dialogs' classes and the checked list box's; false when one cannot be registered.
bool ZEF_Win32Dialogs_register();
// Each dialog's own class (and what it needs besides).
bool ZEF_Win32Dialogs_registerSettings();
bool ZEF_Win32Dialogs_registerProvince();
bool ZEF_Win32Dialogs_registerChoice();

int ZEF_Win32Dialogs_runSettings(HWND owner, ZEF_SettingsChoice& choice, ZEF_ModalSet* modals);
int ZEF_Win32Dialogs_runProvince(HWND owner, ZEF_ProvinceChoice& choice, ZEF_ModalSet* modals);
int ZEF_Win32Dialogs_runData(HWND owner, ZEF_DataChoice& choice, ZEF_ModalSet* modals);
