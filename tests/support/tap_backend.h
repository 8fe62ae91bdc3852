// A HID backend in front of another one that hands out each link it opens
// wrapped as Link(inner link, tap), so that a test sees (or spoils) what
// crosses it.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "machine/hid/hid_backend.h"

namespace testsupport {

template <class Link, class Tap>
class TapBackend : public HidBackend {
 public:
  // `inner` outlives this backend.
  TapBackend(HidBackend* inner, Tap* tap) : inner_(inner), tap_(tap) {}
  // Keeps `inner` alive as long as this backend.
  TapBackend(std::shared_ptr<HidBackend> inner, Tap* tap)
      : owned_(std::move(inner)), inner_(owned_.get()), tap_(tap) {}

  std::vector<HidBackendDevice> enumerate() override { return inner_->enumerate(); }
  std::unique_ptr<HidBackendLink> open(std::string_view path) override {
    std::unique_ptr<HidBackendLink> link = inner_->open(path);
    if (!link) return nullptr;
    return std::make_unique<Link>(std::move(link), tap_);
  }

 private:
  std::shared_ptr<HidBackend> owned_;
  HidBackend* inner_;
  Tap* tap_;
};

}  // namespace testsupport
