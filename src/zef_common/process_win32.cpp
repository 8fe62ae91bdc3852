#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <system_error>

#include "zef_common/path_text.h"
#include "zef_common/process.h"
#include "zef_common/process_system.h"
#include "zef_common/wide_text.h"

namespace {

constexpr DWORD kPipeSize = 0x100000;
constexpr DWORD kReadSize = 1024;

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset() {
    if (h != nullptr) CloseHandle(h);
    h = nullptr;
  }
};

// "NAME=value" entries as a block CreateProcessW takes: sorted by name without regard to case,
// each ended by a zero, the whole by another.
std::wstring environmentBlock(const std::vector<std::string>& entries) {
  std::vector<std::wstring> wide;
  for (const std::string& entry : entries) wide.push_back(ZEF_Wide_fromUtf8(entry));
  std::stable_sort(wide.begin(), wide.end(), [](const std::wstring& a, const std::wstring& b) {
    const std::wstring_view nameA = std::wstring_view(a).substr(0, a.find(L'='));
    const std::wstring_view nameB = std::wstring_view(b).substr(0, b.find(L'='));
    return std::lexicographical_compare(
        nameA.begin(), nameA.end(), nameB.begin(), nameB.end(),
        [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
  });
  std::wstring block;
  for (const std::wstring& entry : wide) {
    block += entry;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

// Only these handles go to the child, so a program started at the same time on another
// thread does not hold this one's pipe open.
struct InheritOnly {
  std::unique_ptr<std::uint8_t[]> storage;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  HANDLE handles[2];

  bool set(HANDLE a, HANDLE b) {
    handles[0] = a;
    handles[1] = b;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage = std::make_unique<std::uint8_t[]>(size);
    list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.get());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      list = nullptr;
      return false;
    }
    return UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                     sizeof handles, nullptr, nullptr);
  }
  ~InheritOnly() {
    if (list != nullptr) DeleteProcThreadAttributeList(list);
  }
};

}  // namespace

bool ZEF_Process_running(long pid) {
  if (pid <= 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // A process that is not ours to look at still runs.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

int ZEF_Process_run(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& workingFolder, ZEF_Stream* output, int* exitCode,
                    const std::vector<std::string>& environment) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readRaw = nullptr;
  HANDLE writeRaw = nullptr;
  if (!CreatePipe(&readRaw, &writeRaw, &inherit, kPipeSize)) return 0;
  Handle readEnd(readRaw);
  Handle writeEnd(writeRaw);
  SetHandleInformation(readEnd.h, HANDLE_FLAG_INHERIT, 0);
  Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr));

  // Made absolute first: the child starts in workingFolder.
  std::error_code pathError;
  const std::filesystem::path absolute = std::filesystem::absolute(program, pathError);
  std::vector<std::string> argv{ZEF_Path_toUtf8(absolute)};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring commandLine = ZEF_Wide_commandLine(argv);
  std::wstring block;
  if (!environment.empty()) block = environmentBlock(ZEF_Process_environment(environment));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = input.h;
  startup.StartupInfo.hStdOutput = writeEnd.h;
  startup.StartupInfo.hStdError = writeEnd.h;
  InheritOnly only;
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
  if (input.h != nullptr && only.set(input.h, writeEnd.h)) {
    startup.lpAttributeList = only.list;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION started{};
  const BOOL ok = CreateProcessW(absolute.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                 flags, block.empty() ? nullptr : block.data(),
                                 workingFolder.empty() ? nullptr : workingFolder.c_str(),
                                 &startup.StartupInfo, &started);
  const DWORD error = ok ? 0 : GetLastError();
  writeEnd.reset();
  if (!ok) {
    ZEF_Process_giveStartFailureNotice(static_cast<long>(error));
    return 0;
  }
  Handle process(started.hProcess);
  Handle thread(started.hThread);

  // Reads block until output comes or every writer has closed its end.
  char buffer[kReadSize];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(readEnd.h, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
    if (output) ZEF_Stream_write(output, buffer, static_cast<std::int32_t>(n));
  }
  WaitForSingleObject(process.h, INFINITE);
  DWORD code = 0;
  if (exitCode) *exitCode = GetExitCodeProcess(process.h, &code) ? static_cast<int>(code) : -1;
  return 1;
}
