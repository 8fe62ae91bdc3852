#include "win32/program.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "hosts/desktop.h"
#include "zef_common/path_text.h"
#include "zef_common/wide_text.h"

namespace {

constexpr int kExitUsage = 2;

// A window program has no console of its own: its --help and its refusals
// go to the console it was started from, when there is one.
void toConsole(std::FILE* stream, const std::string& text) {
  const DWORD which = stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
      std::FILE* reopened = nullptr;
      (void)_wfreopen_s(&reopened, L"CONOUT$", L"w", stream);
    }
  }
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

std::string programName(const std::vector<std::string>& args) {
  std::filesystem::path started = ZEF_Path_fromUtf8(args.empty() ? "tarnlo" : args.front());
  std::filesystem::path name = started.filename();
  if (name.extension() == ".exe") name.replace_extension();
  return ZEF_Path_toUtf8(name);
}

std::filesystem::path executable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (got == 0) return {};
    if (got < path.size()) {
      path.resize(got);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

int ZEF_Win32Tarnlo_main(const std::vector<std::string>& args, const ZEF_Win32Started& started) {
  const std::string program = programName(args);
  const ZEF_AppArgs parsed = ZEF_App_parseArgs(
      std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
  if (!parsed.error.empty()) {
    toConsole(stderr, program + ": " + parsed.error + " (see " + program + " --help)\n");
    return kExitUsage;
  }
  if (parsed.help) {
    toConsole(stdout, ZEF_App_usage(program));
    return 0;
  }
  if (parsed.version) {
    toConsole(stdout, ZEF_App_versionText(program));
    return 0;
  }

  ZEF_AppConfig config;
  if (const std::string why = ZEF_Host_wireDesktop(parsed.device, config); !why.empty()) {
    toConsole(stderr, program + ": " + why + "\n");
    return kExitUsage;
  }
  config.executable = executable();
  ZEF_Win32Shell shell;
  return ZEF_App_main(shell, std::move(config), [&](ZEF_App& app) {
    if (parsed.package) {
      // The path as the user gave it, made whole against the folder the program started in.
      const std::filesystem::path file = std::filesystem::absolute(*parsed.package);
      app.mainWindow().onStartPackage(file.u16string());
    }
    if (started) started(app, shell);
  });
}
