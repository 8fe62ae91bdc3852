// ZEF_InputFile_open and ZEF_Input_problem on real files of every kind: a
// regular file, a link, a folder, a FIFO (which must not block), a device, a
// socket, missing names, files the reader may not read (as an unprivileged
// user), and a sparse file past 4 GiB whose size must not wrap.
#include "zef_common/input_file.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>

#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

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

TEST(InputFile, EveryKindOfNameGetsItsReason) {
  TempDir dir;
  const auto regular = dir.put("file.bin", std::string("12345"));
  const auto fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "folder");
  const auto link = dir.path() / "link";
  std::filesystem::create_symlink(regular, link);
  const auto dangling = dir.path() / "dangling";
  std::filesystem::create_symlink(dir.path() / "gone", dangling);
  const auto loop = dir.path() / "loop";
  std::filesystem::create_symlink(loop, loop);

  struct Case {
    std::filesystem::path path;
    ZEF_InputProblem problem;
    const char* reason;  // what ZEF_InputFile_open says
  };
  const Case cases[] = {
      {regular, ZEF_InputProblem::none, ""},
      {link, ZEF_InputProblem::none, ""},
      {fifo, ZEF_InputProblem::fifo, "is a FIFO (named pipe), not a file"},
      {dir.path() / "folder", ZEF_InputProblem::folder, "is a folder, not a file"},
      {"/dev/null", ZEF_InputProblem::device, "is a device, not a file"},
      {makeSocket(dir), ZEF_InputProblem::socket, "is a socket, not a file"},
      {dir.path() / "missing", ZEF_InputProblem::missing, "no such file"},
      {dangling, ZEF_InputProblem::missing, "no such file"},
      {regular / "below", ZEF_InputProblem::notAFolder,
       "no such file (a part of its path is not a folder)"},
      {loop, ZEF_InputProblem::other, "cannot be read: Too many levels of symbolic links"},
      {"", ZEF_InputProblem::missing, "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    // Each on a thread with a time limit: a FIFO that blocked would hang here.
    auto future = std::async(std::launch::async, [&c] {
      return std::make_pair(ZEF_Input_problem(c.path), ZEF_InputFile_open(c.path));
    });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      const int fd = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK);  // releases a blocked open
      if (fd >= 0) ::close(fd);
      ADD_FAILURE() << "the open waited";
    }
    auto [problem, opened] = future.get();
    EXPECT_EQ(problem, c.problem);
    if (c.problem == ZEF_InputProblem::none) {
      ASSERT_TRUE(opened) << opened.error();
      EXPECT_EQ(opened->size, 5u);
      char text[8] = {};
      EXPECT_EQ(ZEF_Stream_read(opened->stream.get(), text, 8), 5);
      EXPECT_STREQ(text, "12345");
      EXPECT_EQ(ZEF_Stream_read(opened->stream.get(), text, 8), -1);
      EXPECT_EQ(ZEF_Stream_size(opened->stream.get()), 5);
      EXPECT_EQ(ZEF_Stream_seek(opened->stream.get(), 2), 1);
      EXPECT_EQ(ZEF_Stream_tell(opened->stream.get()), 2);
      EXPECT_EQ(ZEF_Stream_write(opened->stream.get(), "x", 1), -1);  // read-only
    } else {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error(), c.reason);
    }
  }
}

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

// The size comes in 64 bits: a sparse file past 4 GiB is that large, and the
// stream's 32-bit size says it has none rather than a wrapped one.
TEST(InputFile, SizesPast32BitsDoNotWrap) {
  TempDir dir;
  const auto big = dir.put("big.bin", std::string("head"));
  const std::uint64_t size = (std::uint64_t{1} << 32) + 4;
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(size)), 0);
  const auto opened = ZEF_InputFile_open(big);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->size, size);
  EXPECT_EQ(ZEF_Stream_size(opened->stream.get()), 0);
  char head[4] = {};
  EXPECT_EQ(ZEF_Stream_read(opened->stream.get(), head, 4), 4);
  // The plain file stream refuses the size too, instead of giving 4.
  ZEF_StreamPtr plain(ZEF_Stream_openFile(big, ZEF_STREAM_READ));
  ASSERT_TRUE(plain);
  EXPECT_EQ(ZEF_Stream_size(plain.get()), 0);
}

}  // namespace
