/*
 * Finds a section's entry in the constant table by one-based number or exact name, returning
 * pointers that the caller must not free.
 */
#include "package/section_table.h"

using zef::package::kSectionCount;
using zef::package::kSections;
using zef::package::SectionInfo;

const SectionInfo* ZEF_Section_byIndex(int n) {
  if (n < 1 || n > kSectionCount) return nullptr;
  return &kSections[static_cast<std::size_t>(n - 1)];
}

const SectionInfo* ZEF_Section_byName(std::string_view name) {
  for (const auto& s : kSections)
    if (s.name == name) return &s;
  return nullptr;
}
