// The program's message box: the system's box with the given owner, text,
// caption and kind (0 plain with OK, 16 the error icon, 64 the information
// icon; the low four bits choose the buttons as the system's kinds do), its
// buttons relabelled "OK", "Cancel", "Yes" and "No" at its first activation
// (a computer-based-training hook of the calling thread only), so they read
// in English whatever the system's language. Shown on the calling thread.
#pragma once

#include <windows.h>

#include <string_view>

class ZEF_ModalSet;

// The pressed button's id (1 OK, 2 Cancel, 6 Yes, 7 No). With a modal set:
// 0 at once when it has ended; a box it ends meanwhile gives its escape
// button (Cancel, else No, else OK).
int ZEF_Window_messageBox(HWND owner, std::u16string_view text, std::u16string_view caption,
                          int kind, ZEF_ModalSet* modals = nullptr);
