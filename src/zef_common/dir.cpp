#include "zef_common/dir.h"

#include <system_error>

#include "zef_common/nolink_file.h"

namespace fs = std::filesystem;

bool ZEF_Dir_createPath(const fs::path& path) {
  fs::path folder = path.parent_path();
  if (folder.empty()) return true;
  std::error_code error;
  fs::create_directories(folder, error);
  return !error && fs::is_directory(folder, error);
}

namespace {

// Returns false when the walk was stopped; count is -1 after a listing failure.
bool walk(const fs::path& folder, const ZEF_FileVisitor& visit, bool recurse, int& count) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    count = -1;
    return false;
  }
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    // A link counts as a file when it leads to one; links to folders are not
    // walked, so a walk cannot loop or leave the tree. (On Windows the status
    // of a junction or a folder link is its target's: ask about links apart.)
    const bool link = ZEF_NoLink_isLink(it->path());
    std::error_code dangling;  // a link that leads nowhere is neither
    const fs::file_status target = it->status(dangling);
    if (fs::is_regular_file(target)) {
      ++count;
      if (visit && visit(it->path()) != 0) return false;
    } else if (!link && fs::is_directory(target) && recurse) {
      if (!walk(it->path(), visit, recurse, count)) return false;
    }
  }
  if (error) {
    count = -1;
    return false;
  }
  return true;
}

void removeBelow(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code entryError;
    fs::file_status status = it->symlink_status(entryError);
    if (!entryError && fs::is_directory(status) && !ZEF_NoLink_isLink(it->path())) {
      removeBelow(it->path());
    }
    fs::remove(it->path(), entryError);
  }
}

}  // namespace

int ZEF_Dir_forEachFile(const fs::path& folder, const ZEF_FileVisitor& visit, bool recurse) {
  int count = 0;
  walk(folder, visit, recurse, count);
  return count;
}

bool ZEF_Dir_deleteTree(const fs::path& folder) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(folder, error);
  if (!fs::exists(status)) return true;
  if (fs::is_directory(status) && !ZEF_NoLink_isLink(folder)) removeBelow(folder);
  fs::remove(folder, error);
  return !fs::exists(fs::symlink_status(folder, error));
}
