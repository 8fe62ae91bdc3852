// A HID backend in front of another one whose links let a test see, and
// spoil, what crosses them: every report the host writes is kept with its
// number, a hook runs as each goes out (before the device gets it, as a
// removal handled meanwhile on another thread would), and single reads can
// be made to give a chosen transfer count instead of reading.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "machine/hid/hid_backend.h"

namespace testsupport {

using HidReport = std::array<std::uint8_t, kHidReportSize>;

class HidTap {
 public:
  struct Write {
    std::uint64_t number = 0;  // 1-based, counted since the tap was made
    HidReport report{};
  };

  // Runs on the transfer's thread for each report the host writes.
  std::function<void(const Write&)> onWrite;
  // 1-based read number -> the transfer count to give instead of reading.
  // Set before the transfers start.
  std::map<int, int> readOverride;

  // What the host wrote since the last clear().
  std::vector<Write> writes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return writes_;
  }
  std::vector<HidReport> sent() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<HidReport> reports;
    for (const Write& w : writes_) reports.push_back(w.report);
    return reports;
  }
  // Forgets what was written; the numbering goes on.
  void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    writes_.clear();
  }
  int reads() const {
    std::lock_guard<std::mutex> guard(lock_);
    return reads_;
  }

  // For the link.
  Write recordWrite(std::span<const std::uint8_t, kHidReportSize> report) {
    Write w;
    std::copy(report.begin(), report.end(), w.report.begin());
    std::lock_guard<std::mutex> guard(lock_);
    w.number = ++writeCount_;
    writes_.push_back(w);
    return w;
  }
  int countRead() {
    std::lock_guard<std::mutex> guard(lock_);
    return ++reads_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<Write> writes_;
  std::uint64_t writeCount_ = 0;
  int reads_ = 0;
};

class HidTapLink : public HidBackendLink {
 public:
  HidTapLink(std::unique_ptr<HidBackendLink> inner, HidTap* tap)
      : inner_(std::move(inner)), tap_(tap) {}

  int write(std::span<const std::uint8_t, kHidReportSize> report, int timeoutMs) override {
    const HidTap::Write written = tap_->recordWrite(report);
    if (tap_->onWrite) tap_->onWrite(written);
    return inner_->write(report, timeoutMs);
  }
  int read(std::span<std::uint8_t, kHidReportSize> report, int timeoutMs) override {
    const int number = tap_->countRead();
    const auto it = tap_->readOverride.find(number);
    if (it != tap_->readOverride.end()) return it->second;
    return inner_->read(report, timeoutMs);
  }

 private:
  std::unique_ptr<HidBackendLink> inner_;
  HidTap* tap_;
};

class HidTapBackend : public HidBackend {
 public:
  // `inner` outlives this backend.
  HidTapBackend(HidBackend* inner, HidTap* tap) : inner_(inner), tap_(tap) {}
  // Keeps `inner` alive as long as this backend.
  HidTapBackend(std::shared_ptr<HidBackend> inner, HidTap* tap)
      : owned_(std::move(inner)), inner_(owned_.get()), tap_(tap) {}

  std::vector<HidBackendDevice> enumerate() override { return inner_->enumerate(); }
  std::unique_ptr<HidBackendLink> open(std::string_view path) override {
    std::unique_ptr<HidBackendLink> link = inner_->open(path);
    if (!link) return nullptr;
    return std::make_unique<HidTapLink>(std::move(link), tap_);
  }
  std::string lockPath(std::string_view path) override { return inner_->lockPath(path); }

 private:
  std::shared_ptr<HidBackend> owned_;
  HidBackend* inner_;
  HidTap* tap_;
};

}  // namespace testsupport
