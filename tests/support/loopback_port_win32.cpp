/*
 * Binds a loopback socket to port 0, which makes the system choose a free port, and reads the
 * choice back with getsockname().
 */
#include <winsock2.h>

#include "support/loopback_port.h"

namespace testsupport {

int closedLoopbackPort() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  const bool bound = fd != INVALID_SOCKET &&
                     ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (fd != INVALID_SOCKET) closesocket(fd);
  // Winsock counts its startups, so this undoes just the one above.
  WSACleanup();
  return bound ? ntohs(address.sin_port) : 0;
}

}  // namespace testsupport
