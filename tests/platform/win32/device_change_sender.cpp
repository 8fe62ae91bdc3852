// Stands in for the system in the device window's test: finds the device
// window of process PID and sends it one WM_DEVICECHANGE from this other
// process.
//   device-change-sender PID arrival|removal hid PATH
//   device-change-sender PID arrival|removal volume LETTERS
// Exit 0 when it was sent and answered, 2 when no window showed up or
// answered within 10 s, 1 for unusable arguments.
#include <windows.h>
// windows.h first.
#include <dbt.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device_window_of.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 1;
  const DWORD process = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
  const std::wstring change = argv[2];
  const std::wstring kind = argv[3];
  const std::wstring value = argv[4];
  if (process == 0 || (change != L"arrival" && change != L"removal")) return 1;
  HWND window = nullptr;
  for (int i = 0; i < 100 && window == nullptr; ++i) {
    window = deviceWindowOf(process);
    if (window == nullptr) Sleep(100);
  }
  if (window == nullptr) return 2;
  const WPARAM what = change == L"arrival" ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
  std::vector<DWORD> record;  // whole DWORDs: the records' alignment
  if (kind == L"hid") {
    const std::size_t bytes =
        offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (value.size() + 1) * sizeof(wchar_t);
    record.assign(bytes / sizeof(DWORD) + 1, 0);
    auto* r = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(record.data());
    r->dbcc_size = static_cast<DWORD>(bytes);
    r->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    r->dbcc_classguid = {
        0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    std::memcpy(r->dbcc_name, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
  } else if (kind == L"volume") {
    record.assign(sizeof(DEV_BROADCAST_VOLUME) / sizeof(DWORD) + 1, 0);
    auto* r = reinterpret_cast<DEV_BROADCAST_VOLUME*>(record.data());
    r->dbcv_size = sizeof(DEV_BROADCAST_VOLUME);
    r->dbcv_devicetype = DBT_DEVTYP_VOLUME;
    for (const wchar_t letter : value) r->dbcv_unitmask |= 1u << (towupper(letter) - L'A');
  } else {
    return 1;
  }
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(window, WM_DEVICECHANGE, what, reinterpret_cast<LPARAM>(record.data()),
                             SMTO_ABORTIFHUNG, 10000, &answer) != 0
             ? 0
             : 2;
}
