// The restore dialog without a window: its title, texts and places, which
// kept backup is selected (the newest at open), and that only a selection
// can be restored.
#pragma once

#include "app/window_layer.h"

inline constexpr char16_t kZEF_RestoreDialogTitle[] = u"Restore previous data";
inline constexpr char kZEF_RestoreOkText[] = "Restore";
inline constexpr char kZEF_RestoreCancelText[] = "Cancel";

inline constexpr int kZEF_RestoreWidth = 600;
inline constexpr int kZEF_RestoreHeight = 320;
// The note above the list (four lines of the program's font), the list, and
// the two buttons at its lower right.
inline constexpr int kZEF_RestoreNote[] = {10, 8, 580, 86};
inline constexpr int kZEF_RestoreList[] = {10, 100, 580, 170};
inline constexpr int kZEF_RestoreOk[] = {380, 280, 100, 30};
inline constexpr int kZEF_RestoreCancel[] = {490, 280, 100, 30};

struct ZEF_RestoreForm {
  int rows = 0;
  int selected = -1;  // -1: none
  [[nodiscard]] bool okEnabled() const { return selected >= 0 && selected < rows; }
  // A row outside the list selects none.
  void select(int row) { selected = row >= 0 && row < rows ? row : -1; }
};

// The choice's row at open when it is one, else the first (the newest).
ZEF_RestoreForm ZEF_RestoreDialog_build(const ZEF_RestoreChoice& choice);
// What the Restore button hands back: the selected row. False without one.
[[nodiscard]] bool ZEF_RestoreDialog_accept(const ZEF_RestoreForm& form, ZEF_RestoreChoice& choice);
