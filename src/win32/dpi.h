// The program's windows are drawn at 96 DPI; on a monitor of another DPI
// (the program is per-monitor aware) each size and place is scaled to it.
#pragma once

#include <windows.h>

// v at 96 DPI on a monitor of dpi.
int ZEF_Dpi_scale(int v, UINT dpi);
// The DPI a new window gets (the primary monitor's), or a window's own.
UINT ZEF_Dpi_system();
UINT ZEF_Dpi_of(HWND window);
