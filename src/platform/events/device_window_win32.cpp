#include <windows.h>
// windows.h first.
#include <dbt.h>

#include <cwchar>
#include <string>
#include <vector>

#include "machine/hid/hid_match.h"
#include "platform/events/device_window.h"
#include "zef_common/wide_text.h"

namespace {

struct InterfaceClass {
  int number;
  GUID guid;
};

// The main window's table, in its order.
constexpr InterfaceClass kClasses[] = {
    {ZEF_DEVICE_USB,
     {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}}},
    {ZEF_DEVICE_VOLUME,
     {0x53F5630D, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}}},
    {ZEF_DEVICE_DISK,
     {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}}},
    {ZEF_DEVICE_HID,
     {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}}},
    {ZEF_DEVICE_NETWORK,
     {0xAD498944, 0x762F, 0x11D0, {0x8D, 0xCB, 0x00, 0xC0, 0x4F, 0xC3, 0x35, 0x8C}}},
};

// An interface class outside the table counts as a volume.
int classNumber(const GUID& guid) {
  for (const InterfaceClass& c : kClasses) {
    if (IsEqualGUID(c.guid, guid)) return c.number;
  }
  return ZEF_DEVICE_VOLUME;
}

// The name of a device-interface record: the units after the header, up to
// its zero or the end the record's size gives.
std::string interfaceName(const DEV_BROADCAST_DEVICEINTERFACE_W& record) {
  const std::size_t head = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  if (record.dbcc_size <= head) return {};
  const std::size_t most = (record.dbcc_size - head) / sizeof(wchar_t);
  const wchar_t* name = record.dbcc_name;
  std::size_t length = 0;
  while (length < most && name[length] != L'\0') ++length;
  return ZEF_Wide_toUtf8(std::wstring_view(name, length));
}

// The events of one WM_DEVICECHANGE (none for the kinds the window ignores).
std::vector<ZEF_DeviceEvent> eventsOf(WPARAM change, LPARAM data) {
  std::vector<ZEF_DeviceEvent> out;
  if (change != DBT_DEVICEARRIVAL && change != DBT_DEVICEREMOVECOMPLETE) return out;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (header == nullptr || header->dbch_size < sizeof(DEV_BROADCAST_HDR)) return out;
  const ZEF_DeviceEvent::Kind kind =
      change == DBT_DEVICEARRIVAL ? ZEF_DeviceEvent::Kind::arrival : ZEF_DeviceEvent::Kind::removal;
  if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
      header->dbch_size >= offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) {
    const auto& record = *reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    ZEF_DeviceEvent event;
    event.kind = kind;
    event.interfaceClass = classNumber(record.dbcc_classguid);
    event.path = interfaceName(record);
    if (const std::optional<ZEF_HidIds> ids = ZEF_Hid_pathIds(event.path)) {
      event.vendorId = ids->vendorId;
      event.productId = ids->productId;
    }
    out.push_back(std::move(event));
  } else if (header->dbch_devicetype == DBT_DEVTYP_VOLUME &&
             header->dbch_size >= sizeof(DEV_BROADCAST_VOLUME)) {
    // A volume record names no interface class: one outside the table, a volume.
    const auto& record = *reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header);
    for (int bit = 0; bit < 26; ++bit) {
      if ((record.dbcv_unitmask & (1u << bit)) == 0) continue;
      ZEF_DeviceEvent event;
      event.kind = kind;
      event.interfaceClass = ZEF_DEVICE_VOLUME;
      event.path = std::string(1, static_cast<char>('A' + bit)) + ":\\";
      out.push_back(std::move(event));
    }
  }
  return out;
}

class WindowEvents final : public ZEF_DeviceEventSource {
 public:
  ~WindowEvents() override {
    for (HDEVNOTIFY note : notes_) UnregisterDeviceNotification(note);
    if (window_ != nullptr) {
      // Whatever still reaches the window finds no source behind it.
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    if (ready_ != nullptr) CloseHandle(ready_);
  }

  bool start(std::string* why) {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ready_ == nullptr) return fail(why, "no event");
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &WindowEvents::procedure;
    type.hInstance = instance;
    type.lpszClassName = kZEF_DeviceWindowClass;
    if (RegisterClassExW(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return fail(why, "the window class cannot be registered");
    }
    // Top-level (never shown): volume notices are broadcast to top-level windows only.
    window_ = CreateWindowExW(0, kZEF_DeviceWindowClass, L"Tarnlo device events", WS_POPUP, 0, 0, 0,
                              0, nullptr, nullptr, instance, this);
    if (window_ == nullptr) return fail(why, "the window cannot be made");
    for (const InterfaceClass& c : kClasses) {
      DEV_BROADCAST_DEVICEINTERFACE_W filter{};
      filter.dbcc_size = sizeof filter;
      filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
      filter.dbcc_classguid = c.guid;
      HDEVNOTIFY note = RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
      if (note == nullptr) return fail(why, "device notifications cannot be registered");
      notes_.push_back(note);
    }
    return true;
  }

  std::vector<ZEF_EventWatch> watches() override {
    ZEF_EventWatch watch;
    watch.handle = reinterpret_cast<std::intptr_t>(ready_);
    return {watch};
  }

  std::vector<ZEF_DeviceEvent> drain() override {
    // The window's messages come on this same thread: nothing to lock.
    ResetEvent(ready_);
    std::vector<ZEF_DeviceEvent> out;
    out.swap(pending_);
    return out;
  }

 private:
  bool fail(std::string* why, const char* what) {
    if (why) *why = std::string(what) + ": " + ZEF_Wide_errorText(GetLastError());
    return false;
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_DEVICECHANGE) {
      auto* self = reinterpret_cast<WindowEvents*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self != nullptr) {
        std::vector<ZEF_DeviceEvent> events = eventsOf(w, l);
        if (!events.empty()) {
          for (ZEF_DeviceEvent& e : events) self->pending_.push_back(std::move(e));
          SetEvent(self->ready_);
        }
      }
      return TRUE;
    }
    return DefWindowProcW(window, message, w, l);
  }

  HANDLE ready_ = nullptr;
  HWND window_ = nullptr;
  std::vector<HDEVNOTIFY> notes_;
  std::vector<ZEF_DeviceEvent> pending_;
};

}  // namespace

std::unique_ptr<ZEF_DeviceEventSource> ZEF_DeviceEvents_createWindow(std::string* why) {
  auto source = std::make_unique<WindowEvents>();
  if (!source->start(why)) return nullptr;
  return source;
}
