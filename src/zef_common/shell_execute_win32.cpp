#include <windows.h>

#include <shellapi.h>

#include "zef_common/shell_execute_system.h"
#include "zef_common/wide_text.h"

// The elevated start: Windows asks the user to allow it. Every system Tarnlo runs on has the
// "runas" verb, so the older plain start is never needed.
ZEF_ShellStart ZEF_ShellExecute_start(const std::filesystem::path& absolute, std::string* detail) {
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
  if (started) return ZEF_ShellStart::started;
  if (failure == ERROR_CANCELLED) return ZEF_ShellStart::refused;
  if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) {
    return ZEF_ShellStart::missing;
  }
  *detail = ZEF_Wide_errorText(failure);
  return ZEF_ShellStart::failed;
}
