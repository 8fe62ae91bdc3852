#include "machine/disk/disk_backup_plan.h"

#include <algorithm>
#include <system_error>

#include "machine/backup_file.h"
#include "zef_common/nolink_file.h"

std::vector<std::string> ZEF_DiskBackup_files(const std::filesystem::path& root, bool all) {
  std::vector<std::string> files;
  for (std::string_view name : kZEF_DiskDataFiles) {
    if (ZEF_NoLink_isFile(root / name) == 1) files.emplace_back(name);
  }
  if (!all) return files;
  std::vector<std::string> others;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    if (!ZEF_Backup_isFileName(name) || ZEF_NoLink_isFile(entry.path()) != 1) continue;
    if (std::find(files.begin(), files.end(), name) == files.end()) others.push_back(name);
  }
  std::sort(others.begin(), others.end());
  files.insert(files.end(), others.begin(), others.end());
  return files;
}
