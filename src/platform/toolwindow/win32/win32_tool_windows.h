// The tool-window calls made with Win32 in this process: what a Windows build uses directly and
// what tarnlo-toolwin.exe runs inside Wine. Only a Windows compiler (mingw-w64 here) builds it.
#pragma once

#include <functional>

#include "machine/ait/tool_window.h"

class ZEF_Win32ToolWindows final : public ZEF_ToolWindows {
 public:
  // How a tool is started: (program, its folder) -> started.
  using Launch = std::function<bool(const std::filesystem::path& program,
                                    const std::filesystem::path& folder)>;
  // Started by the shell's plain "open" (the helper under Wine does that), or by `launch` (a
  // Windows program starts its tools elevated, through its own shell start).
  ZEF_Win32ToolWindows() = default;
  explicit ZEF_Win32ToolWindows(Launch launch) : launch_(std::move(launch)) {}

  bool launch(const std::filesystem::path& program, const std::filesystem::path& folder) override;
  bool needsFirstStart() override { return false; }
  bool mayHaveOpenWindows() override { return true; }
  std::vector<ZEF_ToolWindow> findByTitle(std::u16string_view part) override;
  bool exists(ZEF_ToolWindow window) override;
  bool hide(ZEF_ToolWindow window) override;
  ZEF_ToolWindow child(ZEF_ToolWindow parent, int id) override;
  bool setText(ZEF_ToolWindow control, std::u16string_view text) override;
  bool postClick(ZEF_ToolWindow button, int id) override;
  bool close(ZEF_ToolWindow window) override;
  std::u16string toolPath(const std::filesystem::path& path) override;

 private:
  Launch launch_;
};
