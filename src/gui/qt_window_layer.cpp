/*
 * Moves work between threads with queued invocations on this object, which lives on the GUI
 * thread. Getters, boxes and dialogs go through ask(), which shares a Call record with the posted
 * lambda and sleeps on answered_; setters and timers go through tell(), which posts and leaves.
 * mutex_ guards shutDown_ and the Call flags, while timers_ and barDivisor_ are used on the GUI
 * thread without it. A getter presets its result, so a refused ask() leaves that preset as the
 * answer.
 */
#include "gui/qt_window_layer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <limits>

#include "gui/dialog_views.h"
#include "gui/main_window_view.h"
#include "gui/qt_message_box.h"

namespace {

// Copies the characters, which a queued setter needs: the caller's view may be gone by the time
// the lambda runs.
QString toQt(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string fromQt(const QString& text) { return text.toStdU16String(); }

constexpr std::uint32_t kBarLimit = static_cast<std::uint32_t>(std::numeric_limits<int>::max());

}  // namespace

// One call carried to the GUI thread and waited for.
struct ZEF_QtWindowLayer::Call {
  std::function<void()> fn;
  // Set under mutex_ just before fn starts. From then on the caller may not leave, since fn can
  // write through references to the caller's locals.
  bool running = false;
  bool done = false;
  bool abandoned = false;
};

ZEF_QtWindowLayer::ZEF_QtWindowLayer(ZEF_QtMainWindowView* view) : view_(view) {}

ZEF_QtWindowLayer::~ZEF_QtWindowLayer() { shutDown(); }

// Takes no lock: the handlers are read on the GUI thread, so they have to be set there too, or
// before other threads use the layer.
void ZEF_QtWindowLayer::setHandlers(std::function<void()> refresh, std::function<void()> recheck) {
  refresh_ = std::move(refresh);
  recheck_ = std::move(recheck);
}

void ZEF_QtWindowLayer::shutDown() {
  {
    // The flag changes under the mutex so that a thread in ask() cannot test it, miss the notify
    // and then sleep on.
    std::lock_guard lock(mutex_);
    shutDown_ = true;
  }
  answered_.notify_all();
  // Timers belong to the GUI thread and are deleted there. Called from another thread, this leaves
  // them to go with the layer, their parent.
  if (onGuiThread()) {
    for (auto& [id, timer] : timers_) delete timer;
    timers_.clear();
  }
}

bool ZEF_QtWindowLayer::onGuiThread() const { return QThread::currentThread() == thread(); }

bool ZEF_QtWindowLayer::ask(const std::function<void()>& fn) {
  if (onGuiThread()) {
    fn();
    return true;
  }
  auto call = std::make_shared<Call>();
  call->fn = fn;
  {
    std::lock_guard lock(mutex_);
    if (shutDown_) return false;
  }
  QMetaObject::invokeMethod(
      this,
      [this, call] {
        {
          std::lock_guard lock(mutex_);
          if (call->abandoned) return;
          call->running = true;
        }
        // Runs without the mutex: a box or dialog spins its own event loop here, and other queued
        // calls need the lock meanwhile.
        call->fn();
        {
          std::lock_guard lock(mutex_);
          call->done = true;
        }
        answered_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  // A call the GUI thread has begun is waited for even after the shut-down:
  // it works on the caller's data.
  answered_.wait(lock, [&] { return call->done || (shutDown_ && !call->running); });
  // done is looked at first, because a call may finish just as the layer shuts down. Otherwise the
  // lock is still held, so the lambda cannot start before abandoned is set.
  if (call->done) return true;
  call->abandoned = true;
  return false;
}

void ZEF_QtWindowLayer::tell(std::function<void()> fn) {
  if (onGuiThread()) {
    fn();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (shutDown_) return;
  }
  QMetaObject::invokeMethod(
      this,
      [this, fn = std::move(fn)] {
        {
          std::lock_guard lock(mutex_);
          if (shutDown_) return;
        }
        fn();
      },
      Qt::QueuedConnection);
}

// Null once the view is gone, so setters still queued then do nothing and getters keep their
// preset.
QWidget* ZEF_QtWindowLayer::control(int id) const { return view_ ? view_->control(id) : nullptr; }

void ZEF_QtWindowLayer::setTitle(std::u16string_view text) {
  tell([this, title = toQt(text)] {
    if (view_) view_->setWindowTitle(title);
  });
}

void ZEF_QtWindowLayer::setText(int id, std::u16string_view text) {
  tell([this, id, value = toQt(text)] {
    QWidget* w = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      edit->setText(value);
      // Shows the start of a text too long for the field; setText leaves the cursor at the end.
      edit->setCursorPosition(0);
    } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
      frame->setTitle(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      button->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      label->setText(value);
    }
  });
}

std::u16string ZEF_QtWindowLayer::text(int id) {
  std::u16string value;
  (void)ask([&] {
    QWidget* w = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      value = fromQt(edit->text());
    } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
      value = fromQt(frame->title());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      value = fromQt(button->text());
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      value = fromQt(label->text());
    }
  });
  return value;
}

void ZEF_QtWindowLayer::setEnabled(int id, bool enabled) {
  tell([this, id, enabled] {
    if (QWidget* w = control(id)) w->setEnabled(enabled);
  });
}

bool ZEF_QtWindowLayer::isEnabled(int id) {
  bool enabled = false;
  (void)ask([&] {
    if (QWidget* w = control(id)) enabled = w->isEnabled();
  });
  return enabled;
}

void ZEF_QtWindowLayer::setChecked(int id, bool checked) {
  tell([this, id, checked] {
    if (auto* box = qobject_cast<QAbstractButton*>(control(id))) box->setChecked(checked);
  });
}

bool ZEF_QtWindowLayer::isChecked(int id) {
  bool checked = false;
  (void)ask([&] {
    if (auto* box = qobject_cast<QAbstractButton*>(control(id))) checked = box->isChecked();
  });
  return checked;
}

void ZEF_QtWindowLayer::setProgressRange(std::uint32_t maximum) {
  tell([this, maximum] {
    auto* bar = qobject_cast<QProgressBar*>(control(ZEF_ID_PROGRESS_BAR));
    if (bar == nullptr) return;
    // A bar counts in int: a larger range moves in proportion.
    barDivisor_ = maximum / kBarLimit + 1;
    // A maximum of 3,000,000,000 gives the divisor 3,000,000,000 / 2,147,483,647 + 1 = 2 and a bar
    // of 1,500,000,000 steps; a position of 1,500,000,000 then lands at 750,000,000, still
    // halfway. Small ranges have the divisor 1 and are kept as they are.
    bar->setRange(0, static_cast<int>(maximum / barDivisor_));
    bar->setValue(0);
  });
}

void ZEF_QtWindowLayer::setProgressPosition(std::uint32_t position) {
  tell([this, position] {
    auto* bar = qobject_cast<QProgressBar*>(control(ZEF_ID_PROGRESS_BAR));
    if (bar == nullptr) return;
    // Positions past the maximum (a write's count may run ahead) stay at the end.
    bar->setValue(std::min(static_cast<int>(position / barDivisor_), bar->maximum()));
  });
}

int ZEF_QtWindowLayer::messageBox(ZEF_BoxOwner owner, std::u16string_view text,
                                  std::u16string_view caption, int kind) {
  int pressed = 0;
  (void)ask([&] {
    // If the view is already gone the parent is null, and the box becomes application-modal.
    QWidget* parent = owner == ZEF_BoxOwner::mainWindow ? view_.data() : nullptr;
    pressed = ZEF_QtMessageBox_show(parent, toQt(text), toQt(caption), kind);
  });
  return pressed;
}

void ZEF_QtWindowLayer::startTimer(int id, std::uint32_t periodMs, std::function<void()> onTick) {
  tell([this, id, periodMs, onTick = std::move(onTick)] {
    QTimer*& timer = timers_[id];
    // For a new id the map has just made a null entry, and deleting null does nothing. For a known
    // id the old timer goes, so an id has one timer at most.
    delete timer;
    timer = new QTimer(this);
    timer->setInterval(static_cast<int>(std::min(periodMs, kBarLimit)));
    connect(timer, &QTimer::timeout, this, [onTick] {
      if (onTick) onTick();
    });
    timer->start();
  });
}

void ZEF_QtWindowLayer::stopTimer(int id) {
  tell([this, id] {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    delete it->second;
    timers_.erase(it);
  });
}

int ZEF_QtWindowLayer::runProvinceDialog(ZEF_ProvinceChoice& choice) {
  int result = kZEF_DialogClosed;
  (void)ask([&] { result = ZEF_QtDialogs_runProvince(view_.data(), choice); });
  return result;
}

int ZEF_QtWindowLayer::runDataDialog(ZEF_DataChoice& choice) {
  int result = kZEF_DialogClosed;
  (void)ask([&] { result = ZEF_QtDialogs_runData(view_.data(), choice); });
  return result;
}

int ZEF_QtWindowLayer::runSettingsDialog(ZEF_SettingsChoice& choice) {
  int result = kZEF_DialogClosed;
  (void)ask([&] { result = ZEF_QtDialogs_runSettings(view_.data(), choice); });
  return result;
}

int ZEF_QtWindowLayer::runRestoreDialog(ZEF_RestoreChoice& choice) {
  int result = kZEF_DialogClosed;
  (void)ask([&] { result = ZEF_QtDialogs_runRestore(view_.data(), choice); });
  return result;
}

void ZEF_QtWindowLayer::refreshStatus() {
  (void)ask([this] {
    if (refresh_) refresh_();
  });
}

void ZEF_QtWindowLayer::postRefresh() {
  {
    std::lock_guard lock(mutex_);
    if (shutDown_) return;
  }
  // Posted, also from the GUI thread: it runs after what is queued already.
  QMetaObject::invokeMethod(
      this,
      [this] {
        {
          std::lock_guard lock(mutex_);
          if (shutDown_) return;
        }
        if (refresh_) refresh_();
      },
      Qt::QueuedConnection);
}

void ZEF_QtWindowLayer::sendRecheck() {
  (void)ask([this] {
    if (recheck_) recheck_();
  });
}

// Layer calls made inside steps find themselves on the GUI thread and run at once, so the steps
// pass as one piece with no queued call between them, unless one opens a box or dialog.
void ZEF_QtWindowLayer::runOnWindowThread(const std::function<void()>& steps) { (void)ask(steps); }
