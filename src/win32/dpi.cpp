#include "win32/dpi.h"

int ZEF_Dpi_scale(int v, UINT dpi) {
  if (dpi == 0 || dpi == USER_DEFAULT_SCREEN_DPI) return v;
  return MulDiv(v, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

UINT ZEF_Dpi_system() {
  const UINT dpi = GetDpiForSystem();
  return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

UINT ZEF_Dpi_of(HWND window) {
  const UINT dpi = window != nullptr ? GetDpiForWindow(window) : 0;
  return dpi != 0 ? dpi : ZEF_Dpi_system();
}
