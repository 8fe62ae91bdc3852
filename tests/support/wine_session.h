// The shared Xvfb display and Wine prefix of one build tree's Wine tests, made by the
// wine_session fixture (tests/platform/toolwindow/wine_session.sh) and named to the tests by
// TARNLO_WINE_STATE: the display in STATE/display, the prefix at STATE/xdg/tarnlo/wine (the
// program's own place when XDG_DATA_HOME is STATE/xdg). A test becomes one of them with
// tarnlo_wine_test() (cmake/win32_programs.cmake), which also names the window helper
// (TARNLO_TOOLWIN) and the stand-in dashcam tool (TARNLO_AIT_STANDIN).
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace testsupport {

struct WineSession {
  std::filesystem::path state;
  std::string display;
  std::filesystem::path helper;   // tarnlo-toolwin.exe
  std::filesystem::path standin;  // ait-standin.exe
  std::filesystem::path dataHome() const { return state / "xdg"; }
  std::filesystem::path prefix() const { return state / "xdg" / "tarnlo" / "wine"; }
  bool ready() const { return !display.empty() && !helper.empty() && !standin.empty(); }
};

// Also points DISPLAY of this process at the session's display.
inline WineSession wineSession() {
  WineSession session;
  const char* state = std::getenv("TARNLO_WINE_STATE");
  if (state == nullptr) return session;
  session.state = state;
  if (const char* helper = std::getenv("TARNLO_TOOLWIN")) session.helper = helper;
  if (const char* standin = std::getenv("TARNLO_AIT_STANDIN")) session.standin = standin;
  std::string display = slurp(session.state / "display");
  while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
  session.display = display;
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  return session;
}

}  // namespace testsupport
