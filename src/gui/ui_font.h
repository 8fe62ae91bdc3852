// The font of every control: the face the window was drawn for where the
// system has it, else a sans serif that covers Chinese (WenQuanYi Micro
// Hei, which the set-up installs), normal weight, 18 pixels high. The
// height is the font's cell height (ascent and descent together), the way
// a Windows font of height 18 is chosen; its em size is a little smaller.
#pragma once

#include <QFont>
#include <QString>

inline constexpr int kZEF_UiFontCellHeight = 18;

// The first of these families the system has; the last when it has none.
QString ZEF_UiFont_family();
QFont ZEF_UiFont_create();
