/*
 * Stands in for a real window by keeping the state of its controls in members and logging what it
 * is told as ZEF_FakeCall entries. Setters, timers, boxes and dialogs append to one log under one
 * mutex, so the log's order is the order in which threads got the lock; getters leave no entry.
 * Test handlers and timer ticks are copied out under the lock and run after it is released, on the
 * calling thread, so they may call back into this object.
 */
#include "app/fake_window_layer.h"

#include <utility>

// Takes no lock itself. Each caller already holds mutex_, which is not recursive, so locking again
// here would deadlock.
void ZEF_FakeWindowLayer::record(ZEF_FakeCall call) { calls_.push_back(std::move(call)); }

void ZEF_FakeWindowLayer::setTitle(std::u16string_view text) {
  std::lock_guard lock(mutex_);
  title_ = text;
  record({ZEF_FakeCall::Kind::title, 0, std::u16string(text), {}, 0});
}

void ZEF_FakeWindowLayer::setText(int id, std::u16string_view text) {
  std::lock_guard lock(mutex_);
  texts_[id] = text;
  record({ZEF_FakeCall::Kind::text, id, std::u16string(text), {}, 0});
}

std::u16string ZEF_FakeWindowLayer::text(int id) {
  std::lock_guard lock(mutex_);
  const auto it = texts_.find(id);
  // find instead of operator[], so that reading a control nobody set gives an empty text without
  // adding an entry for it.
  return it == texts_.end() ? std::u16string() : it->second;
}

void ZEF_FakeWindowLayer::setEnabled(int id, bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_[id] = enabled;
  record({ZEF_FakeCall::Kind::enabled, id, {}, {}, enabled ? 1u : 0u});
}

bool ZEF_FakeWindowLayer::isEnabled(int id) {
  std::lock_guard lock(mutex_);
  const auto it = enabled_.find(id);
  // A control that was never set counts as enabled; only an explicit setEnabled(id, false) makes
  // this false.
  return it == enabled_.end() || it->second;
}

void ZEF_FakeWindowLayer::setChecked(int id, bool checked) {
  std::lock_guard lock(mutex_);
  checked_[id] = checked;
  record({ZEF_FakeCall::Kind::checked, id, {}, {}, checked ? 1u : 0u});
}

bool ZEF_FakeWindowLayer::isChecked(int id) {
  std::lock_guard lock(mutex_);
  const auto it = checked_.find(id);
  // The default is the opposite of isEnabled's: a box nobody touched is unchecked.
  return it != checked_.end() && it->second;
}

void ZEF_FakeWindowLayer::setProgressRange(std::uint32_t maximum) {
  std::lock_guard lock(mutex_);
  progressMaximum_ = maximum;
  record({ZEF_FakeCall::Kind::progressRange, ZEF_ID_PROGRESS_BAR, {}, {}, maximum});
}

void ZEF_FakeWindowLayer::setProgressPosition(std::uint32_t position) {
  std::lock_guard lock(mutex_);
  // Stored as given, without a clamp to progressMaximum_, so a test sees a position beyond the
  // range as it was sent.
  progressPosition_ = position;
  record({ZEF_FakeCall::Kind::progressPosition, ZEF_ID_PROGRESS_BAR, {}, {}, position});
}

int ZEF_FakeWindowLayer::messageBox(ZEF_BoxOwner owner, std::u16string_view text,
                                    std::u16string_view caption, int kind) {
  std::lock_guard lock(mutex_);
  // A box has no control id, so its kind goes into the id field, and value tells the owner: 1 for
  // the main window, 0 otherwise.
  record({ZEF_FakeCall::Kind::messageBox, kind, std::u16string(text), std::u16string(caption),
          owner == ZEF_BoxOwner::mainWindow ? 1u : 0u});
  // Each queued answer serves one box, oldest first, and is not checked against the box's kind.
  // With two answers queued and three boxes shown, the third gets ZEF_BUTTON_OK.
  if (buttons_.empty()) return ZEF_BUTTON_OK;
  const int button = buttons_.front();
  buttons_.pop_front();
  return button;
}

void ZEF_FakeWindowLayer::startTimer(int id, std::uint32_t periodMs, std::function<void()> onTick) {
  std::lock_guard lock(mutex_);
  // Starting an id that is already running replaces its callback. No clock runs: the period is
  // only recorded, and the callback waits for fireTimer.
  timers_[id] = std::move(onTick);
  record({ZEF_FakeCall::Kind::timerStart, id, {}, {}, periodMs});
}

void ZEF_FakeWindowLayer::stopTimer(int id) {
  std::lock_guard lock(mutex_);
  // Erasing an id that is not running does nothing, but the stop is recorded all the same.
  timers_.erase(id);
  record({ZEF_FakeCall::Kind::timerStop, id, {}, {}, 0});
}

int ZEF_FakeWindowLayer::runProvinceDialog(ZEF_ProvinceChoice& choice) {
  std::function<int(ZEF_ProvinceChoice&)> handler;
  {
    std::lock_guard lock(mutex_);
    // The limit is logged as the caller passed it, before the handler can change the choice.
    record({ZEF_FakeCall::Kind::provinceDialog, 0, {}, {}, choice.limit});
    // Copied here and called after the block: a handler that used this object, say through
    // setText, would otherwise lock mutex_ twice on one thread.
    handler = onProvince;
  }
  return handler ? handler(choice) : kZEF_DialogClosed;
}

int ZEF_FakeWindowLayer::runDataDialog(ZEF_DataChoice& choice) {
  std::function<int(ZEF_DataChoice&)> handler;
  {
    std::lock_guard lock(mutex_);
    record({ZEF_FakeCall::Kind::dataDialog, 0, {}, {}, choice.limit});
    handler = onData;
  }
  return handler ? handler(choice) : kZEF_DialogClosed;
}

int ZEF_FakeWindowLayer::runRestoreDialog(ZEF_RestoreChoice& choice) {
  std::function<int(ZEF_RestoreChoice&)> handler;
  {
    std::lock_guard lock(mutex_);
    // The note goes into text and the row count into value, both taken before the handler may edit
    // the choice.
    record({ZEF_FakeCall::Kind::restoreDialog,
            0,
            choice.note,
            {},
            static_cast<std::uint32_t>(choice.rows.size())});
    handler = onRestore;
  }
  return handler ? handler(choice) : kZEF_DialogClosed;
}

int ZEF_FakeWindowLayer::runSettingsDialog(ZEF_SettingsChoice& choice) {
  std::function<int(ZEF_SettingsChoice&)> handler;
  {
    std::lock_guard lock(mutex_);
    record({ZEF_FakeCall::Kind::settingsDialog,
            0,
            {},
            {},
            static_cast<std::uint32_t>(choice.version)});
    handler = onSettings;
  }
  return handler ? handler(choice) : kZEF_DialogClosed;
}

void ZEF_FakeWindowLayer::refreshStatus() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    record({ZEF_FakeCall::Kind::refresh, 0, {}, {}, 0});
    handler = onRefresh;
  }
  if (handler) handler();
}

// Shares onRefresh with refreshStatus, so only the recorded kind tells the two apart. The handler
// has finished by the time this returns.
void ZEF_FakeWindowLayer::postRefresh() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    record({ZEF_FakeCall::Kind::postRefresh, ZEF_MSG_REFRESH, {}, {}, 0});
    handler = onRefresh;
  }
  if (handler) handler();
}

void ZEF_FakeWindowLayer::sendRecheck() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    record({ZEF_FakeCall::Kind::recheck, ZEF_MSG_RECHECK, {}, {}, 0});
    handler = onRecheck;
  }
  if (handler) handler();
}

void ZEF_FakeWindowLayer::queueButton(int button) {
  std::lock_guard lock(mutex_);
  buttons_.push_back(button);
}

bool ZEF_FakeWindowLayer::fireTimer(int id) {
  std::function<void()> tick;
  std::function<void(int)> after;
  {
    std::lock_guard lock(mutex_);
    const auto it = timers_.find(id);
    // A timer that is not running skips onTimerTick as well.
    if (it == timers_.end()) return false;
    // A copy, because the tick may stop or restart its own timer, which destroys or replaces the
    // stored function while it would still be running.
    tick = it->second;
    after = onTimerTick;
  }
  if (tick) tick();
  // Runs even when the tick has just stopped the timer, since both functions were taken
  // beforehand.
  if (after) after(id);
  return true;
}

bool ZEF_FakeWindowLayer::timerRunning(int id) {
  std::lock_guard lock(mutex_);
  return timers_.count(id) != 0;
}

std::u16string ZEF_FakeWindowLayer::title() {
  std::lock_guard lock(mutex_);
  return title_;
}

std::uint32_t ZEF_FakeWindowLayer::progressMaximum() {
  std::lock_guard lock(mutex_);
  return progressMaximum_;
}

std::uint32_t ZEF_FakeWindowLayer::progressPosition() {
  std::lock_guard lock(mutex_);
  return progressPosition_;
}

std::vector<ZEF_FakeCall> ZEF_FakeWindowLayer::calls() {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can walk it while other threads go on recording.
  return calls_;
}

std::vector<ZEF_FakeCall> ZEF_FakeWindowLayer::calls(ZEF_FakeCall::Kind kind) {
  std::lock_guard lock(mutex_);
  std::vector<ZEF_FakeCall> out;
  for (const auto& c : calls_)
    if (c.kind == kind) out.push_back(c);
  return out;
}

void ZEF_FakeWindowLayer::clearCalls() {
  std::lock_guard lock(mutex_);
  // Empties the log only; control states, queued buttons and running timers stay.
  calls_.clear();
}
