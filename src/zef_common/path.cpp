#include "zef_common/path.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

std::filesystem::path ZEF_Path_exeFolder() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path();
}

namespace {

// A folder only this user can enter: a real directory (not a link), owned by
// us, with no access for the group or others.
bool isPrivateFolder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::filesystem::path ZEF_Path_privateTemp(const std::filesystem::path& base) {
  const std::filesystem::path folder = base / ("tarnlo-" + std::to_string(::geteuid()));
  ::mkdir(folder.c_str(), 0700);
  if (isPrivateFolder(folder)) return folder;
  // Someone else holds the name: a fresh folder of our own for this run.
  std::string pattern = (folder.string() + "-XXXXXX");
  if (::mkdtemp(pattern.data())) return pattern;
  return {};
}

std::filesystem::path ZEF_Path_temp(std::string_view name) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::filesystem::path folder;
  if (tmpdir && *tmpdir) {
    folder = tmpdir;
  } else {
    // The shared /tmp lets other users plant links at our fixed names, so
    // the program works in a folder of its own under it, made once a run.
    static std::once_flag once;
    static std::filesystem::path privateFolder;
    std::call_once(once, [] { privateFolder = ZEF_Path_privateTemp("/tmp"); });
    folder = privateFolder;
    if (folder.empty()) return {};
  }
  if (name.empty()) return folder;
  return folder / name;
}

namespace {

// A run folder's mark ".alive", locked for as long as the folder's process lives: the kernel
// drops the lock however the process ends, so a later run tells a folder left by a crash from
// one in use, whatever the process ids say. Made under another name and locked before it takes
// its own, so no one ever sees it unlocked. The descriptor, or -1.
int markAlive(const std::filesystem::path& folder) {
  const std::filesystem::path fresh = folder / ".alive-new";
  const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      ::rename(fresh.c_str(), (folder / ".alive").c_str()) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Removes from base the run folders of this user's processes that ended without removing
// theirs. A folder without the mark (being made, or made before there was one) stays.
void removeLeftovers(const std::filesystem::path& base) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path folder = it->path();
    if (folder.filename().string().rfind("run-", 0) != 0) continue;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    const int fd = ::open((folder / ".alive").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code removed;
      std::filesystem::remove_all(folder, removed);
    }
    ::close(fd);
  }
}

// The run folders this process made, one for each temporary folder it used.
struct RunFolders {
  struct Made {
    std::filesystem::path base;
    std::filesystem::path folder;
    int alive = -1;  // the mark's descriptor, holding its lock
  };
  std::mutex lock;
  pid_t owner = 0;
  std::vector<Made> made;

  // With the lock held.
  void forgetIfForked() {
    if (owner == ::getpid()) return;
    owner = ::getpid();
    made.clear();  // the parent's, not ours to remove (their marks stay locked while it lives)
  }
  void removeAll() {
    std::lock_guard guard(lock);
    forgetIfForked();
    for (const Made& m : made) {
      std::error_code ec;
      std::filesystem::remove_all(m.folder, ec);  // links inside are removed, never followed
      if (m.alive >= 0) ::close(m.alive);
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

}  // namespace

std::filesystem::path ZEF_Path_run(std::string_view name) {
  const std::filesystem::path base = ZEF_Path_temp();
  if (base.empty()) return {};
  RunFolders& r = runFolders();
  std::lock_guard guard(r.lock);
  r.forgetIfForked();
  auto it = std::find_if(r.made.begin(), r.made.end(),
                         [&](const RunFolders::Made& m) { return m.base == base; });
  if (it == r.made.end() || !isPrivateFolder(it->folder)) {
    std::string pattern = (base / ("run-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    const int alive = markAlive(pattern);
    if (it == r.made.end()) {
      r.made.push_back({base, pattern, alive});
      it = r.made.end() - 1;
    } else {
      if (it->alive >= 0) ::close(it->alive);
      it->folder = pattern;
      it->alive = alive;
    }
    removeLeftovers(base);
  }
  if (name.empty()) return it->folder;
  return it->folder / name;
}

void ZEF_Path_removeRun() { runFolders().removeAll(); }

std::filesystem::path ZEF_Path_partialFor(const std::filesystem::path& file) {
  std::filesystem::path partial = file;
  partial += "." + std::to_string(::getpid()) + ".part";
  return partial;
}

bool ZEF_Path_sameRoot(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto norm = [](const std::filesystem::path& p) {
    std::filesystem::path n = p.lexically_normal();
    if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
    return n;
  };
  return !a.empty() && norm(a) == norm(b);
}
