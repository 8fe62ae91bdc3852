#include "app/app_state.h"

#include "app/province_map.h"
#include "tarnlo_settings.h"
#include "zef_common/str.h"

ZEF_AppState::~ZEF_AppState() { cancelRecheckTimer(); }

void ZEF_AppState::attachWindow(ZEF_WindowLayer* window) {
  mainWindow = window;
  display.window = window;
  job.window = window;
  job.display = &display;
  job.online = &online;
  job.updating = &updating;
  job.titlePrefix = titlePrefix;
}

ZEF_TimerPtr ZEF_AppState::recheckTimer() const {
  std::lock_guard lock(recheckLock_);
  return recheckTimer_;
}

void ZEF_AppState::setRecheckTimer(ZEF_TimerPtr timer) {
  std::lock_guard lock(recheckLock_);
  recheckTimer_ = std::move(timer);
}

void ZEF_AppState::cancelRecheckTimer() {
  ZEF_TimerPtr pending;
  {
    std::lock_guard lock(recheckLock_);
    pending = std::move(recheckTimer_);
  }
  ZEF_Timer_cancel(pending);
}

void ZEF_AppState::forgetRecheckTimer(const ZEF_Timer* timer) {
  std::lock_guard lock(recheckLock_);
  if (recheckTimer_.get() == timer) recheckTimer_.reset();
}

std::u16string ZEF_App_titlePrefix(const std::filesystem::path& executable) {
  // The name cut at its last ".", when it has one.
  std::string name = executable.filename().string();
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) {
    name.resize(dot);
  }
  std::u16string prefix = ZEF_Str_toWide(name + "(V" + std::string(zef_settings::kVersion) + ")");
  if (prefix.size() > kZEF_TitlePrefixCapacity) prefix.resize(kZEF_TitlePrefixCapacity);
  return prefix;
}
