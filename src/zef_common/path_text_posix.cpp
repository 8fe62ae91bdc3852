#include "zef_common/path_text.h"

// File names here are bytes, shown as UTF-8: nothing to convert.
std::filesystem::path ZEF_Path_fromUtf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string ZEF_Path_toUtf8(const std::filesystem::path& path) { return path.string(); }
