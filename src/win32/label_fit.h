// A check box whose label is wider than its box: it takes the room it needs
// up to a limit, and a smaller font (down to a smallest pixel size) where
// even that is not enough, so that the label is never cut. The fonts it
// makes live as long as the fitter.
#pragma once

#include <windows.h>

#include <map>

#include "win32/window_helpers.h"

class ZEF_LabelFit {
 public:
  ZEF_LabelFit() = default;
  ~ZEF_LabelFit();
  ZEF_LabelFit(const ZEF_LabelFit&) = delete;
  ZEF_LabelFit& operator=(const ZEF_LabelFit&) = delete;

  // Sets the box's font to `startPixels` first when that is not 0. The width
  // to give the box, at 96 DPI: at least `width`, at most `room`. `wanted`,
  // when given, gets what the label needs at the font it ends with (more than
  // `room` when even the smallest font does not fit).
  int fit(HWND box, ZEF_Layout& layout, int width, int room, int smallestPixels,
          int startPixels = 0, int* wanted = nullptr);

 private:
  HFONT font(const ZEF_Layout& layout, int pixels);
  std::map<int, HFONT> fonts_;
};
