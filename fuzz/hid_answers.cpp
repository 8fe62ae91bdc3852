// Fuzzes the HID machine's reading of a device: the connect-time query
// (version, capacity, main settings sector, APN record, settings block,
// client area and the data stamps) against the device simulator, whose
// answers are tampered with on the way: bytes changed (with the frame's sum
// made right again, or not), reports lost, cut short or pushed in. The flash
// holds what the input puts at the record addresses.
//
// Input: the fuzz/common/named_parts.h form. The word's low 16 bits are the
// firmware version. Names 0-5 go to the main sector (upper, lower), the
// settings block (upper, lower) and the client area (upper, lower); name 6
// holds a 4-byte address and bytes to put there; name 7 the tampering, 5
// bytes an entry: the device report's number (16 bits), what to do, an
// offset and a value.
//
// A device that answers every report is read whole (the query works); one
// that left a report unanswered is not there (the query fails and the link
// is closed); nothing is ever kept from a query that failed.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/check.h"
#include "common/named_parts.h"
#include "machine/hid/hid_backend.h"
#include "machine/hid/hid_frame.h"
#include "machine/hid/hid_machine.h"
#include "platform/sim/hid_sim_device.h"
#include "platform/sim/hid_sim_flash.h"

using fuzz::check;

namespace {

constexpr std::uint32_t kCapacity = 256 * 1024;
constexpr std::array<std::uint32_t, 6> kPartAddress = {
    kZEF_HidMainUpper,     kZEF_HidMainLower,   kZEF_HidSettingsUpper,
    kZEF_HidSettingsLower, kZEF_HidClientUpper, kZEF_HidClientLower,
};
constexpr std::uint8_t kAtAddressPart = 6;
constexpr std::uint8_t kTamperPart = 7;

enum Action : std::uint8_t { setSealed, setRaw, lose, cutShort, pushIn, kActions };

struct Tamper {
  std::uint16_t report;
  Action action;
  std::uint8_t offset;
  std::uint8_t value;
};

struct Tally {
  bool unanswered = false;  // a report the host asked for did not come
  bool touched = false;     // any tampering took effect
};

void seal(std::span<std::uint8_t> payload) {
  ZEF_HidFrame frame = ZEF_HidFrame_fromPayload(payload);
  const std::uint32_t sum = ZEF_HidFrame_sum(frame);
  for (int i = 0; i < 4; ++i)
    payload[ZEF_HidFrame::kChecksumAt + i] = static_cast<std::uint8_t>(sum >> (8 * i));
}

class TamperLink final : public HidBackendLink {
 public:
  TamperLink(std::shared_ptr<ZEF_SimHidDevice> device, std::vector<Tamper> tampers, Tally* tally)
      : device_(std::move(device)), tampers_(std::move(tampers)), tally_(tally) {}

  int write(std::span<const std::uint8_t, kHidReportSize> report, int) override {
    return device_->hostReport(report.subspan(1)) ? static_cast<int>(kHidReportSize) : -1;
  }

  int read(std::span<std::uint8_t, kHidReportSize> report, int) override {
    const std::uint16_t n = reports_++;
    report[0] = 0;
    const std::span<std::uint8_t> payload = report.subspan(1);
    int length = static_cast<int>(kHidReportSize);
    bool haveReport = false;
    for (const Tamper& t : tampers_) {
      if (t.report != n || t.action != pushIn) continue;
      std::fill(payload.begin(), payload.end(), t.value);
      tally_->touched = true;
      return length;  // the device's own report comes next time
    }
    ZEF_SimHidDevice::Report own;
    if (!device_->deviceReport(own)) {
      tally_->unanswered = true;
      return -1;
    }
    std::copy(own.begin(), own.end(), payload.begin());
    haveReport = true;
    for (const Tamper& t : tampers_) {
      if (t.report != n) continue;
      tally_->touched = true;
      switch (t.action) {
        case setSealed:
        case setRaw:
          payload[t.offset % kHidPayloadSize] = t.value;
          if (t.action == setSealed) seal(payload);
          break;
        case lose:
          tally_->unanswered = true;
          return -1;
        case cutShort:
          length = std::min(length, t.offset % static_cast<int>(kHidReportSize));
          break;
        default:
          break;
      }
    }
    (void)haveReport;
    return length;
  }

 private:
  std::shared_ptr<ZEF_SimHidDevice> device_;
  std::vector<Tamper> tampers_;
  Tally* tally_;
  std::uint16_t reports_ = 0;
};

class TamperBackend final : public HidBackend {
 public:
  TamperBackend(std::shared_ptr<ZEF_SimHidDevice> device, std::vector<Tamper> tampers, Tally* tally)
      : device_(std::move(device)), tampers_(std::move(tampers)), tally_(tally) {}
  std::vector<HidBackendDevice> enumerate() override {
    return {{"fuzz", kHidVendorId, kHidProductId}};
  }
  std::unique_ptr<HidBackendLink> open(std::string_view path) override {
    if (path != "fuzz") return nullptr;
    return std::make_unique<TamperLink>(device_, tampers_, tally_);
  }

 private:
  std::shared_ptr<ZEF_SimHidDevice> device_;
  std::vector<Tamper> tampers_;
  Tally* tally_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::NamedParts input = fuzz::readParts({data, size});
  std::string error;
  std::unique_ptr<ZEF_SimHidFlash> flash = ZEF_SimHidFlash::open("", kCapacity, &error);
  check(flash != nullptr);
  std::vector<Tamper> tampers;
  for (const fuzz::NamedPart& part : input.parts) {
    if (part.name < kPartAddress.size()) {
      const std::size_t room = kCapacity - kPartAddress[part.name];
      (void)flash->store(kPartAddress[part.name],
                         part.bytes.first(std::min(part.bytes.size(), room)));
    } else if (part.name == kAtAddressPart && part.bytes.size() > 4) {
      const std::uint32_t at = (part.bytes[0] | part.bytes[1] << 8 | part.bytes[2] << 16 |
                                static_cast<std::uint32_t>(part.bytes[3]) << 24) %
                               kCapacity;
      const auto bytes = part.bytes.subspan(4);
      (void)flash->store(at, bytes.first(std::min<std::size_t>(bytes.size(), kCapacity - at)));
    } else if (part.name == kTamperPart) {
      for (std::size_t i = 0; i + 5 <= part.bytes.size() && tampers.size() < 64; i += 5) {
        tampers.push_back({static_cast<std::uint16_t>(part.bytes[i] | part.bytes[i + 1] << 8),
                           static_cast<Action>(part.bytes[i + 2] % kActions), part.bytes[i + 3],
                           part.bytes[i + 4]});
      }
    }
  }
  const std::uint32_t firmware = input.word & 0xFFFF;
  auto device = std::make_shared<ZEF_SimHidDevice>(std::move(flash), firmware, ZEF_SimHidFaults{},
                                                   nullptr, false);
  Tally tally;
  ZEF_HidMachineDeps deps;
  deps.backend = std::make_shared<TamperBackend>(device, tampers, &tally);
  deps.timeoutMs = 0;
  const std::shared_ptr<ZEF_MachineHid> machine = ZEF_MachineHid_create(nullptr, deps);
  check(machine != nullptr);
  const ZEF_HidRecords before = machine->records();

  const int opened = machine->open("fuzz");
  check(opened == 0 || opened == 1);
  if (!tally.touched) check(opened == 1);
  if (tally.unanswered) check(opened == 0);
  if (opened == 1) {
    check(machine->connected());
    const ZEF_HidRecords r = machine->records();
    check(r.info.platform() == (r.upperLayout ? ZEF_Platform::hidUpper : ZEF_Platform::hidLower));
    if (!tally.touched) {
      check(r.firmwareVersion == firmware);
      check(r.info.capacity() ==
            (firmware < kZEF_HidCapacityFirmware ? kZEF_HidFixedCapacity : kCapacity));
    }
  } else {
    check(!machine->connected());
    const ZEF_HidRecords r = machine->records();
    check(r.info == before.info && r.client.bytes == before.client.bytes &&
          r.settings == before.settings);
  }
  return 0;
}
