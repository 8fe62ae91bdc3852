/*
 * Listens on a loopback port picked by the system and counts connections by accepting and closing
 * them.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/counting_listener.h"

namespace testsupport {

CountingListener::CountingListener() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Stored before the checks so that the destructor closes it even when a later step fails; port_
  // then stays 0.
  socket_ = fd;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
}

CountingListener::~CountingListener() {
  if (socket_ >= 0) ::close(static_cast<int>(socket_));
}

// Non-blocking mode makes accept fail once the queue is empty, which ends the loop. Three waiting
// clients give 3, and an immediate second call gives 0 if nobody else connected.
int CountingListener::connections() {
  int n = 0;
  for (int c; (c = ::accept(static_cast<int>(socket_), nullptr, nullptr)) >= 0; ++n) ::close(c);
  return n;
}

}  // namespace testsupport
