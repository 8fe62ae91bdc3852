#include "app/online_state.h"

#include <utility>

std::int32_t ZEF_OnlineState::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

std::string ZEF_OnlineState::packageUrl() const {
  std::lock_guard lock(mutex_);
  return package_.url;
}

ZEF_OnlinePackage ZEF_OnlineState::package() const {
  std::lock_guard lock(mutex_);
  return package_;
}

void ZEF_OnlineState::setVersion(std::int32_t version) {
  std::lock_guard lock(mutex_);
  version_ = version;
}

void ZEF_OnlineState::setPackageUrl(std::string url) { setPackage({std::move(url), std::nullopt}); }

void ZEF_OnlineState::setPackage(ZEF_OnlinePackage package) {
  // Cut before the lock is taken, since the argument is still private to this call.
  if (package.url.size() > 1023) package.url.resize(1023);
  std::lock_guard lock(mutex_);
  package_ = std::move(package);
}

std::string ZEF_OnlineState::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void ZEF_OnlineState::setFailure(std::string why) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(why);
}

void ZEF_OnlineState::reset() {
  std::lock_guard lock(mutex_);
  version_ = -1;
  package_ = {};
}
