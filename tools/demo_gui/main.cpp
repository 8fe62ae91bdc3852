// tarnlo-demo-gui --screenshot FILE [tarnlo's arguments]: tarnlo as it is,
// driven as a person would for an unattended demo. Once the window is up it
// presses Update (the package chosen with --package), presses OK on the box
// that ends the update, saves the finished window as FILE and closes it.
// The exit code is 0 only when the update succeeded and the file was saved.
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

struct Run {
  std::string screenshot;
  QString outcome;
  bool saved = false;
};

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
    } else {
      args.push_back(argv[i]);
    }
  }
  if (run.screenshot.empty()) {
    std::fprintf(stderr, "usage: tarnlo-demo-gui --screenshot FILE [tarnlo's arguments]\n");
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
            run.saved = shell.view()->grab().save(QString::fromStdString(run.screenshot), "PNG");
            shell.view()->close();
          });
        });
        poll->start(kPollMs);
      });
  if (!run.saved) {
    std::fprintf(stderr, "tarnlo-demo-gui: no screenshot was saved\n");
    return code == 0 ? 1 : code;
  }
  std::printf("tarnlo-demo-gui: screenshot of the finished window: %s\n", run.screenshot.c_str());
  return run.outcome == QStringLiteral("Update Successfully!") ? code : 1;
}
