#include "win32/window_layer.h"

#include <commctrl.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "win32/dialogs.h"
#include "win32/message_box.h"
#include "win32/window_helpers.h"

namespace {

constexpr std::uint32_t kBarLimit = static_cast<std::uint32_t>(std::numeric_limits<int>::max());

}  // namespace

// One call carried to the window thread and waited for.
struct ZEF_Win32WindowLayer::Call {
  const std::function<void()>* fn = nullptr;
  bool running = false;
  bool done = false;
  bool abandoned = false;
};

ZEF_Win32WindowLayer::ZEF_Win32WindowLayer() : windowThread_(GetCurrentThreadId()) {}

ZEF_Win32WindowLayer::~ZEF_Win32WindowLayer() { shutDown(); }

void ZEF_Win32WindowLayer::attach(HWND window) { window_ = window; }

void ZEF_Win32WindowLayer::setHandlers(std::function<void()> refresh,
                                       std::function<void()> recheck) {
  refresh_ = std::move(refresh);
  recheck_ = std::move(recheck);
}

void ZEF_Win32WindowLayer::shutDown() {
  {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    // What no one waits for is dropped; a waiting caller is let go below.
    queue_.clear();
  }
  answered_.notify_all();
  modals_.end();
  if (onWindowThread()) {
    for (const auto& [id, tick] : timers_) {
      if (window_ != nullptr) KillTimer(window_, id);
    }
    timers_.clear();
  }
}

bool ZEF_Win32WindowLayer::isShutDown() const {
  std::lock_guard lock(mutex_);
  return shutDown_;
}

bool ZEF_Win32WindowLayer::onWindowThread() const { return GetCurrentThreadId() == windowThread_; }

bool ZEF_Win32WindowLayer::enqueue(std::function<void()> fn) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (shutDown_) return false;
    queue_.push_back(std::move(fn));
    // One wake at a time: a flood of calls (a write's progress) never fills
    // the thread's message queue.
    if (!wakePosted_) wakePosted_ = wake = true;
  }
  if (wake && (window_ == nullptr || !PostMessageW(window_, kZEF_MsgRunCalls, 0, 0))) {
    std::lock_guard lock(mutex_);
    wakePosted_ = false;
  }
  return true;
}

void ZEF_Win32WindowLayer::runCalls() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        wakePosted_ = false;
        return;
      }
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
}

bool ZEF_Win32WindowLayer::ask(const std::function<void()>& fn) {
  if (onWindowThread()) {
    fn();
    return true;
  }
  auto call = std::make_shared<Call>();
  call->fn = &fn;
  const bool queued = enqueue([this, call] {
    {
      std::lock_guard lock(mutex_);
      if (call->abandoned) return;
      call->running = true;
    }
    (*call->fn)();
    {
      std::lock_guard lock(mutex_);
      call->done = true;
    }
    answered_.notify_all();
  });
  if (!queued) return false;
  std::unique_lock lock(mutex_);
  // A call the window thread has begun is waited for even after the
  // shut-down: it works on the caller's data.
  answered_.wait(lock, [&] { return call->done || (shutDown_ && !call->running); });
  if (call->done) return true;
  call->abandoned = true;
  return false;
}

void ZEF_Win32WindowLayer::tell(std::function<void()> fn) {
  if (onWindowThread()) {
    if (!isShutDown()) fn();
    return;
  }
  (void)enqueue(std::move(fn));
}

HWND ZEF_Win32WindowLayer::control(int id) const {
  return window_ != nullptr ? GetDlgItem(window_, id) : nullptr;
}

void ZEF_Win32WindowLayer::setTitle(std::u16string_view text) {
  tell([this, title = ZEF_Win32_wide(text)] {
    if (window_ != nullptr) SetWindowTextW(window_, title.c_str());
  });
}

void ZEF_Win32WindowLayer::setText(int id, std::u16string_view text) {
  tell([this, id, value = ZEF_Win32_wide(text)] {
    HWND c = control(id);
    if (c == nullptr) return;
    SetWindowTextW(c, value.c_str());
    if (id == ZEF_ID_PROGRESS_TEXT) {
      // A frame's caption is drawn over what is behind it: the old, longer
      // caption must go with the background.
      RECT r;
      GetWindowRect(c, &r);
      MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
      RedrawWindow(window_, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
  });
}

std::u16string ZEF_Win32WindowLayer::text(int id) {
  std::u16string value;
  (void)ask([&] {
    if (HWND c = control(id)) value = ZEF_Win32_u16(ZEF_Win32_text(c));
  });
  return value;
}

void ZEF_Win32WindowLayer::setEnabled(int id, bool enabled) {
  tell([this, id, enabled] {
    if (HWND c = control(id)) EnableWindow(c, enabled ? TRUE : FALSE);
  });
}

bool ZEF_Win32WindowLayer::isEnabled(int id) {
  bool enabled = false;
  (void)ask([&] {
    if (HWND c = control(id)) enabled = IsWindowEnabled(c) != FALSE;
  });
  return enabled;
}

void ZEF_Win32WindowLayer::setChecked(int id, bool checked) {
  tell([this, id, checked] {
    if (HWND c = control(id)) {
      SendMessageW(c, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  });
}

bool ZEF_Win32WindowLayer::isChecked(int id) {
  bool checked = false;
  (void)ask([&] {
    if (HWND c = control(id)) checked = SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
  });
  return checked;
}

void ZEF_Win32WindowLayer::setProgressRange(std::uint32_t maximum) {
  tell([this, maximum] {
    HWND bar = control(ZEF_ID_PROGRESS_BAR);
    if (bar == nullptr) return;
    // The bar counts in int: a larger range moves in proportion.
    barDivisor_ = maximum / kBarLimit + 1;
    barMaximum_ = maximum / barDivisor_;
    SendMessageW(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(barMaximum_));
    SendMessageW(bar, PBM_SETPOS, 0, 0);
  });
}

void ZEF_Win32WindowLayer::setProgressPosition(std::uint32_t position) {
  tell([this, position] {
    HWND bar = control(ZEF_ID_PROGRESS_BAR);
    if (bar == nullptr) return;
    // Positions past the maximum (a write's count may run ahead) stay at the end.
    const std::uint32_t shown = std::min(position / barDivisor_, barMaximum_);
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(shown), 0);
  });
}

int ZEF_Win32WindowLayer::messageBox(ZEF_BoxOwner owner, std::u16string_view text,
                                     std::u16string_view caption, int kind) {
  if (isShutDown()) return 0;
  return ZEF_Window_messageBox(owner == ZEF_BoxOwner::mainWindow ? window_ : nullptr, text, caption,
                               kind, &modals_);
}

void ZEF_Win32WindowLayer::startTimer(int id, std::uint32_t periodMs,
                                      std::function<void()> onTick) {
  tell([this, id, periodMs, onTick = std::move(onTick)] {
    if (window_ == nullptr) return;
    const auto key = static_cast<UINT_PTR>(id);
    timers_[key] = onTick;
    // The same id again replaces the running timer.
    SetTimer(window_, key, std::max<std::uint32_t>(periodMs, USER_TIMER_MINIMUM), nullptr);
  });
}

void ZEF_Win32WindowLayer::stopTimer(int id) {
  tell([this, id] {
    const auto key = static_cast<UINT_PTR>(id);
    if (timers_.erase(key) != 0 && window_ != nullptr) KillTimer(window_, key);
  });
}

void ZEF_Win32WindowLayer::onTimer(UINT_PTR id) {
  const auto it = timers_.find(id);
  if (it == timers_.end() || isShutDown()) return;
  // A copy: the tick may stop its own timer.
  const std::function<void()> tick = it->second;
  if (tick) tick();
}

int ZEF_Win32WindowLayer::runProvinceDialog(ZEF_ProvinceChoice& choice) {
  if (isShutDown()) return kZEF_DialogClosed;
  return ZEF_Win32Dialogs_runProvince(window_, choice, &modals_);
}

int ZEF_Win32WindowLayer::runDataDialog(ZEF_DataChoice& choice) {
  if (isShutDown()) return kZEF_DialogClosed;
  return ZEF_Win32Dialogs_runData(window_, choice, &modals_);
}

int ZEF_Win32WindowLayer::runSettingsDialog(ZEF_SettingsChoice& choice) {
  if (isShutDown()) return kZEF_DialogClosed;
  return ZEF_Win32Dialogs_runSettings(window_, choice, &modals_);
}

void ZEF_Win32WindowLayer::refreshStatus() {
  (void)ask([this] {
    if (refresh_) refresh_();
  });
}

void ZEF_Win32WindowLayer::postRefresh() {
  // Posted, also from the window thread: it runs after what is queued already.
  if (isShutDown() || window_ == nullptr) return;
  PostMessageW(window_, ZEF_MSG_REFRESH, 0, 0);
}

void ZEF_Win32WindowLayer::onRefreshMessage() {
  if (!isShutDown() && refresh_) refresh_();
}

void ZEF_Win32WindowLayer::sendRecheck() {
  (void)ask([this] { onRecheckMessage(); });
}

void ZEF_Win32WindowLayer::onRecheckMessage() {
  if (!isShutDown() && recheck_) recheck_();
}

void ZEF_Win32WindowLayer::runOnWindowThread(const std::function<void()>& steps) {
  (void)ask(steps);
}
