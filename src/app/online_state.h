// What the latest version query found: the newest package version (-1
// until an index has answered), where that package can be downloaded and,
// when the index gives it, the package's SHA-256. The query writes it on
// its own thread while the window and the Update job read it, so every
// access takes the lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// The package an index names: its URL (at most 1023 bytes) and digest text.
struct ZEF_OnlinePackage {
  std::string url;
  std::optional<std::string> sha256;
};

class ZEF_OnlineState {
 public:
  std::int32_t version() const;
  std::string packageUrl() const;
  // URL and digest together, as one index gave them.
  ZEF_OnlinePackage package() const;
  void setVersion(std::int32_t version);
  // Kept to at most 1023 bytes; the package then has no digest.
  void setPackageUrl(std::string url);
  void setPackage(ZEF_OnlinePackage package);
  // No machine: version -1, no URL and no digest.
  void reset();
  // Why the latest query found no version ("cannot be read: 404 Not Found",
  // "was read but names no version"); empty after one that found one. For a
  // reason printed in full: the window shows its one fixed text.
  std::string failure() const;
  void setFailure(std::string why);

 private:
  mutable std::mutex mutex_;
  std::int32_t version_ = -1;
  ZEF_OnlinePackage package_;
  std::string failure_;
};
