// tarnlo: the desktop program. The command line is read before Qt starts,
// so that --help and --version work without a display.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "app/dashcam.h"
#include "gui/qt_shell.h"

namespace {

constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  const std::string program = std::filesystem::path(argc > 0 ? argv[0] : "tarnlo").filename();
  const ZEF_AppArgs args = ZEF_App_parseArgs(std::vector<std::string>(argv + 1, argv + argc));
  if (!args.error.empty()) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", program.c_str(), args.error.c_str(),
                 program.c_str());
    return kExitUsage;
  }
  if (args.help) {
    std::fputs(ZEF_App_usage(program).c_str(), stdout);
    return 0;
  }
  if (args.version) {
    std::fputs(ZEF_App_versionText(program).c_str(), stdout);
    return 0;
  }

  ZEF_AppConfig config;
  config.closeDashcamTools = &ZEF_Dashcam_closeTools;
  if (args.device) {
    const std::string why = ZEF_App_deviceBackends(*args.device, config);
    if (!why.empty()) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), why.c_str());
      return kExitUsage;
    }
  } else {
    ZEF_App_realDevices(config);
  }

  QApplication application(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tarnlo/tarnlo.png")));
  config.executable = QCoreApplication::applicationFilePath().toStdString();
  ZEF_QtShell shell;
  return ZEF_App_main(shell, std::move(config));
}
