// A slot for a device link (an open HID handle pair, say) that one thread
// may close while another is in the middle of a transfer over it. Closing
// empties the slot; a transfer that leased the link before keeps it alive
// until the lease ends, so the handles are released only after the last
// transfer over them returns. The next transfer finds the slot empty and
// fails cleanly.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace zef::machine {

template <class Link>
class LinkSlot {
 public:
  // Replaces any link held before (that one lives on in its leases).
  void open(std::shared_ptr<Link> link) {
    std::lock_guard<std::mutex> guard(lock_);
    link_ = std::move(link);
  }
  void close() {
    std::shared_ptr<Link> dropped;
    {
      std::lock_guard<std::mutex> guard(lock_);
      dropped = std::move(link_);
    }
    // `dropped` goes here, outside the lock: when it was the last owner the
    // link's own close runs without holding up other callers.
  }
  bool isOpen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return link_ != nullptr;
  }
  // Hold the result for the whole transfer; null when the slot is closed.
  std::shared_ptr<Link> lease() const {
    std::lock_guard<std::mutex> guard(lock_);
    return link_;
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<Link> link_;
};

}  // namespace zef::machine
