/*
 * Both directions pass the wide native string, so no narrow path conversion takes part.
 */
#include "zef_common/path_text.h"

#include "zef_common/wide_text.h"

std::filesystem::path ZEF_Path_fromUtf8(std::string_view text) {
  return std::filesystem::path(ZEF_Wide_fromUtf8(text));
}

std::string ZEF_Path_toUtf8(const std::filesystem::path& path) {
  return ZEF_Wide_toUtf8(path.native());
}
