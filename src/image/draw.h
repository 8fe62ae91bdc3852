// Drawing an image onto a 32-bit pixel target without any window system: the
// Qt view wraps a QImage of Format_RGB32 (its bits, width, height and
// bytesPerLine) in a ZEF_Canvas and hands it here.
#pragma once

#include <cstdint>

#include "image/image.h"

// Pixels are 0xFFRRGGBB words; a row starts every strideBytes bytes (a
// multiple of 4, at least width x 4).
struct ZEF_Canvas {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int strideBytes = 0;
};

// Draws the whole image stretched into the rectangle (x, y, width, height)
// the way a colour-on-colour stretch does: every target pixel takes the
// source pixel under its centre, so pixels are repeated or dropped, never
// blended. Palette images go through their palette. What falls outside the
// canvas is clipped. Nothing happens for a null image or one without a
// bitmap, an empty rectangle, or a canvas that does not describe its pixels.
void ZEF_Image_draw(const ZEF_Image* image, ZEF_Canvas& canvas, int x, int y, int width,
                    int height);
