#include "zef_common/path.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "zef_common/dir.h"
#include "zef_common/path_system.h"
#include "zef_common/path_text.h"

std::filesystem::path ZEF_Path_privateTemp(const std::filesystem::path& base) {
  const std::filesystem::path folder = base / ZEF_System_privateTempName();
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  if (ZEF_System_isPrivateFolder(folder)) return folder;
  // Someone else holds the name: a fresh folder of our own for this run.
  return ZEF_System_makeUniqueFolder(base, ZEF_Path_toUtf8(folder.filename()) + "-");
}

std::filesystem::path ZEF_Path_temp(std::string_view name) {
  std::filesystem::path folder = ZEF_System_tmpdir();
  if (folder.empty()) {
    // A shared temporary folder lets other users plant links at our fixed
    // names, so the program works in a folder of its own in it, made once a run.
    static std::once_flag once;
    static std::filesystem::path privateFolder;
    std::call_once(once, [] {
      const std::filesystem::path base = ZEF_System_tempBase();
      if (!base.empty()) privateFolder = ZEF_Path_privateTemp(base);
    });
    folder = privateFolder;
    if (folder.empty()) return {};
  }
  if (name.empty()) return folder;
  return folder / ZEF_Path_fromUtf8(name);
}

std::string ZEF_Path_tempProblem() {
  const std::filesystem::path tmpdir = ZEF_System_tmpdir();
  const std::filesystem::path base = tmpdir.empty() ? ZEF_System_tempBase() : tmpdir;
  if (base.empty()) return "the system names no temporary folder";
  const std::string named = "the temporary folder " + ZEF_Path_toUtf8(base) +
                            (tmpdir.empty() ? std::string() : std::string(" (TMPDIR)"));
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(base, ec);
  if (!std::filesystem::exists(status)) return named + " does not exist";
  if (!std::filesystem::is_directory(status)) return named + " is not a folder";
  return "no folder of this program's can be made in " + named;
}

namespace {

// The run folders this process made, one for each temporary folder it used.
struct RunFolders {
  struct Made {
    std::filesystem::path base;
    std::filesystem::path folder;
    ZEF_OsFile alive;  // the mark, held
  };
  std::mutex lock;
  long owner = 0;
  std::vector<Made> made;

  // With the lock held.
  void forgetIfForked() {
    if (owner == ZEF_System_processId()) return;
    owner = ZEF_System_processId();
    // The parent's, not ours to remove (their marks stay held while it lives). Their
    // descriptors are ours too after a fork; leaving them open keeps the parent's marks held.
    for (Made& m : made) (void)m.alive.release();
    made.clear();
  }
  void removeAll() {
    std::lock_guard guard(lock);
    forgetIfForked();
    for (Made& m : made) {
      m.alive.close();               // Windows removes no file that is open
      ZEF_Dir_deleteTree(m.folder);  // links inside are removed, never followed
    }
    made.clear();
  }
};

RunFolders& runFolders() {
  // Never destroyed: the exit handler may run after other statics have gone.
  static RunFolders* folders = [] {
    auto* made = new RunFolders;
    std::atexit([] { runFolders().removeAll(); });
    return made;
  }();
  return *folders;
}

// Removes from base the run folders of this user's processes that ended without removing
// theirs.
void removeLeftovers(const std::filesystem::path& base) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path folder = it->path();
    if (ZEF_Path_toUtf8(folder.filename()).rfind("run-", 0) != 0) continue;
    ZEF_System_removeIfLeftover(folder);
  }
}

}  // namespace

std::filesystem::path ZEF_Path_run(std::string_view name) {
  const std::filesystem::path base = ZEF_Path_temp();
  if (base.empty()) return {};
  RunFolders& r = runFolders();
  std::lock_guard guard(r.lock);
  r.forgetIfForked();
  auto it = std::find_if(r.made.begin(), r.made.end(),
                         [&](const RunFolders::Made& m) { return m.base == base; });
  if (it == r.made.end() || !ZEF_System_isPrivateFolder(it->folder)) {
    const std::filesystem::path folder =
        ZEF_System_makeUniqueFolder(base, "run-" + std::to_string(ZEF_System_processId()) + "-");
    if (folder.empty()) return {};
    ZEF_OsFile alive = ZEF_System_markAlive(folder);
    if (it == r.made.end()) {
      r.made.push_back({base, folder, std::move(alive)});
      it = r.made.end() - 1;
    } else {
      it->folder = folder;
      it->alive = std::move(alive);
    }
    removeLeftovers(base);
  }
  if (name.empty()) return it->folder;
  return it->folder / ZEF_Path_fromUtf8(name);
}

void ZEF_Path_removeRun() { runFolders().removeAll(); }

std::filesystem::path ZEF_Path_partialFor(const std::filesystem::path& file) {
  std::filesystem::path partial = file;
  partial += "." + std::to_string(ZEF_System_processId()) + ".part";
  return partial;
}

std::filesystem::path ZEF_Path_driveRoot(const std::filesystem::path& root) {
  using Text = std::filesystem::path::string_type;
  const Text name = root.root_name().native();
  // Only a Windows path has a root name; a drive's is a letter and a colon.
  if (name.size() != 2 || name[1] != ':') return root;
  Text letter = name;
  if (letter[0] >= 'a' && letter[0] <= 'z')
    letter[0] = static_cast<Text::value_type>(letter[0] - 'a' + 'A');
  std::filesystem::path fixed(letter);
  if (root.has_root_directory()) {
    fixed += root.root_directory().native();
  } else if (root.relative_path().empty()) {
    fixed += std::filesystem::path::preferred_separator;
  } else {
    return root;  // "e:folder" is relative to the drive's current folder: not a root to guess
  }
  return fixed / root.relative_path();
}

bool ZEF_Path_sameRoot(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto norm = [](const std::filesystem::path& p) {
    std::filesystem::path n = ZEF_Path_driveRoot(p).lexically_normal();
    if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
    return n;
  };
  return !a.empty() && norm(a) == norm(b);
}
