#include "app/app_state.h"

#include "app/province_map.h"
#include "tarnlo_settings.h"
#include "zef_common/path_text.h"
#include "zef_common/str.h"

ZEF_AppState::~ZEF_AppState() {
  cancelRecheckTimer();
  std::lock_guard lock(recheck_->lock);
  recheck_->window = nullptr;
}

void ZEF_AppState::attachWindow(ZEF_WindowLayer* window) {
  mainWindow = window;
  display.window = window;
  display.stop = closing.token();
  // Verified writes when the environment asks for them (TARNLO_VERIFY=1);
  // each Update takes the window's choice.
  verify = ZEF_UpdateJob_verifyWanted();
  std::lock_guard lock(recheck_->lock);
  recheck_->window = window;
}

std::filesystem::path ZEF_AppState::unpackedToolFolder() const {
  std::lock_guard lock(toolFolderLock_);
  return unpackedToolFolder_;
}

void ZEF_AppState::setUnpackedToolFolder(std::filesystem::path folder) {
  std::lock_guard lock(toolFolderLock_);
  unpackedToolFolder_ = std::move(folder);
}

ZEF_TimerPtr ZEF_AppState::recheckTimer() const {
  std::lock_guard lock(recheck_->lock);
  return recheck_->timer;
}

bool ZEF_AppState::startRecheckTimer(ZEF_TimerService* timers, std::uint32_t delayMs) {
  cancelRecheckTimer();
  std::weak_ptr<RecheckSlot> slot = recheck_;
  ZEF_TimerCallback fire = [slot](ZEF_Timer& timer) {
    const std::shared_ptr<RecheckSlot> alive = slot.lock();
    if (!alive) return;
    std::lock_guard lock(alive->lock);
    if (alive->window) alive->window->postRefresh();
    // Forgotten only while it is still the pending one: a later report may
    // have replaced it while this callback was on its way.
    if (alive->timer.get() == &timer) alive->timer.reset();
  };
  // Held while starting, so that even a timer due at once finds itself stored.
  std::lock_guard lock(recheck_->lock);
  ZEF_TimerPtr timer = timers ? timers->start(true, delayMs, std::move(fire))
                              : ZEF_Timer_start(true, delayMs, std::move(fire));
  recheck_->timer = timer;
  return timer != nullptr;
}

void ZEF_AppState::cancelRecheckTimer() {
  ZEF_TimerPtr pending;
  {
    std::lock_guard lock(recheck_->lock);
    pending = std::move(recheck_->timer);
  }
  ZEF_Timer_cancel(pending);
}

std::u16string ZEF_App_titlePrefix(const std::filesystem::path& executable) {
  // The name cut at its last ".", when it has one.
  std::string name = ZEF_Path_toUtf8(executable.filename());
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) {
    name.resize(dot);
  }
  std::u16string prefix = ZEF_Str_toWide(name + "(V" + std::string(zef_settings::kVersion) + ")");
  if (prefix.size() > kZEF_TitlePrefixCapacity) prefix.resize(kZEF_TitlePrefixCapacity);
  return prefix;
}
