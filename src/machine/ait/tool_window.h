// The dashcam vendor tool is driven from outside through its window: found by a part of its
// title, its path field filled and its button clicked. Backends: Win32 (in-process on Windows;
// on Linux a small Win32 helper under Wine) and a scripted fake for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using ZEF_ToolWindow = std::uint64_t;  // 0: none
class ZEF_ToolWindows {
 public:
  virtual ~ZEF_ToolWindows() = default;
  // Starts a tool program without waiting (Linux: a ".exe" through Wine in the program's prefix).
  virtual bool launch(const std::filesystem::path& program,
                      const std::filesystem::path& folder) = 0;
  // True when the next launch must first create the tool environment (a new Wine prefix; seconds).
  virtual bool needsFirstStart() = 0;
  // False only when no tool window can be open now, told without starting anything (Linux: no
  // wineserver runs for the prefix, and looking would start one).
  virtual bool mayHaveOpenWindows() = 0;
  // Top-level windows whose title (its first 255 characters) contains `part`, in the system's
  // order.
  virtual std::vector<ZEF_ToolWindow> findByTitle(std::u16string_view part) = 0;
  virtual bool exists(ZEF_ToolWindow window) = 0;
  virtual bool hide(ZEF_ToolWindow window) = 0;
  virtual ZEF_ToolWindow child(ZEF_ToolWindow parent, int id) = 0;             // 0 when none
  virtual bool setText(ZEF_ToolWindow control, std::u16string_view text) = 0;  // sent
  // Posts to the button: WM_COMMAND (wParam id, lParam the button), WM_MOUSEMOVE, WM_LBUTTONDOWN,
  // WM_LBUTTONUP (each wParam MK_LBUTTON, lParam 0).
  virtual bool postClick(ZEF_ToolWindow button, int id) = 0;
  virtual bool close(ZEF_ToolWindow window) = 0;  // WM_CLOSE, posted
  // A path of this machine as the tool sees it (Wine: its Z: drive form, or `winepath -w`).
  virtual std::u16string toolPath(const std::filesystem::path& path) = 0;
  // Why a tool's window may be unable to show, told without starting
  // anything ("there is no display: DISPLAY is not set"); empty when nothing
  // is known against it. Asked only after a window did not show up.
  virtual std::string windowProblem() { return {}; }
};
