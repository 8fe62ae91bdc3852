#include "win32/ui_font.h"

#include "win32/dpi.h"

namespace {

// The face by its Chinese and its English family name: either may be the one
// the system lists.
constexpr const wchar_t* kFaces[] = {L"微软雅黑", L"Microsoft YaHei"};

int CALLBACK found(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM user) {
  *reinterpret_cast<bool*>(user) = true;
  return 0;
}

}  // namespace

bool ZEF_UiFont_installed(const wchar_t* family) {
  LOGFONTW wanted = {};
  wanted.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
  bool present = false;
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return false;
  EnumFontFamiliesExW(dc, &wanted, found, reinterpret_cast<LPARAM>(&present), 0);
  ReleaseDC(nullptr, dc);
  return present;
}

std::wstring ZEF_UiFont_face() {
  for (const wchar_t* face : kFaces) {
    if (ZEF_UiFont_installed(face)) return face;
  }
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    return metrics.lfMessageFont.lfFaceName;
  }
  return L"Segoe UI";
}

HFONT ZEF_UiFont_create(UINT dpi) {
  for (const wchar_t* face : kFaces) {
    if (!ZEF_UiFont_installed(face)) continue;
    return CreateFontW(ZEF_Dpi_scale(kZEF_UiFontHeight, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
  }
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi) ||
      SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    return CreateFontIndirectW(&metrics.lfMessageFont);
  }
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}
