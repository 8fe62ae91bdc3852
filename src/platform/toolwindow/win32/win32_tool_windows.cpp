#include "platform/toolwindow/win32/win32_tool_windows.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdint>
#include <string>

namespace {

// A tool that stops answering must not hold the caller forever.
constexpr UINT kSendTimeoutMs = 5000;
// Only this much of a title is read, so a match further along is not found.
constexpr int kTitleUnits = 255;

HWND handle(ZEF_ToolWindow window) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

ZEF_ToolWindow value(HWND window) {
  return static_cast<ZEF_ToolWindow>(reinterpret_cast<std::uintptr_t>(window));
}

// wchar_t has 16 bits on Windows, so each UTF-16 unit is copied as it is, surrogates included.
std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

struct Search {
  std::wstring part;
  std::vector<ZEF_ToolWindow> found;
};

// Called by EnumWindows once per top-level window, with the Search behind `user`. The comparison
// is case-sensitive, and an empty part matches every window.
BOOL CALLBACK visit(HWND window, LPARAM user) {
  auto* search = reinterpret_cast<Search*>(user);
  wchar_t title[kTitleUnits + 1] = {};
  const int length = GetWindowTextW(window, title, kTitleUnits + 1);
  if (length >= 0 &&
      std::wstring_view(title, static_cast<std::size_t>(length)).find(search->part) !=
          std::wstring_view::npos) {
    search->found.push_back(value(window));
  }
  // FALSE would stop the enumeration at this window.
  return TRUE;
}

}  // namespace

bool ZEF_Win32ToolWindows::launch(const std::filesystem::path& program,
                                  const std::filesystem::path& folder) {
  if (launch_) return launch_(program, folder);
  const std::wstring file = program.wstring();
  const std::wstring directory = folder.wstring();
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return false;
  if (info.hProcess != nullptr) CloseHandle(info.hProcess);
  return true;
}

std::vector<ZEF_ToolWindow> ZEF_Win32ToolWindows::findByTitle(std::u16string_view part) {
  Search search{wide(part), {}};
  // EnumWindows returns only after the last callback, so the address of a local is good enough.
  EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool ZEF_Win32ToolWindows::exists(ZEF_ToolWindow window) {
  return window != 0 && IsWindow(handle(window)) != FALSE;
}

bool ZEF_Win32ToolWindows::hide(ZEF_ToolWindow window) {
  if (!exists(window)) return false;
  ShowWindow(handle(window), SW_HIDE);  // gives the earlier visibility, not success
  return true;
}

ZEF_ToolWindow ZEF_Win32ToolWindows::child(ZEF_ToolWindow parent, int id) {
  if (!exists(parent)) return 0;
  return value(GetDlgItem(handle(parent), id));
}

bool ZEF_Win32ToolWindows::setText(ZEF_ToolWindow control, std::u16string_view text) {
  if (!exists(control)) return false;
  const std::wstring buffer = wide(text);
  DWORD_PTR result = 0;
  // WM_SETTEXT carries a pointer to the text, so it is sent and `buffer` outlives the wait. A
  // return of 0 is a timeout or failure; `result` is the target's own reply, and both must be
  // good.
  return SendMessageTimeoutW(handle(control), WM_SETTEXT, 0,
                             reinterpret_cast<LPARAM>(buffer.c_str()), SMTO_ABORTIFHUNG,
                             kSendTimeoutMs, &result) != 0 &&
         result == TRUE;
}

bool ZEF_Win32ToolWindows::postClick(ZEF_ToolWindow button, int id) {
  if (!exists(button)) return false;
  HWND target = handle(button);
  bool posted = PostMessageW(target, WM_COMMAND, static_cast<WPARAM>(id),
                             reinterpret_cast<LPARAM>(target)) != 0;
  // `posted` stands after the call so that the remaining messages still go out when an earlier one
  // failed.
  posted = PostMessageW(target, WM_MOUSEMOVE, MK_LBUTTON, 0) != 0 && posted;
  posted = PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, 0) != 0 && posted;
  posted = PostMessageW(target, WM_LBUTTONUP, MK_LBUTTON, 0) != 0 && posted;
  return posted;
}

bool ZEF_Win32ToolWindows::close(ZEF_ToolWindow window) {
  return exists(window) && PostMessageW(handle(window), WM_CLOSE, 0, 0) != 0;
}

std::u16string ZEF_Win32ToolWindows::toolPath(const std::filesystem::path& path) {
  std::error_code error;
  // When no absolute form can be made, the path is used as given.
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  const std::wstring text = (error ? path : absolute).wstring();
  return std::u16string(text.begin(), text.end());
}
