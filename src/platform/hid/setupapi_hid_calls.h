// The Win32 calls the SetupAPI HID backend makes, as one table: the real
// ones by default (setupapi_hid_calls_win32.cpp), a script of a test's own
// in the tests, so enumeration, the overlapped transfers and their failures
// can be tried without a device. Only Windows code includes this.
#pragma once

#include <windows.h>
// windows.h first; mingw-w64's HID headers have no extern "C" of their own.
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}

#include <functional>

struct ZEF_Win32HidCalls {
  // SetupAPI: the present interfaces of a class, one by index, its detail.
  std::function<HDEVINFO(const GUID* interfaceClass)> classDevices;
  std::function<BOOL(HDEVINFO set, const GUID* interfaceClass, DWORD index,
                     SP_DEVICE_INTERFACE_DATA* data)>
      enumInterface;
  std::function<BOOL(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                     SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD size, DWORD* required)>
      interfaceDetail;
  std::function<void(HDEVINFO set)> destroyList;
  // hid.dll
  std::function<void(GUID* out)> hidGuid;
  std::function<BOOLEAN(HANDLE device, HIDD_ATTRIBUTES* attributes)> attributes;
  // The report lengths: the preparsed data's caps (got, asked, freed in one).
  std::function<bool(HANDLE device, HIDP_CAPS* caps)> caps;
  // Files and overlapped I/O.
  std::function<HANDLE(const wchar_t* path, DWORD access, DWORD share, DWORD flags)> createFile;
  std::function<BOOL(HANDLE file, const void* data, DWORD size, OVERLAPPED* overlapped)> writeFile;
  std::function<BOOL(HANDLE file, void* data, DWORD size, OVERLAPPED* overlapped)> readFile;
  std::function<DWORD(HANDLE event, DWORD milliseconds)> wait;
  std::function<BOOL(HANDLE file, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait)>
      overlappedResult;
  std::function<BOOL(HANDLE file, OVERLAPPED* overlapped)> cancel;
  std::function<BOOL(HANDLE handle)> closeHandle;
};

// The system's own calls.
const ZEF_Win32HidCalls& ZEF_Win32HidCalls_system();
