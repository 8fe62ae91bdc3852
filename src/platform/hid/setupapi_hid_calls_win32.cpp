#include "platform/hid/setupapi_hid_calls.h"

const ZEF_Win32HidCalls& ZEF_Win32HidCalls_system() {
  static const ZEF_Win32HidCalls calls = {
      .classDevices =
          [](const GUID* interfaceClass) {
            return SetupDiGetClassDevsW(interfaceClass, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
          },
      .enumInterface =
          [](HDEVINFO set, const GUID* interfaceClass, DWORD index,
             SP_DEVICE_INTERFACE_DATA* data) {
            return SetupDiEnumDeviceInterfaces(set, nullptr, interfaceClass, index, data);
          },
      .interfaceDetail =
          [](HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
             SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD size, DWORD* required) {
            return SetupDiGetDeviceInterfaceDetailW(set, data, detail, size, required, nullptr);
          },
      .destroyList = [](HDEVINFO set) { SetupDiDestroyDeviceInfoList(set); },
      .hidGuid = [](GUID* out) { HidD_GetHidGuid(out); },
      .attributes =
          [](HANDLE device, HIDD_ATTRIBUTES* attributes) {
            return HidD_GetAttributes(device, attributes);
          },
      .caps =
          [](HANDLE device, HIDP_CAPS* caps) {
            PHIDP_PREPARSED_DATA preparsed = nullptr;
            if (!HidD_GetPreparsedData(device, &preparsed)) return false;
            const bool ok = HidP_GetCaps(preparsed, caps) == HIDP_STATUS_SUCCESS;
            HidD_FreePreparsedData(preparsed);
            return ok;
          },
      .createFile =
          [](const wchar_t* path, DWORD access, DWORD share, DWORD flags) {
            return CreateFileW(path, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
          },
      .writeFile =
          [](HANDLE file, const void* data, DWORD size, OVERLAPPED* overlapped) {
            return WriteFile(file, data, size, nullptr, overlapped);
          },
      .readFile =
          [](HANDLE file, void* data, DWORD size, OVERLAPPED* overlapped) {
            return ReadFile(file, data, size, nullptr, overlapped);
          },
      .wait = [](HANDLE event,
                 DWORD milliseconds) { return WaitForSingleObject(event, milliseconds); },
      .overlappedResult =
          [](HANDLE file, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait) {
            return GetOverlappedResult(file, overlapped, transferred, wait);
          },
      .cancel = [](HANDLE file, OVERLAPPED* overlapped) { return CancelIoEx(file, overlapped); },
      .closeHandle = [](HANDLE handle) { return CloseHandle(handle); },
  };
  return calls;
}
