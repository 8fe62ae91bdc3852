// The tool-window seam on Linux. The dashcam tool is a Windows program run under Wine; its
// windows can only be reached from inside the same Wine prefix, so this backend keeps one small
// helper (tarnlo-toolwin.exe, started lazily and kept for the run) and asks it a line at a time.
// Tools and helper run in the program's own prefix, through the dashcam launcher rule.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "machine/ait/tool_window.h"
#include "platform/toolwindow/toolwin_protocol.h"

class ZEF_PipeProcess;

struct ZEF_WineToolConfig {
  // The helper; empty: TARNLO_TOOLWIN, else beside the running program, else its ../lib/tarnlo/.
  std::filesystem::path helper;
  // Runs a ".exe"; empty: the build's dashcam launcher, else wine on the PATH.
  std::filesystem::path launcher;
  // empty: ZEF_Wine_defaultPrefix().
  std::filesystem::path prefix;
  // Waits for the helper: Wine's first start in a new prefix takes about ten seconds here, a
  // start after its server has ended a few.
  std::chrono::milliseconds firstStartLimit{180000};
  std::chrono::milliseconds startLimit{60000};
  std::chrono::milliseconds answerLimit{10000};
};

class ZEF_WineToolWindows final : public ZEF_ToolWindows {
 public:
  explicit ZEF_WineToolWindows(ZEF_WineToolConfig config = {});
  ~ZEF_WineToolWindows() override;  // ends the helper; tools it started keep running

  bool launch(const std::filesystem::path& program, const std::filesystem::path& folder) override;
  bool needsFirstStart() override;
  bool mayHaveOpenWindows() override;
  std::vector<ZEF_ToolWindow> findByTitle(std::u16string_view part) override;
  bool exists(ZEF_ToolWindow window) override;
  bool hide(ZEF_ToolWindow window) override;
  ZEF_ToolWindow child(ZEF_ToolWindow parent, int id) override;
  bool setText(ZEF_ToolWindow control, std::u16string_view text) override;
  bool postClick(ZEF_ToolWindow button, int id) override;
  bool close(ZEF_ToolWindow window) override;
  std::u16string toolPath(const std::filesystem::path& path) override;
  // Neither an X display nor a Wayland one named in the environment.
  std::string windowProblem() override;

  const std::filesystem::path& prefix() const { return prefix_; }
  // The helper that would be started (empty when none is found).
  std::filesystem::path helperPath() const;

 private:
  std::optional<ZEF_ToolWinAnswer> ask(const ZEF_ToolWinRequest& request);
  bool ensureHelper();  // with lock_ held
  bool askFlag(const ZEF_ToolWinRequest& request);
  std::vector<std::string> wineEnvironment(bool firstStart) const;

  ZEF_WineToolConfig config_;
  std::filesystem::path prefix_;
  std::mutex lock_;  // one request at a time: the job's thread and the window thread both ask
  std::unique_ptr<ZEF_PipeProcess> helper_;
};
