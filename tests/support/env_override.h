// Sets or clears an environment variable for one scope; the earlier value comes back after it.
#pragma once

#include <optional>
#include <string>

#include "zef_common/env.h"

namespace testsupport {

class EnvOverride {
 public:
  EnvOverride(const char* name, std::optional<std::string> value)
      : name_(name), previous_(ZEF_Env_get(name)) {
    ZEF_Env_set(name_, value);
  }
  ~EnvOverride() { ZEF_Env_set(name_, previous_); }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace testsupport
