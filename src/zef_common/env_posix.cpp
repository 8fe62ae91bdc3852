#include <stdlib.h>

#include <string>

#include "zef_common/env.h"

extern char** environ;

std::optional<std::string> ZEF_Env_get(std::string_view name) {
  const char* value = ::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool ZEF_Env_set(std::string_view name, const std::optional<std::string>& value) {
  const std::string key(name);
  return (value ? ::setenv(key.c_str(), value->c_str(), 1) : ::unsetenv(key.c_str())) == 0;
}

std::vector<std::string> ZEF_Env_all() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

bool ZEF_Env_sameName(std::string_view a, std::string_view b) { return a == b; }
