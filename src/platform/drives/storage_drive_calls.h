// The Win32 calls the storage drive backend makes, as one table: the real
// ones by default (storage_drive_calls_win32.cpp), a script of a test's own
// in the tests, so the drive list, the storage descriptor's texts and the
// eject's refusals can be tried without a drive. Only Windows code includes
// this.
#pragma once

#include <windows.h>
// windows.h first.
#include <winioctl.h>

#include <functional>

struct ZEF_Win32DriveCalls {
  // GetLogicalDriveStringsW: the roots, each ending in a zero, then one more.
  std::function<DWORD(DWORD size, wchar_t* buffer)> logicalDrives;
  std::function<UINT(const wchar_t* root)> driveType;
  std::function<HANDLE(const wchar_t* path, DWORD access, DWORD share)> createFile;
  std::function<BOOL(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned)>
      ioctl;
  std::function<BOOL(HANDLE handle)> closeHandle;
};

// The system's own calls.
const ZEF_Win32DriveCalls& ZEF_Win32DriveCalls_system();
