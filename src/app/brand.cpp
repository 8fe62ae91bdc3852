/*
 * Finds the update index URL: the override first, then the environment variable, then the table
 * row of the built-in brand code. The override is shared by all threads behind one mutex.
 */
#include "app/brand.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex& overrideMutex() {
  static std::mutex m;
  return m;
}

std::optional<std::string>& overrideUrl() {
  static std::optional<std::string> url;
  return url;
}

}  // namespace

std::optional<std::string> ZEF_Brand_lookup(std::string_view brandCode,
                                            std::span<const zef_settings::BrandRow> table) {
  for (const auto& row : table)
    if (row.code == brandCode) return std::string(row.indexUrl);
  return std::nullopt;
}

std::optional<std::string> ZEF_Brand_indexUrl() {
  {
    std::lock_guard lock(overrideMutex());
    // Any set override wins, even an empty text, whereas an empty environment variable falls
    // through to the table.
    if (overrideUrl()) return overrideUrl();
  }
  if (const char* fromEnvironment = std::getenv(kZEF_IndexUrlVariable);
      fromEnvironment && *fromEnvironment)
    return std::string(fromEnvironment);
  return ZEF_Brand_lookup(zef_settings::kBrandCode, zef_settings::kBrandTable);
}

void ZEF_Brand_setIndexUrlOverride(std::optional<std::string> url) {
  std::lock_guard lock(overrideMutex());
  overrideUrl() = std::move(url);
}
