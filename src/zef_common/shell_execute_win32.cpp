#include <shellapi.h>
#include <windows.h>

#include <system_error>

#include "zef_common/log.h"
#include "zef_common/path_text.h"
#include "zef_common/shell_execute.h"
#include "zef_common/wide_text.h"

namespace {

void logAs(const char* text) {
  ZEF_Log_print("zef_platform", __LINE__, "ZEF_Window_shellExecuteExOpen", "%s", text);
}

}  // namespace

// The elevated start: Windows asks the user to allow it. Every system Tarnlo runs on has the
// "runas" verb, so the older plain start is never needed.
int ZEF_Window_shellExecuteExOpen(const std::filesystem::path& program) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(program, error);
  if (error || program.empty()) {
    logAs("所要执行的文件没有找到\n");
    return 0;
  }
  const std::filesystem::path folder = absolute.parent_path();
  // The shell may hand the start to COM objects, which want the thread initialised.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"runas";
  info.lpFile = absolute.c_str();
  info.lpDirectory = folder.c_str();
  info.nShow = SW_SHOWMINIMIZED;
  const BOOL started = ShellExecuteExW(&info);
  const DWORD failure = started ? 0 : GetLastError();
  if (info.hProcess != nullptr) CloseHandle(info.hProcess);
  if (SUCCEEDED(com)) CoUninitialize();
  if (started) return 1;
  if (failure == ERROR_CANCELLED) {
    logAs("提升权限被用户拒绝\n");
    return 0;
  }
  if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) {
    logAs("所要执行的文件没有找到\n");
    return 0;
  }
  ZEF_LOG("cannot start %s: %s", ZEF_Path_toUtf8(absolute).c_str(),
          ZEF_Wide_errorText(failure).c_str());
  return 0;
}
