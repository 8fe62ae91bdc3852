#include "platform/drives/storage_drive_calls.h"

const ZEF_Win32DriveCalls& ZEF_Win32DriveCalls_system() {
  static const ZEF_Win32DriveCalls calls = {
      .logicalDrives = [](DWORD size,
                          wchar_t* buffer) { return GetLogicalDriveStringsW(size, buffer); },
      .driveType = [](const wchar_t* root) { return GetDriveTypeW(root); },
      .createFile =
          [](const wchar_t* path, DWORD access, DWORD share) {
            return CreateFileW(path, access, share, nullptr, OPEN_EXISTING, 0, nullptr);
          },
      .ioctl =
          [](HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
             DWORD* returned) {
            return DeviceIoControl(device, code, in, inSize, out, outSize, returned, nullptr);
          },
      .closeHandle = [](HANDLE handle) { return CloseHandle(handle); },
  };
  return calls;
}
