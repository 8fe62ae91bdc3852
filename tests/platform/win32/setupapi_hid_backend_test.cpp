// The SetupAPI HID backend over a scripted call layer (enumeration, the
// overlapped transfers and their failures), then over the system's own
// calls: under Wine it lists Wine's virtual HID devices, none of ours.
#include "platform/hid/setupapi_hid_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "machine/hid/hid_commands.h"
#include "machine/hid/hid_device.h"
#include "machine/hid/hid_machine.h"
#include "machine/hid/hid_match.h"
#include "machine/machine_manager.h"
#include "platform/hid/setupapi_hid_calls.h"
#include "support/env_override.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace {

// How the system answers one transfer.
enum class Step {
  done,              // completes at once
  pending,           // pending, then completes within the limit
  gone,              // refused at once: the device is no longer connected
  goneWhilePending,  // pending, then completes with the device gone
  late,              // no completion within the limit; the cancel completes it
  lateThenGone,      // no completion within the limit; it ends as the device goes
  stuck,             // no completion, and the cancel does not complete it either
};

// One interface of the scripted system. The path is the key by which createFile and attributes
// find it again; the ids are handed out only through attributes, on an open handle.
struct Interface {
  std::wstring path;
  USHORT vendor = 0;
  USHORT product = 0;
  bool opens = true;  // with no access rights, to read its ids
};

// Holds the script and the record of what the backend asked. One transfer is tracked at a time,
// whichever handle it is on: start sets its step, and wait, cancel and overlappedResult answer
// from that step.
class ScriptedHid {
 public:
  std::vector<Interface> interfaces;
  bool listable = true;
  bool capsKnown = true;
  HIDP_CAPS caps{};
  bool writeHandleOpens = true;
  std::deque<Step> steps;                         // one per transfer, then `done`
  std::deque<std::vector<std::uint8_t>> reports;  // what reads get
  std::vector<std::vector<std::uint8_t>> written;
  std::vector<DWORD> waits;
  int cancels = 0;
  // Counts every start, those refused at once included, so an unchanged count shows that the
  // backend did not even try.
  int transfers = 0;
  struct Opened {
    std::wstring path;
    DWORD access;
    DWORD share;
    DWORD flags;
  };
  // Entries leave this map as handles are closed, so what remains is a leak. The list below keeps
  // every attempt, refused ones too.
  std::map<HANDLE, Opened> open;  // still open
  std::vector<Opened> opens;
  bool setDestroyed = false;

  ScriptedHid() {
    // A report id byte and 64 bytes of data; HID report lengths in the caps include the id.
    caps.InputReportByteLength = 65;
    caps.OutputReportByteLength = 65;
  }

  // The calls capture this object, so it has to outlive the backend and every link made from them.
  // Flags are read at call time: a test may change one between two opens.
  ZEF_Win32HidCalls calls() {
    ZEF_Win32HidCalls c;
    c.hidGuid = [](GUID* out) {
      *out = GUID{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0, 0x11, 0x11, 0, 0, 0x30}};
    };
    c.classDevices = [this](const GUID*) {
      return listable ? reinterpret_cast<HDEVINFO>(0x5E7)
                      : static_cast<HDEVINFO>(INVALID_HANDLE_VALUE);
    };
    c.enumInterface = [this](HDEVINFO, const GUID*, DWORD index, SP_DEVICE_INTERFACE_DATA* data) {
      // SetupAPI wants the structure's size filled in by the caller; a backend that leaves it out
      // lists nothing here.
      if (data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return FALSE;
      if (index >= interfaces.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
      }
      // Carries the index over to interfaceDetail, which gets only this structure to tell which
      // interface is meant.
      data->Reserved = index;
      return TRUE;
    };
    c.interfaceDetail = [this](HDEVINFO, SP_DEVICE_INTERFACE_DATA* data,
                               SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD size,
                               DWORD* required) {
      const std::wstring& path = interfaces.at(data->Reserved).path;
      // In bytes: the fixed part before the path, then the path with its closing null, two bytes a
      // character on Windows.
      const DWORD need =
          static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                             (path.size() + 1) * sizeof(wchar_t));
      if (required) *required = need;
      // Serves the usual pair of calls: the first, without a buffer, fails but reports the size
      // needed; the second brings a buffer that large.
      if (detail == nullptr || size < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      // cbSize is the size of the fixed structure, not of the buffer allocated for it; the real
      // call refuses other values too.
      if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return FALSE;
      std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
      return TRUE;
    };
    c.destroyList = [this](HDEVINFO) { setDestroyed = true; };
    c.createFile = [this](const wchar_t* path, DWORD access, DWORD share, DWORD flags) {
      opens.push_back({path, access, share, flags});
      for (const Interface& i : interfaces) {
        if (i.path != path) continue;
        // Access 0 is the open that only asks for ids. Leaving the loop here ends in the same
        // ERROR_FILE_NOT_FOUND as an unknown path.
        if (access == 0 && !i.opens) break;
        if (access == GENERIC_WRITE && !writeHandleOpens) break;
        // The attempt is already in the list, so the first handle is 0x101. The list only grows,
        // so no value comes back and a closed handle cannot be mistaken for a newer one.
        const HANDLE h =
            reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x100 + opens.size()));
        open[h] = opens.back();
        return h;
      }
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    };
    c.attributes = [this](HANDLE h, HIDD_ATTRIBUTES* a) -> BOOLEAN {
      for (const Interface& i : interfaces) {
        // at() throws for a handle that is closed or was never given out, which fails the test.
        if (i.path != open.at(h).path) continue;
        a->VendorID = i.vendor;
        a->ProductID = i.product;
        return TRUE;
      }
      return FALSE;
    };
    c.caps = [this](HANDLE, HIDP_CAPS* out) {
      if (capsKnown) *out = caps;
      return capsKnown;
    };
    c.writeFile = [this](HANDLE, const void* data, DWORD size, OVERLAPPED* o) {
      const auto* bytes = static_cast<const std::uint8_t*>(data);
      // The bytes are recorded as the transfer starts, so a write that later times out or loses
      // its device is in the list as well.
      return start(o, [&] { written.emplace_back(bytes, bytes + size); });
    };
    c.readFile = [this](HANDLE, void* data, DWORD size, OVERLAPPED* o) {
      return start(o, [&] {
        // With no report scripted, a read gets zeros of the full size asked for.
        std::vector<std::uint8_t> report =
            reports.empty() ? std::vector<std::uint8_t>(size, 0) : reports.front();
        if (!reports.empty()) reports.pop_front();
        std::memcpy(data, report.data(), std::min<std::size_t>(size, report.size()));
        lastSize_ = static_cast<DWORD>(std::min<std::size_t>(size, report.size()));
      });
    };
    c.wait = [this](HANDLE, DWORD ms) -> DWORD {
      waits.push_back(ms);
      // Times out even after the cancel, whereas the two late steps are signalled once they are
      // cancelled.
      if (current_ == Step::stuck) return WAIT_TIMEOUT;
      if (current_ == Step::late || current_ == Step::lateThenGone) {
        return cancelled_ ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
      }
      return WAIT_OBJECT_0;
    };
    c.overlappedResult = [this](HANDLE, OVERLAPPED*, DWORD* n, BOOL) {
      // The wait has succeeded by now in both cases; only this result tells that the device went,
      // so a signalled event alone is no proof of a finished transfer.
      if (current_ == Step::goneWhilePending || current_ == Step::lateThenGone) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
      }
      if (current_ == Step::late || current_ == Step::stuck) {
        SetLastError(cancelled_ ? ERROR_OPERATION_ABORTED : ERROR_IO_INCOMPLETE);
        return FALSE;
      }
      *n = lastSize_;
      return TRUE;
    };
    c.cancel = [this](HANDLE, OVERLAPPED*) {
      ++cancels;
      // Stays false for a stuck transfer: the cancel call itself succeeds, yet the transfer never
      // completes and its result remains ERROR_IO_INCOMPLETE.
      cancelled_ = current_ == Step::late || current_ == Step::lateThenGone;
      return TRUE;
    };
    c.closeHandle = [this](HANDLE h) { return open.erase(h) == 1 ? TRUE : FALSE; };
    return c;
  }

 private:
  // Begins a read or a write: takes the next step of the script, refuses or moves the data, then
  // reports it complete or pending. `move` does the copying for its direction.
  template <class Move>
  BOOL start(OVERLAPPED* o, Move move) {
    ++transfers;
    current_ = steps.empty() ? Step::done : steps.front();
    if (!steps.empty()) steps.pop_front();
    cancelled_ = false;
    // An overlapped transfer without an event could not be waited for, so it is refused. It has
    // already been counted and has used up its step.
    if (o == nullptr || o->hEvent == nullptr) return FALSE;
    if (current_ == Step::gone) {
      SetLastError(ERROR_DEVICE_NOT_CONNECTED);
      return FALSE;
    }
    lastSize_ = 0;
    move();
    // A read's move sets the size itself; a write's leaves 0, so the size comes from the bytes
    // just recorded.
    if (lastSize_ == 0 && !written.empty()) lastSize_ = static_cast<DWORD>(written.back().size());
    // All other steps left at this point look alike to the caller, pending; they part only in wait
    // and overlappedResult.
    if (current_ == Step::done) return TRUE;
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }

  Step current_ = Step::done;
  bool cancelled_ = false;
  DWORD lastSize_ = 0;
};

const std::wstring kOurs =
    LR"(\\?\hid#vid_0416&pid_b500#7&1a2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
const std::wstring kWines =
    LR"(\\?\hid#vid_845e&pid_0001#0&0000&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030})";
const std::wstring kLocked =
    LR"(\\?\hid#vid_046d&pid_c52b&mi_00#8&2f#{4d1e55b2-f16f-11cf-88cb-001111000030})";

// Turns each wide character into one byte, which is right only for ASCII text such as the paths
// here.
std::string utf8(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Byte 0 is the report id and stays 0; the fill starts at byte 1.
std::array<std::uint8_t, kHidReportSize> reportOf(std::uint8_t fill) {
  std::array<std::uint8_t, kHidReportSize> r{};
  r.fill(fill);
  r[0] = 0;
  return r;
}

TEST(SetupApiHid, ListsEveryInterfaceWithItsIdsAndTheScanOpensOurs) {
  ScriptedHid script;
  script.interfaces = {
      {kWines, 0x845E, 0x0001}, {kLocked, 0x046D, 0xC52B, false}, {kOurs, 0x0416, 0xB500}};
  auto backend = ZEF_HidBackend_createSetupApi(script.calls());
  const std::vector<HidBackendDevice> devices = backend->enumerate();
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].path, utf8(kWines));
  EXPECT_EQ(devices[0].vendorId, 0x845E);
  EXPECT_EQ(devices[0].productId, 0x0001);
  // One that will not even be opened to be asked keeps no ids; its path still tells.
  EXPECT_EQ(devices[1].vendorId, 0);
  EXPECT_EQ(devices[2].path, utf8(kOurs));
  EXPECT_EQ(devices[2].vendorId, 0x0416);
  EXPECT_EQ(devices[2].productId, 0xB500);
  EXPECT_TRUE(script.setDestroyed);
  EXPECT_TRUE(script.open.empty()) << "every handle opened to ask for ids is closed";
  // Access 0 asks for neither reading nor writing, so listing can query a device that another
  // program is using.
  for (const ScriptedHid::Opened& o : script.opens) {
    EXPECT_EQ(o.access, 0u);
    EXPECT_EQ(o.share, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE});
  }

  std::string opened;
  // The callback stands in for the open and returns 1 as its handle, which the scan passes on.
  // Ours is last in the list, so the two others have to be passed over first.
  EXPECT_EQ(ZEF_Hid_scan(backend.get(),
                         [&](const std::string& p) {
                           opened = p;
                           return 1;
                         }),
            1);
  EXPECT_EQ(opened, utf8(kOurs));
}

TEST(SetupApiHid, NoDeviceSetListsNothing) {
  ScriptedHid script;
  script.listable = false;
  EXPECT_TRUE(ZEF_HidBackend_createSetupApi(script.calls())->enumerate().empty());
}

TEST(SetupApiHid, OpensOneHandleForReadingAndOneForWritingBothOverlapped) {
  ScriptedHid script;
  script.interfaces = {{kOurs, 0x0416, 0xB500}};
  auto backend = ZEF_HidBackend_createSetupApi(script.calls());
  {
    auto link = backend->open(utf8(kOurs));
    ASSERT_TRUE(link);
    ASSERT_EQ(script.opens.size(), 2u);
    EXPECT_EQ(script.opens[0].access, DWORD{GENERIC_READ});
    EXPECT_EQ(script.opens[1].access, DWORD{GENERIC_WRITE});
    for (const ScriptedHid::Opened& o : script.opens) {
      EXPECT_EQ(o.flags, DWORD{FILE_FLAG_OVERLAPPED});
      EXPECT_EQ(o.share, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE});
    }
    // Counted while the link is alive; the end of this block destroys it, and the next check
    // expects both handles closed.
    EXPECT_EQ(script.open.size(), 2u);
  }
  EXPECT_TRUE(script.open.empty()) << "the link's close closes both handles";

  // The writing handle refused: the reading one is closed again and there is no link.
  script.writeHandleOpens = false;
  EXPECT_FALSE(backend->open(utf8(kOurs)));
  EXPECT_TRUE(script.open.empty());
  EXPECT_FALSE(backend->open("\\\\?\\hid#not-there"));
}

TEST(SetupApiHid, EachTransferEndsWithinItsLimit) {
  struct Case {
    Step step;
    int result;
    int cancels;  // the transfer was cancelled after its limit
  };
  const Case cases[] = {
      {Step::done, 65, 0},
      {Step::pending, 65, 0},
      {Step::gone, -1, 0},
      {Step::goneWhilePending, -1, 0},
      {Step::late, -1, 1},
      // The device went while the cancel was on its way: over all the same.
      {Step::lateThenGone, -1, 1},
  };
  for (const bool writing : {true, false}) {
    for (const Case& c : cases) {
      ScriptedHid script;
      script.interfaces = {{kOurs, 0x0416, 0xB500}};
      // The second step is for the transfer after the case's own, which shows that a failure
      // leaves the link usable.
      script.steps = {c.step, Step::done};
      // The backend is a temporary that ends with this statement, so the link has to work without
      // the caller keeping it.
      auto link = ZEF_HidBackend_createSetupApi(script.calls())->open(utf8(kOurs));
      ASSERT_TRUE(link);
      std::array<std::uint8_t, kHidReportSize> report = reportOf(0x5A);
      const int n = writing ? link->write(report, 1000) : link->read(report, 1000);
      const std::string what =
          std::string(writing ? "write " : "read ") + std::to_string(static_cast<int>(c.step));
      EXPECT_EQ(n, c.result) << what;
      EXPECT_EQ(script.cancels, c.cancels) << what;
      // Only the first wait is compared: after a cancel the backend may wait again, with a limit
      // of its own.
      if (c.step == Step::pending || c.step == Step::late || c.step == Step::lateThenGone) {
        ASSERT_FALSE(script.waits.empty()) << what;
        EXPECT_EQ(script.waits.front(), 1000u) << what << ": the limit is the caller's";
      }
      // The link carries on with the next report.
      EXPECT_EQ(writing ? link->write(report, 1000) : link->read(report, 1000), 65) << what;
    }
  }
}

TEST(SetupApiHid, ATransferTheSystemWillNotCancelBreaksThatSideForGood) {
  ScriptedHid script;
  script.interfaces = {{kOurs, 0x0416, 0xB500}};
  script.steps = {Step::stuck};
  auto link = ZEF_HidBackend_createSetupApi(script.calls())->open(utf8(kOurs));
  ASSERT_TRUE(link);
  std::array<std::uint8_t, kHidReportSize> report = reportOf(1);
  EXPECT_EQ(link->write(report, 1000), -1);
  EXPECT_EQ(script.cancels, 1);
  // The first write used the only scripted step, so a second one that did start would succeed with
  // 65; both the -1 and the unchanged count rule that out.
  const int asked = script.transfers;
  EXPECT_EQ(link->write(report, 1000), -1);
  EXPECT_EQ(script.transfers, asked) << "nothing more is started on the broken side";
  EXPECT_EQ(link->read(report, 1000), 65) << "the reading side is another handle";
}

TEST(SetupApiHid, ReportsTakeTheDevicesOwnLengths) {
  ScriptedHid script;
  script.interfaces = {{kOurs, 0x0416, 0xB500}};
  script.caps.OutputReportByteLength = 9;
  script.caps.InputReportByteLength = 70;
  std::vector<std::uint8_t> incoming(70, 0x33);
  incoming[0] = 0;
  script.reports = {incoming};
  auto link = ZEF_HidBackend_createSetupApi(script.calls())->open(utf8(kOurs));
  ASSERT_TRUE(link);
  std::array<std::uint8_t, kHidReportSize> report = reportOf(0x77);
  // The caller passes 65 bytes, but this device's output reports are 9 long, so the first 9 go out
  // and 9 is the result.
  EXPECT_EQ(link->write(report, 1000), 9);
  ASSERT_EQ(script.written.size(), 1u);
  EXPECT_EQ(script.written[0], std::vector<std::uint8_t>(report.begin(), report.begin() + 9));
  std::array<std::uint8_t, kHidReportSize> in{};
  // The device delivers 70 bytes and the caller's array holds 65: the last 5 are dropped, and
  // index 64 is the last byte kept.
  EXPECT_EQ(link->read(in, 1000), 65) << "at most one report of the protocol";
  EXPECT_EQ(in[64], 0x33);

  // Without caps, the protocol's 65 bytes.
  ScriptedHid plain;
  plain.interfaces = {{kOurs, 0x0416, 0xB500}};
  plain.capsKnown = false;
  auto other = ZEF_HidBackend_createSetupApi(plain.calls())->open(utf8(kOurs));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->write(report, 1000), 65);
  EXPECT_EQ(plain.written.at(0).size(), kHidReportSize);
}

TEST(SetupApiHid, ADeviceGoneMidWriteFailsTheCommand) {
  ScriptedHid script;
  script.interfaces = {{kOurs, 0x0416, 0xB500}};
  // The frame and two data reports go out, the third finds the device gone.
  script.steps = {Step::done, Step::pending, Step::done, Step::goneWhilePending};
  auto backend = ZEF_HidBackend_createSetupApi(script.calls());
  std::unique_ptr<ZEF_HidDevice> device = ZEF_HidDevice_create(backend.get());
  ASSERT_EQ(ZEF_HidDevice_open(device.get(), utf8(kOurs)), 1);
  std::vector<std::uint8_t> data(1024, 0xA5);
  // 1024 bytes need far more than two data reports, so the write is still under way when the
  // fourth transfer, the third data report, fails.
  EXPECT_EQ(ZEF_HidDevice_writeMemory(device.get(), 0x1000, data.data(), data.size(), 0, 0, 0), -4);
  EXPECT_EQ(script.transfers, 4) << "no report after the failed one, no acknowledgement read";
}

// One device, one writer: another Tarnlo (a real process) holding our
// interface refuses this one's open, and says which process it is, before a
// handle of the device is opened for reading or writing.
TEST(SetupApiHid, AnInterfaceAnotherTarnloHoldsIsNeitherOpenedNorWritten) {
  testsupport::TempDir dir;
  testsupport::EnvOverride lockPlace("TMPDIR", dir.path().string());
  ScriptedHid script;
  script.interfaces = {{kOurs, 0x0416, 0xB500}};
  std::shared_ptr<HidBackend> backend = ZEF_HidBackend_createSetupApi(script.calls());
  EXPECT_EQ(backend->lockPath(utf8(kOurs)), utf8(kOurs));
  std::unique_ptr<ZEF_MachineManager> manager = ZEF_MachineManager_create();
  ASSERT_TRUE(manager);
  ZEF_HidMachineDeps deps;
  deps.backend = backend;
  deps.timeoutMs = 10;
  ZEF_MachineHid_register(*manager, deps);
  // Leaves out opens with access 0, which only ask for ids and are allowed while another process
  // holds the device.
  const auto readsOrWrites = [&script] {
    return std::count_if(script.opens.begin(), script.opens.end(),
                         [](const ScriptedHid::Opened& o) { return o.access != 0; });
  };

  // The lock is keyed by the interface's path, the same text lockPath returned above, so both
  // processes contend for one lock.
  testsupport::LockHolder other(testsupport::nodeLock(std::filesystem::path(kOurs)));
  ASSERT_TRUE(other.held());
  std::string refusal;
  EXPECT_EQ(ZEF_Machine_open(manager.get(), ZEF_MACHINE_HID, utf8(kOurs), {}, 0, &refusal), 0);
  EXPECT_EQ(refusal,
            "the device is in use by another Tarnlo (process " + std::to_string(other.pid()) + ")");
  EXPECT_EQ(readsOrWrites(), 0);
  EXPECT_EQ(script.transfers, 0);

  // Once it has let go, the open goes ahead.
  other.letGo();
  (void)ZEF_Machine_open(manager.get(), ZEF_MACHINE_HID, utf8(kOurs), {}, 0, &refusal);
  // One handle for reading and one for writing. The result of the open is ignored, since the
  // scripted device answers reads with zeros only; what counts is that it was reached.
  EXPECT_EQ(readsOrWrites(), 2);
  EXPECT_GT(script.transfers, 0);
}

// The system's own calls. Under Wine: its two virtual HID devices, neither of ours.
TEST(SetupApiHidSystem, EnumeratesWithoutErrorAndFindsNoneOfOurs) {
  auto backend = ZEF_HidBackend_createSetupApi();
  const std::vector<HidBackendDevice> devices = backend->enumerate();
  for (const HidBackendDevice& d : devices) {
    EXPECT_FALSE(d.path.empty());
    EXPECT_FALSE(ZEF_Hid_matchDevice(d)) << d.path;
  }
  // The callback accepts whatever path it is given, so 0 means that the scan found nothing to
  // offer it.
  EXPECT_EQ(ZEF_Hid_scan(backend.get(), [](const std::string&) { return 1; }), 0);
  std::printf("system HID interfaces: %zu\n", devices.size());
}

}  // namespace
