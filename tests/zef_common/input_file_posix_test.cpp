// The input file checks on what only POSIX systems have: links, a FIFO that
// must not block, a device, a socket, and files the reader may not read (as an
// unprivileged user).
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "input_cases.h"
#include "support/temp_dir.h"
#include "zef_common/input_file.h"

using testsupport::TempDir;

namespace {

constexpr uid_t kNobody = 65534;

std::filesystem::path makeSocket(const TempDir& dir) {
  const auto path = dir.path() / "sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);  // the name stays
  return path;
}

}  // namespace

std::vector<InputCase> systemInputCases(const TempDir& dir, const std::filesystem::path& regular) {
  const auto fifo = dir.path() / "pipe";
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto link = dir.path() / "link";
  std::filesystem::create_symlink(regular, link);
  const auto dangling = dir.path() / "dangling";
  std::filesystem::create_symlink(dir.path() / "gone", dangling);
  const auto loop = dir.path() / "loop";
  std::filesystem::create_symlink(loop, loop);
  return {
      {link, ZEF_InputProblem::none, ""},
      {fifo, ZEF_InputProblem::fifo, "is a FIFO (named pipe), not a file"},
      {"/dev/null", ZEF_InputProblem::device, "is a device, not a file"},
      {makeSocket(dir), ZEF_InputProblem::socket, "is a socket, not a file"},
      {dangling, ZEF_InputProblem::missing, "no such file"},
      {loop, ZEF_InputProblem::other, "cannot be read: Too many levels of symbolic links"},
  };
}

void releaseBlockedOpen(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
}

namespace {

// Files this user may not read: a file without read permission, and one in a
// folder that may not be entered. Run as nobody in a child when the test is
// root (root reads everything).
TEST(InputFile, NoPermissionIsSaid) {
  TempDir dir;
  const auto locked = dir.put("locked.bin", std::string("x"));
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const auto closedFolder = dir.path() / "closed";
  std::filesystem::create_directory(closedFolder);
  const auto inside = dir.put("closed/inside.bin", std::string("x"));
  ASSERT_EQ(::chmod(closedFolder.c_str(), 0), 0);
  // The temporary folder itself must be reachable for the other user.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

  auto check = [&] {
    int failures = 0;
    for (const auto& path : {locked, inside}) {
      const auto opened = ZEF_InputFile_open(path);
      if (ZEF_Input_problem(path) != ZEF_InputProblem::noPermission) ++failures;
      if (opened || opened.error() != "cannot be read: no permission") ++failures;
    }
    return failures;
  };
  if (::geteuid() != 0) {
    EXPECT_EQ(check(), 0);
  } else {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        ::_exit(100);
      ::_exit(check());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot become nobody here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks as nobody";
  }
  ::chmod(closedFolder.c_str(), 0700);  // so that the folder can be removed
}

}  // namespace
