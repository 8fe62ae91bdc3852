// Whether a prefix's wineserver runs, told from its socket alone: where the socket is looked for,
// and that only a socket that takes a connection counts (a real listening socket stands in for
// the server here; the wine-labelled tests ask a real wineserver).

#include "platform/toolwindow/wine_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/env_override.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string serverFolderOf(const fs::path& prefix) {
  struct stat info {};
  if (::stat(prefix.c_str(), &info) != 0) return {};
  char name[64];
  std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  return name;
}

// A Unix socket bound at `path`; listening unless `listen` is false. Closing it leaves the file,
// as an ended server may.
class BoundSocket {
 public:
  BoundSocket(const fs::path& path, bool listen) {
    fs::create_directories(path.parent_path());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          (!listen || ::listen(fd_, 4) == 0);
  }
  ~BoundSocket() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

}  // namespace

TEST(WineServer, SocketsAreLookedForWhereWineMakesThem) {
  testsupport::TempDir tmp;
  const testsupport::EnvOverride tmpdir("TMPDIR", tmp.path().string());
  const fs::path prefix = tmp / "prefix";
  const std::string upstream = "/tmp/.wine-" + std::to_string(::getuid()) + "/";

  EXPECT_TRUE(ZEF_Wine_serverSockets(prefix).empty()) << "no prefix folder";
  EXPECT_FALSE(ZEF_Wine_serverRunning(prefix));
  EXPECT_FALSE(ZEF_Wine_serverRunning({}));

  fs::create_directories(prefix);
  const std::string server = serverFolderOf(prefix);
  EXPECT_EQ(ZEF_Wine_serverSockets(prefix), (std::vector<fs::path>{upstream + server + "/socket"}));

  // The private folder's name as Debian's Wine writes it; one that is not a plain name is
  // ignored.
  const struct {
    const char* file;
    const char* folder;  // nullptr: only the upstream place
  } cases[] = {
      {"wine-AbC123", "wine-AbC123"},
      {"wine-AbC123\n", "wine-AbC123"},
      {"", nullptr},
      {"..", nullptr},
      {"../elsewhere", nullptr},
      {"/tmp/x", nullptr},
  };
  for (const auto& c : cases) {
    tmp.put("prefix/wineserver", c.file);
    std::vector<fs::path> expected;
    if (c.folder) expected.push_back(tmp.path() / c.folder / server / "socket");
    expected.push_back(upstream + server + "/socket");
    EXPECT_EQ(ZEF_Wine_serverSockets(prefix), expected) << '"' << c.file << '"';
  }
}

TEST(WineServer, OnlyASocketThatTakesAConnectionIsARunningServer) {
  testsupport::TempDir tmp;
  const testsupport::EnvOverride tmpdir("TMPDIR", tmp.path().string());
  const fs::path prefix = tmp / "prefix";
  fs::create_directories(prefix);
  tmp.put("prefix/wineserver", "wine-T3st00");
  const fs::path socket = tmp.path() / "wine-T3st00" / serverFolderOf(prefix) / "socket";
  ASSERT_LT(socket.native().size(), sizeof(sockaddr_un{}.sun_path));

  EXPECT_FALSE(ZEF_Wine_serverRunning(prefix)) << "no socket";
  {
    BoundSocket listening(socket, true);
    ASSERT_TRUE(listening.ok());
    EXPECT_TRUE(ZEF_Wine_serverRunning(prefix));
    // Another prefix's server is not this one's.
    const fs::path other = tmp / "other";
    fs::create_directories(other);
    tmp.put("other/wineserver", "wine-T3st00");
    EXPECT_FALSE(ZEF_Wine_serverRunning(other));

    listening.close();
    ASSERT_TRUE(fs::exists(fs::symlink_status(socket)));
    EXPECT_FALSE(ZEF_Wine_serverRunning(prefix)) << "a socket file its server left";
  }
  fs::remove(socket);
  {
    BoundSocket notListening(socket, false);
    ASSERT_TRUE(notListening.ok());
    EXPECT_FALSE(ZEF_Wine_serverRunning(prefix)) << "bound but not listening";
  }
  fs::remove(socket);
  tmp.put("wine-T3st00/" + serverFolderOf(prefix) + "/socket", "not a socket");
  EXPECT_FALSE(ZEF_Wine_serverRunning(prefix));
}
