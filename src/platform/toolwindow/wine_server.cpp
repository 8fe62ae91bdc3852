/*
 * Works out which socket files the server of a prefix may listen on and tries to connect to each.
 * The prefix folder's device and inode go into the socket's path, so the answer does not depend on
 * how the prefix path is spelled. A socket that cannot be asked counts as a running server; false
 * therefore means that each candidate showed no server, or that there was no prefix folder to
 * derive one from.
 */
#include "platform/toolwindow/wine_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The private folder's name from the prefix's "wineserver" file: one plain name, or none (a
// path in it must not send the check elsewhere).
std::string privateFolderName(const std::filesystem::path& prefix) {
  // O_NOFOLLOW makes the open fail when the file itself is a symbolic link; the prefix then has no
  // private name.
  const int fd = ::open((prefix / "wineserver").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  char buffer[256];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  // A full buffer may hold a cut-off name, so it is dropped like an empty or failed read; 255
  // bytes is the most that passes.
  if (got <= 0 || got == static_cast<ssize_t>(sizeof buffer)) return {};
  std::string name(buffer, static_cast<std::size_t>(got));
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ')) {
    name.pop_back();
  }
  // The length 2 is needed to get the zero byte into the set; from the literal alone the string
  // would end after "/".
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
    return {};
  }
  return name;
}

std::filesystem::path temporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  return (tmpdir != nullptr && *tmpdir != '\0') ? std::filesystem::path(tmpdir)
                                                : std::filesystem::path("/tmp");
}

enum class Answer { kNoServer, kServer, kCannotAsk };

Answer ask(const std::filesystem::path& socketPath) {
  struct stat info {};
  // lstat does not follow a link, so only a real socket file gets as far as a connection.
  if (::lstat(socketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return Answer::kNoServer;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = socketPath.native();
  // Room for the closing zero byte is needed too, so a path exactly as long as sun_path is already
  // too long.
  if (text.size() >= sizeof address.sun_path) return Answer::kCannotAsk;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Answer::kCannotAsk;
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  // Saved first because close may overwrite errno.
  const int why = errno;
  ::close(fd);
  if (result == 0) return Answer::kServer;
  // Refused: a socket file its server left. Anything else says nothing either way.
  return (why == ECONNREFUSED || why == ENOENT) ? Answer::kNoServer : Answer::kCannotAsk;
}

}  // namespace

std::vector<std::filesystem::path> ZEF_Wine_serverSockets(const std::filesystem::path& prefix) {
  // stat follows links, so a prefix reached through one gives the numbers of the real folder.
  struct stat info {};
  if (prefix.empty() || ::stat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  char server[64];
  // Device 0x801 and inode 0x2a give "server-801-2a", without leading zeros.
  std::snprintf(server, sizeof server, "server-%llx-%llx",
                static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  std::vector<std::filesystem::path> sockets;
  const std::string name = privateFolderName(prefix);
  if (!name.empty()) sockets.push_back(temporaryFolder() / name / server / "socket");
  sockets.push_back(std::filesystem::path("/tmp") / (".wine-" + std::to_string(::getuid())) /
                    server / "socket");
  return sockets;
}

bool ZEF_Wine_serverRunning(const std::filesystem::path& prefix) {
  for (const std::filesystem::path& socket : ZEF_Wine_serverSockets(prefix)) {
    // kCannotAsk counts as running too, so a server that may be there is not reported as absent.
    if (ask(socket) != Answer::kNoServer) return true;
  }
  return false;
}
