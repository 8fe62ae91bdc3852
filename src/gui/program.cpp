/*
 * Takes a run from its arguments to its exit code. A parse error, help or version ends it at once;
 * otherwise the device backends are wired into the config, then the QApplication is made, and the
 * shell and the filled config go to ZEF_App_main, whose result is returned.
 */
#include "gui/program.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/desktop.h"

namespace {

// Also returned when the device backends cannot be wired, not just for bad arguments.
constexpr int kExitUsage = 2;

}  // namespace

int ZEF_Tarnlo_main(int argc, char** argv, const ZEF_TarnloStarted& started) {
  const std::string program =
      std::filesystem::path(argc > 0 ? argv[0] : "tarnlo").filename().string();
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
  if (const std::string why = ZEF_Host_wireDesktop(args.device, config); !why.empty()) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), why.c_str());
    return kExitUsage;
  }

  QApplication application(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tarnlo/tarnlo.png")));
  // Qt can tell this path once the QApplication exists, so it is filled in after the wiring.
  config.executable = QCoreApplication::applicationFilePath().toStdString();
  ZEF_QtShell shell;
  return ZEF_App_main(shell, std::move(config), [&](ZEF_App& app) {
    if (args.package) {
      app.mainWindow().onStartPackage(std::filesystem::absolute(*args.package).u16string());
    }
    if (started) started(app, shell);
  });
}
