// The font of every control: Microsoft YaHei (微软雅黑), height 18, normal
// weight, where the system has it; else the system's message font, so that
// a system without it still shows its own well-hinted face. Both scaled to
// the monitor's DPI (18 at 96 DPI).
#pragma once

#include <windows.h>

#include <string>

inline constexpr int kZEF_UiFontHeight = 18;

// Whether the system has a font family of this name.
bool ZEF_UiFont_installed(const wchar_t* family);
// The face the program's font takes here.
std::wstring ZEF_UiFont_face();
// A new font for that DPI; the caller deletes it (DeleteObject).
HFONT ZEF_UiFont_create(UINT dpi);
