/*
 * Joins the path of a tool's folder by name, creating nothing.
 */
#include "zef_common/data_home.h"

std::filesystem::path ZEF_Path_userTool(std::string_view tool) {
  const std::filesystem::path home = ZEF_Path_dataHome();
  if (home.empty() || tool.empty()) return {};
  return home / "tools" / tool;
}
