#include "win32/label_fit.h"

#include <algorithm>
#include <string>

namespace {

// The check mark and the gap before the text, at 96 DPI.
constexpr int kMarkRoom = 13 + 6;

int textWidth(HWND box, HFONT font) {
  const std::wstring text = ZEF_Win32_text(box);
  HDC dc = GetDC(box);
  if (dc == nullptr) return 0;
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(box, dc);
  return size.cx;
}

}  // namespace

ZEF_LabelFit::~ZEF_LabelFit() {
  for (const auto& [pixels, f] : fonts_) DeleteObject(f);
}

HFONT ZEF_LabelFit::font(const ZEF_Layout& layout, int pixels) {
  if (const auto it = fonts_.find(pixels); it != fonts_.end()) return it->second;
  LOGFONTW lf = {};
  if (layout.font() == nullptr || GetObjectW(layout.font(), sizeof lf, &lf) == 0) {
    return layout.font();
  }
  // The em size in pixels, as a size of the text rather than of its cell.
  lf.lfHeight = -layout.scale(pixels);
  lf.lfWidth = 0;
  HFONT made = CreateFontIndirectW(&lf);
  if (made == nullptr) return layout.font();
  fonts_[pixels] = made;
  return made;
}

int ZEF_LabelFit::fit(HWND box, ZEF_Layout& layout, int width, int room, int smallestPixels,
                      int startPixels, int* wanted) {
  HFONT current = layout.font();
  int pixels = startPixels;
  if (startPixels > 0) {
    current = font(layout, startPixels);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(current), FALSE);
    layout.keepOwnFont(box);
  }
  const auto needed = [&](HFONT f) { return textWidth(box, f) + layout.scale(kMarkRoom); };
  if (pixels == 0) {
    TEXTMETRICW tm = {};
    HDC dc = GetDC(box);
    HGDIOBJ old = SelectObject(dc, current);
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    pixels = MulDiv(tm.tmHeight - tm.tmInternalLeading, USER_DEFAULT_SCREEN_DPI,
                    static_cast<int>(layout.dpi()));
  }
  while (needed(current) > layout.scale(room) && pixels > smallestPixels) {
    --pixels;
    current = font(layout, pixels);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(current), FALSE);
    layout.keepOwnFont(box);
  }
  const int neededAt96 =
      MulDiv(needed(current), USER_DEFAULT_SCREEN_DPI, static_cast<int>(layout.dpi()));
  if (wanted != nullptr) *wanted = neededAt96;
  return std::clamp(neededAt96, width, std::max(width, room));
}
