#include "platform/toolwindow/wine_tool_windows.h"

#include <cstdlib>
#include <system_error>

#include "platform/toolwindow/pipe_process.h"
#include "platform/toolwindow/wine_prefix.h"
#include "platform/toolwindow/wine_server.h"
#include "tarnlo_settings.h"
#include "zef_common/env.h"
#include "zef_common/launcher.h"
#include "zef_common/log.h"
#include "zef_common/path.h"
#include "zef_common/str.h"

namespace {

constexpr std::string_view kHelperName = "tarnlo-toolwin.exe";

bool isFile(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

// prefix_ is read from config_, not from the parameter, which has been moved from by then; config_
// must therefore be declared before prefix_ in the class.
ZEF_WineToolWindows::ZEF_WineToolWindows(ZEF_WineToolConfig config)
    : config_(std::move(config)),
      prefix_(config_.prefix.empty() ? ZEF_Wine_defaultPrefix() : config_.prefix) {}

ZEF_WineToolWindows::~ZEF_WineToolWindows() {
  // Waits for an exchange still in progress on another thread.
  std::lock_guard<std::mutex> guard(lock_);
  if (helper_ && helper_->running()) {
    if (helper_->writeLine(ZEF_ToolWin_formatRequest({ZEF_ToolWinOp::quit, 0, 0, {}}))) {
      (void)helper_->readLine(std::chrono::milliseconds(2000));  // its "ok"; it ends either way
    }
  }
  // The process object's destructor deals with a helper that has not ended by itself.
  helper_.reset();
}

std::filesystem::path ZEF_WineToolWindows::helperPath() const {
  // The configured path wins, then the environment variable, then the two places relative to the
  // program. The first two are returned without a look at the disk; ensureHelper checks whatever
  // comes back.
  if (!config_.helper.empty()) return config_.helper;
  const char* named = std::getenv("TARNLO_TOOLWIN");
  if (named != nullptr && named[0] != '\0') return named;
  const std::filesystem::path folder = ZEF_Path_exeFolder();
  if (folder.empty()) return {};
  for (const std::filesystem::path& candidate :
       {folder / kHelperName, folder / ".." / "lib" / "tarnlo" / kHelperName}) {
    if (isFile(candidate)) return candidate.lexically_normal();
  }
  return {};
}

std::vector<std::string> ZEF_WineToolWindows::wineEnvironment(bool firstStart) const {
  return ZEF_Wine_environment(prefix_, firstStart);
}

bool ZEF_WineToolWindows::needsFirstStart() { return !ZEF_Wine_prefixReady(prefix_); }

bool ZEF_WineToolWindows::mayHaveOpenWindows() {
  // A prefix that is not ready is not asked for its server at all, and no helper is started for
  // the answer.
  return !needsFirstStart() && ZEF_Wine_serverRunning(prefix_);
}

// The caller must hold lock_, as ask and launch do: this replaces helper_ without locking, and a
// std::mutex cannot be locked twice by one thread. True means the helper has sent its greeting and
// can take a request.
bool ZEF_WineToolWindows::ensureHelper() {
  if (helper_ && helper_->running()) return true;
  // Lets go of a helper that has ended before a new one is made.
  helper_.reset();
  if (prefix_.empty()) {
    ZEF_LOG("no folder for the Wine prefix: neither XDG_DATA_HOME nor HOME is set");
    return false;
  }
  const std::filesystem::path helper = helperPath();
  if (!isFile(helper)) {
    ZEF_LOG("the window helper %s is missing (TARNLO_TOOLWIN names another)",
            helper.empty() ? std::string(kHelperName).c_str() : helper.string().c_str());
    return false;
  }
  ZEF_LaunchCommand command = ZEF_Launcher_command(
      helper, {}, {config_.launcher, std::string(zef_settings::kDashcamLauncher)});
  // Getting the helper itself back as the program means nothing was found to run it through.
  if (command.program == helper) {
    ZEF_LOG("cannot run %s: no wine on the PATH and no launcher set", helper.string().c_str());
    return false;
  }
  // Asked before the start, because starting the helper makes the prefix and would change the
  // answer. It selects the environment and the time limit below.
  const bool firstStart = needsFirstStart();
  std::error_code error;
  // Only the parent folder is made here; the prefix folder itself is left to Wine.
  std::filesystem::create_directories(prefix_.parent_path(), error);
  if (firstStart) {
    ZEF_LOG("making the Wine prefix %s for the dashcam tool: the first start takes some seconds",
            prefix_.string().c_str());
  }
  std::string why;
  helper_ = ZEF_PipeProcess::start(
      {command.program, command.args, helper.parent_path(), wineEnvironment(firstStart)}, &why);
  if (!helper_) {
    ZEF_LOG("%s", why.c_str());
    return false;
  }
  // The greeting has to be read before any request is sent, or it would be taken for the first
  // answer.
  std::optional<std::string> ready =
      helper_->readLine(firstStart ? config_.firstStartLimit : config_.startLimit);
  // readLine removes only the "\n", so a "\r\n" from the helper leaves this behind.
  if (ready && !ready->empty() && ready->back() == '\r') ready->pop_back();
  if (!ready || *ready != kZEF_ToolWinReady) {
    ZEF_LOG("the window helper did not start: %s",
            ready ? ready->substr(0, 80).c_str() : "no answer in time");
    // Ended at once; the destructor alone would first give it a moment to finish.
    helper_->kill();
    helper_.reset();
    return false;
  }
  return true;
}

std::optional<ZEF_ToolWinAnswer> ZEF_WineToolWindows::ask(const ZEF_ToolWinRequest& request) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!ensureHelper()) return std::nullopt;
  std::optional<std::string> line;
  if (helper_->writeLine(ZEF_ToolWin_formatRequest(request))) {
    line = helper_->readLine(config_.answerLimit);
  }
  // The helper cannot be kept after a timeout: its late answer would be read as the answer to the
  // next request, and each one after that would be off by one.
  if (!line) {
    // Gone or stuck: the next request starts a new one.
    ZEF_LOG("the window helper gave no answer; it is ended");
    helper_->kill();
    helper_.reset();
    return std::nullopt;
  }
  ZEF_ToolWinAnswer answer = ZEF_ToolWin_parseAnswer(*line);
  // A refusal is still a complete answer, so the exchange is in step and the helper stays.
  if (!answer.ok) ZEF_LOG("the window helper refused a request: %s", answer.error.c_str());
  return answer;
}

bool ZEF_WineToolWindows::askFlag(const ZEF_ToolWinRequest& request) {
  const std::optional<ZEF_ToolWinAnswer> answer = ask(request);
  // Exactly one value, equal to 1, counts as yes; a missing helper, a refusal or any other answer
  // is no.
  return answer && answer->ok && answer->values.size() == 1 && answer->values[0] == 1;
}

bool ZEF_WineToolWindows::launch(const std::filesystem::path& program,
                                 const std::filesystem::path& folder) {
  if (!isFile(program)) {
    ZEF_LOG("cannot run %s: it is missing", program.string().c_str());
    return false;
  }
  ZEF_LaunchCommand command = ZEF_Launcher_command(
      program, {}, {config_.launcher, std::string(zef_settings::kDashcamLauncher)});
  // A different program in the command means that a launcher or Wine goes in front of the tool.
  const bool throughWine = command.program != program;
  if (!throughWine && program.extension() == ".exe") {
    ZEF_LOG("cannot run %s: no wine on the PATH and no launcher set", program.string().c_str());
    return false;
  }
  if (throughWine) {
    // The helper makes the prefix if needed, so the tool starts in a finished one.
    std::lock_guard<std::mutex> guard(lock_);
    if (!ensureHelper()) return false;
  }
  std::string why;
  // The first-start flag is false because ensureHelper has already brought the prefix up when Wine
  // is used.
  if (!ZEF_Process_startDetached({command.program, command.args, folder, wineEnvironment(false)},
                                 &why)) {
    ZEF_LOG("%s", why.c_str());
    return false;
  }
  return true;
}

std::vector<ZEF_ToolWindow> ZEF_WineToolWindows::findByTitle(std::u16string_view part) {
  ZEF_ToolWinRequest request{ZEF_ToolWinOp::find, 0, 0, std::u16string(part)};
  const std::optional<ZEF_ToolWinAnswer> answer = ask(request);
  // The caller cannot tell a failed request from a search without matches; both give an empty
  // list.
  if (!answer || !answer->ok) return {};
  return answer->values;
}

bool ZEF_WineToolWindows::exists(ZEF_ToolWindow window) {
  // Zero names no window, so it is answered here, without starting a helper just to be told no.
  // The calls below do the same.
  return window != 0 && askFlag({ZEF_ToolWinOp::exists, window, 0, {}});
}

bool ZEF_WineToolWindows::hide(ZEF_ToolWindow window) {
  return window != 0 && askFlag({ZEF_ToolWinOp::hide, window, 0, {}});
}

ZEF_ToolWindow ZEF_WineToolWindows::child(ZEF_ToolWindow parent, int id) {
  if (parent == 0) return 0;
  const std::optional<ZEF_ToolWinAnswer> answer = ask({ZEF_ToolWinOp::child, parent, id, {}});
  // 0 stands for a missing child as well as for a failed request.
  return answer && answer->ok && answer->values.size() == 1 ? answer->values[0] : 0;
}

bool ZEF_WineToolWindows::setText(ZEF_ToolWindow control, std::u16string_view text) {
  return control != 0 && askFlag({ZEF_ToolWinOp::setText, control, 0, std::u16string(text)});
}

bool ZEF_WineToolWindows::postClick(ZEF_ToolWindow button, int id) {
  return button != 0 && askFlag({ZEF_ToolWinOp::click, button, id, {}});
}

bool ZEF_WineToolWindows::close(ZEF_ToolWindow window) {
  return window != 0 && askFlag({ZEF_ToolWinOp::close, window, 0, {}});
}

// Works from the prefix's drive links alone, so it needs neither the helper nor the lock.
std::u16string ZEF_WineToolWindows::toolPath(const std::filesystem::path& path) {
  return ZEF_Wine_windowsPath(prefix_, path);
}

std::string ZEF_WineToolWindows::windowProblem() {
  // Wine draws its windows on the display these name; a prefix set up with
  // Wine's null graphics driver needs none, but then its windows show.
  if (ZEF_Env_getNonEmpty("DISPLAY") || ZEF_Env_getNonEmpty("WAYLAND_DISPLAY")) return {};
  return "there is no display to show it on (DISPLAY is not set)";
}
