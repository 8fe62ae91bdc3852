// What the latest version query found: the newest package version (-1
// until an index has answered) and where that package can be downloaded.
// The query writes it on its own thread while the window and the Update job
// read it, so every access takes the lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class ZEF_OnlineState {
 public:
  std::int32_t version() const;
  std::string packageUrl() const;
  void setVersion(std::int32_t version);
  // Kept to at most 1023 bytes.
  void setPackageUrl(std::string url);
  // No machine: version -1 and no URL.
  void reset();

 private:
  mutable std::mutex mutex_;
  std::int32_t version_ = -1;
  std::string packageUrl_;
};
