#include "app/online_state.h"

std::int32_t ZEF_OnlineState::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

std::string ZEF_OnlineState::packageUrl() const {
  std::lock_guard lock(mutex_);
  return packageUrl_;
}

void ZEF_OnlineState::setVersion(std::int32_t version) {
  std::lock_guard lock(mutex_);
  version_ = version;
}

void ZEF_OnlineState::setPackageUrl(std::string url) {
  if (url.size() > 1023) url.resize(1023);
  std::lock_guard lock(mutex_);
  packageUrl_ = std::move(url);
}

void ZEF_OnlineState::reset() {
  std::lock_guard lock(mutex_);
  version_ = -1;
  packageUrl_.clear();
}
