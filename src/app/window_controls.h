// The main window's controls, one table for every view of it: each
// control's id, what kind of control it is, its first text and its
// rectangle in client coordinates, in the order the controls are made. A
// view turns a kind into its own widget (a Qt widget, a Win32 class and
// style); the rectangles are the window's own, before any scaling.
#pragma once

#include <span>

#include "app/window_layer.h"

enum class ZEF_ControlKind {
  frame,        // a group frame with its caption
  edit,         // one line of text, read-only, bordered
  centredEdit,  // the same, centred
  button,       // a bordered push button
  flatButton,   // a flat bordered push button
  bar,          // the progress bar
  note,         // a centred static text, red on what is behind it
  checkBox,     // a check box whose text stands left of it, right-aligned
};

struct ZEF_ControlSpec {
  int id;            // 0: a frame without an id
  const char* name;  // the view's name for it ("ctl100", "ctlNetFrame", …)
  ZEF_ControlKind kind;
  const char* text;  // UTF-8
  int x;
  int y;  // below the online rows: from the top T
  int width;
  int height;
  bool onlineRow;  // only with an update-index URL; y from the window's top
};

inline constexpr char kZEF_NoteText[] = "●Note: do not disconnect during update!";

// The controls in the order they are made.
inline constexpr ZEF_ControlSpec kZEF_MainWindowControls[] = {
    {0, "ctlNetFrame", ZEF_ControlKind::frame, "Update the Net", 10, 5, 675, 60, true},
    {ZEF_ID_ONLINE_VERSION, "ctl100", ZEF_ControlKind::centredEdit, "", 20, 30, 655, 22, true},
    {0, "ctlFileFrame", ZEF_ControlKind::frame, "Update the File", 10, 0, 675, 60, false},
    {ZEF_ID_PACKAGE_PATH, "ctl101", ZEF_ControlKind::edit, "", 20, 25, 560, 22, false},
    {ZEF_ID_OPEN, "ctl104", ZEF_ControlKind::button, "Open", 585, 25, 90, 22, false},
    {ZEF_ID_PROGRESS_TEXT, "ctl102", ZEF_ControlKind::frame, "Progress", 10, 70, 675, 65, false},
    {ZEF_ID_PROGRESS_BAR, "ctl103", ZEF_ControlKind::bar, "", 20, 95, 655, 28, false},
    {ZEF_ID_NOTE, "ctl107", ZEF_ControlKind::note, kZEF_NoteText, 0, 145, 700, 20, false},
    {ZEF_ID_SETTING, "ctl105", ZEF_ControlKind::flatButton, "Setting", 10, 190, 90, 30, false},
    {ZEF_ID_ONLY_GPS, "ctl108", ZEF_ControlKind::checkBox, "Only gps data", 510, 190, 170, 30,
     false},
    {ZEF_ID_UPDATE, "ctl106", ZEF_ControlKind::flatButton, "Update", 250, 170, 200, 50, false},
};

// A control's top edge in a window whose rows below the online ones start at top.
constexpr int ZEF_ControlSpec_y(const ZEF_ControlSpec& control, int top) {
  return control.onlineRow ? control.y : top + control.y;
}

// The controls a window of this kind has: the online rows only with an index URL.
constexpr bool ZEF_ControlSpec_present(const ZEF_ControlSpec& control, bool online) {
  return online || !control.onlineRow;
}
