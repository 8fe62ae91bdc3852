#include "zef_common/env.h"

std::optional<std::string> ZEF_Env_getNonEmpty(std::string_view name) {
  std::optional<std::string> value = ZEF_Env_get(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}
