// tarnlo-demo-gui --screenshot FILE [--expect TEXT] [--back FILE] [tarnlo's
// arguments]: tarnlo as it is, driven as a person would for an unattended
// demo. Once the window is up it presses Update (the package chosen with
// --package), presses OK on the box that ends the update, saves the finished
// window as FILE (and prints its title, which the window manager draws) and
// closes it. With --back it first waits for the device to be connected again
// (a simulated device's replug-after) and saves that window too. The exit
// code is 0 only when the box began with TEXT ("Update Successfully!" unless
// told) and the files were saved.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/window_layer.h"
#include "gui/program.h"

namespace {

constexpr int kPollMs = 50;
constexpr int kSettleMs = 500;

constexpr int kBackWaitMs = 20000;

struct Run {
  std::string screenshot;
  std::string back;  // empty: no wait for the device to come back
  QString expected = QStringLiteral("Update Successfully!");
  QString outcome;
  bool saved = false;
};

bool save(QWidget* window, const std::string& file) {
  std::printf("tarnlo-demo-gui: the title reads \"%s\"\n",
              window->windowTitle().toUtf8().constData());
  return window->grab().save(QString::fromStdString(file), "PNG");
}

// Presses the box's only button once the update has ended.
void answerBoxes(Run& run) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (box == nullptr || !box->isVisible() || box->buttons().isEmpty()) continue;
    run.outcome = box->text();
    std::printf("tarnlo-demo-gui: the window says \"%s\"\n", box->text().toUtf8().constData());
    box->buttons().front()->click();
  }
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  std::vector<char*> args = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      run.screenshot = argv[++i];
    } else if (std::strcmp(argv[i], "--expect") == 0 && i + 1 < argc) {
      run.expected = QString::fromLocal8Bit(argv[++i]);
    } else if (std::strcmp(argv[i], "--back") == 0 && i + 1 < argc) {
      run.back = argv[++i];
    } else {
      args.push_back(argv[i]);
    }
  }
  if (run.screenshot.empty()) {
    std::fprintf(stderr,
                 "usage: tarnlo-demo-gui --screenshot FILE [--expect TEXT] [--back FILE] "
                 "[tarnlo's arguments]\n");
    return 2;
  }
  args.push_back(nullptr);
  const int code = ZEF_Tarnlo_main(
      static_cast<int>(args.size()) - 1, args.data(), [&run](ZEF_App&, ZEF_QtShell& shell) {
        auto* update = qobject_cast<QPushButton*>(shell.view()->control(ZEF_ID_UPDATE));
        if (update == nullptr || !update->isEnabled()) {
          std::fprintf(stderr,
                       "tarnlo-demo-gui: Update cannot be pressed (no device or package)\n");
          QTimer::singleShot(0, shell.view(), [&shell] { shell.view()->close(); });
          return;
        }
        update->click();
        auto* poll = new QTimer(shell.view());
        QObject::connect(poll, &QTimer::timeout, [&run, &shell, poll] {
          answerBoxes(run);
          const QString caption =
              shell.layer() ? QString::fromStdU16String(shell.layer()->text(ZEF_ID_PROGRESS_TEXT))
                            : QString();
          const bool over = caption == QStringLiteral("Update Successfully!") ||
                            caption == QStringLiteral("Update Failed!");
          if (!over || run.outcome.isEmpty()) return;
          // The box is answered; the job's last steps (the buttons, the refresh) follow it.
          poll->stop();
          QTimer::singleShot(kSettleMs, shell.view(), [&run, &shell] {
            run.saved = save(shell.view(), run.screenshot);
            if (run.back.empty()) {
              shell.view()->close();
              return;
            }
            // The device comes back on its own: the title says it is connected.
            auto* wait = new QTimer(shell.view());
            QObject::connect(wait, &QTimer::timeout, [&run, &shell, wait, waited = 0]() mutable {
              waited += kPollMs;
              const bool back =
                  shell.view()->windowTitle().contains(QStringLiteral("GPS Connected"));
              if (!back && waited < kBackWaitMs) return;
              wait->stop();
              if (back) {
                run.saved = run.saved && save(shell.view(), run.back);
              } else {
                std::fprintf(stderr, "tarnlo-demo-gui: the device did not come back\n");
                run.saved = false;
              }
              shell.view()->close();
            });
            wait->start(kPollMs);
          });
        });
        poll->start(kPollMs);
      });
  if (!run.saved) {
    std::fprintf(stderr, "tarnlo-demo-gui: no screenshot was saved\n");
    return code == 0 ? 1 : code;
  }
  std::printf("tarnlo-demo-gui: screenshot of the finished window: %s\n", run.screenshot.c_str());
  if (!run.back.empty())
    std::printf("tarnlo-demo-gui: screenshot of the window with the device back: %s\n",
                run.back.c_str());
  return run.outcome.startsWith(run.expected) ? code : 1;
}
