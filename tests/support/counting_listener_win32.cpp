/*
 * Winsock form of the loopback listener, which counts connections by draining its accept queue.
 */
#include <winsock2.h>

#include "support/counting_listener.h"

namespace testsupport {

CountingListener::CountingListener() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return;
  // Kept before binding so that the destructor can close it after a failed setup.
  socket_ = static_cast<std::intptr_t>(s);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  u_long nonBlocking = 1;
  // Port 0 in the address lets the system choose, and getsockname reads the choice back. port_ is
  // set only if every step succeeds, including the switch to non-blocking mode that connections()
  // needs to return.
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(s, 16) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
}

CountingListener::~CountingListener() {
  if (socket_ >= 0) ::closesocket(static_cast<SOCKET>(socket_));
}

int CountingListener::connections() {
  int n = 0;
  // Without a socket, the stored -1 converts to INVALID_SOCKET, accept fails and the count is 0.
  for (SOCKET c; (c = ::accept(static_cast<SOCKET>(socket_), nullptr, nullptr)) != INVALID_SOCKET;
       ++n) {
    ::closesocket(c);
  }
  return n;
}

}  // namespace testsupport
