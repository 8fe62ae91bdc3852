#include "platform/hid/setupapi_hid_backend.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/setupapi_hid_calls.h"
#include "zef_common/wide_text.h"

namespace {

constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// A cancelled transfer normally completes at once; one that does not by
// then is given up for good.
constexpr DWORD kCancelWaitMs = 1000;
// An interface detail is a path of at most a few hundred units.
constexpr DWORD kMaxDetailBytes = 64 * 1024;

// One transfer's buffer and OVERLAPPED, which the system may write until the
// transfer is over. One that could not be cancelled is never freed.
struct Transfer {
  OVERLAPPED overlapped{};
  std::vector<std::uint8_t> buffer;
};

class SetupApiLink final : public HidBackendLink {
 public:
  SetupApiLink(std::shared_ptr<const ZEF_Win32HidCalls> calls, HANDLE read, HANDLE write,
               HANDLE readEvent, HANDLE writeEvent, std::size_t inLength, std::size_t outLength)
      : calls_(std::move(calls)),
        read_{read, readEvent, std::make_unique<Transfer>()},
        write_{write, writeEvent, std::make_unique<Transfer>()} {
    read_.transfer->buffer.resize(inLength);
    write_.transfer->buffer.resize(outLength);
  }

  ~SetupApiLink() override {
    for (Side* side : {&read_, &write_}) {
      calls_->closeHandle(side->file);
      // A transfer still held by the system may yet set its event.
      if (side->transfer) CloseHandle(side->event);
    }
  }

  int write(std::span<const std::uint8_t, kHidReportSize> report, int timeoutMs) override {
    if (!write_.transfer) return -1;
    std::vector<std::uint8_t>& buffer = write_.transfer->buffer;
    std::fill(buffer.begin(), buffer.end(), 0);
    std::copy_n(report.begin(), std::min(buffer.size(), report.size()), buffer.begin());
    return transfer(write_, true, timeoutMs);
  }

  int read(std::span<std::uint8_t, kHidReportSize> report, int timeoutMs) override {
    if (!read_.transfer) return -1;
    const int n = transfer(read_, false, timeoutMs);
    if (n < 0) return -1;
    const std::vector<std::uint8_t>& buffer = read_.transfer->buffer;
    std::fill(report.begin(), report.end(), 0);
    std::copy_n(buffer.begin(), std::min<std::size_t>(n, report.size()), report.begin());
    return n;
  }

 private:
  struct Side {
    HANDLE file;
    HANDLE event;
    std::unique_ptr<Transfer> transfer;  // null once given up
  };

  // The bytes transferred (at most one report), or -1.
  int transfer(Side& side, bool writing, int timeoutMs) {
    Transfer& t = *side.transfer;
    t.overlapped = OVERLAPPED{};
    t.overlapped.hEvent = side.event;
    ResetEvent(side.event);
    const DWORD size = static_cast<DWORD>(t.buffer.size());
    const BOOL done = writing ? calls_->writeFile(side.file, t.buffer.data(), size, &t.overlapped)
                              : calls_->readFile(side.file, t.buffer.data(), size, &t.overlapped);
    if (!done) {
      // Refused at once: a device that has gone says so here.
      if (GetLastError() != ERROR_IO_PENDING) return -1;
      if (calls_->wait(side.event, static_cast<DWORD>(std::max(timeoutMs, 0))) != WAIT_OBJECT_0) {
        abandon(side);
        return -1;
      }
    }
    DWORD transferred = 0;
    if (!calls_->overlappedResult(side.file, &t.overlapped, &transferred, FALSE)) return -1;
    return static_cast<int>(std::min<DWORD>(transferred, kHidReportSize));
  }

  void abandon(Side& side) {
    Transfer& t = *side.transfer;
    calls_->cancel(side.file, &t.overlapped);
    DWORD ignored = 0;
    // Over, however it ended (done after all, cancelled, or failed as the
    // device went): the buffer is ours again. Only "incomplete" is not over.
    if (calls_->wait(side.event, kCancelWaitMs) == WAIT_OBJECT_0 &&
        (calls_->overlappedResult(side.file, &t.overlapped, &ignored, FALSE) ||
         GetLastError() != ERROR_IO_INCOMPLETE)) {
      return;
    }
    // The system still holds the buffer and the event: both stay alive, and
    // this side of the link fails from now on.
    (void)side.transfer.release();
  }

  std::shared_ptr<const ZEF_Win32HidCalls> calls_;
  Side read_;
  Side write_;
};

class SetupApiBackend final : public HidBackend {
 public:
  explicit SetupApiBackend(ZEF_Win32HidCalls calls)
      : shared_(std::make_shared<const ZEF_Win32HidCalls>(std::move(calls))), calls_(*shared_) {}

  std::vector<HidBackendDevice> enumerate() override {
    std::vector<HidBackendDevice> out;
    GUID hid{};
    calls_.hidGuid(&hid);
    const HDEVINFO set = calls_.classDevices(&hid);
    if (set == INVALID_HANDLE_VALUE) return out;
    // The list goes however the walk ends.
    const std::unique_ptr<void, std::function<void(void*)>> list(
        set, [this](void* s) { calls_.destroyList(static_cast<HDEVINFO>(s)); });
    for (DWORD index = 0;; ++index) {
      SP_DEVICE_INTERFACE_DATA data{};
      data.cbSize = sizeof data;
      if (!calls_.enumInterface(set, &hid, index, &data)) break;
      std::optional<std::wstring> path = detailPath(set, &data);
      if (!path) break;
      HidBackendDevice device;
      device.path = ZEF_Wide_toUtf8(*path);
      readIds(*path, &device);
      out.push_back(std::move(device));
    }
    return out;
  }

  std::unique_ptr<HidBackendLink> open(std::string_view path) override {
    const std::wstring wide = ZEF_Wide_fromUtf8(path);
    const HANDLE readEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE writeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE read = readEvent && writeEvent ? calls_.createFile(wide.c_str(), GENERIC_READ,
                                                                    kShare, FILE_FLAG_OVERLAPPED)
                                                : INVALID_HANDLE_VALUE;
    const HANDLE write =
        read != INVALID_HANDLE_VALUE
            ? calls_.createFile(wide.c_str(), GENERIC_WRITE, kShare, FILE_FLAG_OVERLAPPED)
            : INVALID_HANDLE_VALUE;
    if (write == INVALID_HANDLE_VALUE) {
      if (read != INVALID_HANDLE_VALUE) calls_.closeHandle(read);
      if (readEvent) CloseHandle(readEvent);
      if (writeEvent) CloseHandle(writeEvent);
      return nullptr;
    }
    // The device's own report lengths, the protocol's when it does not say.
    HIDP_CAPS caps{};
    std::size_t inLength = kHidReportSize;
    std::size_t outLength = kHidReportSize;
    if (calls_.caps(read, &caps)) {
      if (caps.InputReportByteLength > 0) inLength = caps.InputReportByteLength;
      if (caps.OutputReportByteLength > 0) outLength = caps.OutputReportByteLength;
    }
    try {
      return std::make_unique<SetupApiLink>(shared_, read, write, readEvent, writeEvent, inLength,
                                            outLength);
    } catch (...) {
      // No link took them.
      calls_.closeHandle(read);
      calls_.closeHandle(write);
      CloseHandle(readEvent);
      CloseHandle(writeEvent);
      return nullptr;
    }
  }

  // Every program reaches the device by its interface path: a second Tarnlo
  // meets this one at the lock named after it (zef_common/device_lock.h).
  std::string lockPath(std::string_view path) override { return std::string(path); }

 private:
  std::optional<std::wstring> detailPath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data) {
    DWORD required = 0;
    calls_.interfaceDetail(set, data, nullptr, 0, &required);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || required > kMaxDetailBytes) {
      return std::nullopt;
    }
    // Whole DWORDs, so the record's alignment holds.
    std::vector<DWORD> buffer((required + sizeof(DWORD) - 1) / sizeof(DWORD) + 1, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!calls_.interfaceDetail(set, data, detail, required, nullptr)) return std::nullopt;
    const std::size_t most =
        (required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
    const wchar_t* text = detail->DevicePath;
    return std::wstring(text, std::find(text, text + most, L'\0'));
  }

  // Opened with no access at all, as keyboards and mice allow: only asked.
  void readIds(const std::wstring& path, HidBackendDevice* device) {
    const HANDLE file = calls_.createFile(path.c_str(), 0, kShare, 0);
    if (file == INVALID_HANDLE_VALUE) return;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (calls_.attributes(file, &attributes)) {
      device->vendorId = attributes.VendorID;
      device->productId = attributes.ProductID;
    }
    calls_.closeHandle(file);
  }

  // Shared with the links, which may outlive the backend.
  std::shared_ptr<const ZEF_Win32HidCalls> shared_;
  const ZEF_Win32HidCalls& calls_;
};

}  // namespace

std::unique_ptr<HidBackend> ZEF_HidBackend_createSetupApi() {
  return ZEF_HidBackend_createSetupApi(ZEF_Win32HidCalls_system());
}

std::unique_ptr<HidBackend> ZEF_HidBackend_createSetupApi(const ZEF_Win32HidCalls& calls) {
  return std::make_unique<SetupApiBackend>(calls);
}
