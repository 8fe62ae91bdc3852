/*
 * Opens TCP connections through the system resolver, moves bytes over them, and adapts a
 * connection to the stream interface. ZEF_Socket_open tries the resolved addresses in order
 * through connectOne and returns the first that answers. ZEF_Socket_recv and ZEF_Socket_send make
 * one transfer each and may move less than asked; SocketHandle builds on them, buffering small
 * reads and repeating sends until all is out. Once ZEF_Stream_openSocket has been called, the
 * connection belongs to the handle, whose destructor closes it, so the caller must not close it as
 * well.
 */
#include "zef_common/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr std::uint32_t kMaxTransfer = 0x8FFFFFFFu;
// One call never moves more than a signed 32-bit count can report.
constexpr std::uint32_t kMaxCall = 0x7FFFFFFFu;

// The time is split into seconds and microseconds: 1500 ms becomes tv_sec 1 and tv_usec 500000.
// When it runs out, recv or send fails with -1, just as for other errors.
void setTimeouts(int fd, std::uint32_t timeoutMs) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeoutMs / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Non-blocking connect bounded by the time-out, then back to blocking mode.
int connectOne(const addrinfo* ai, std::uint32_t timeoutMs) {
  // SOCK_CLOEXEC keeps the descriptor from being inherited by a program this process starts.
  const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) return -1;
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    ::close(fd);
    return -1;
  }
  int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
  // A non-blocking connect usually reports EINPROGRESS, and the socket becomes writable once the
  // attempt is settled, whether it succeeded or not. Only SO_ERROR tells the two apart, so rc is
  // cleared just when it reads 0; after a time-out rc stays non-zero and the descriptor is closed
  // below.
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int waited;
    do {
      waited = ::poll(
          &p, 1, timeoutMs ? static_cast<int>(std::min<std::uint32_t>(timeoutMs, 0x7FFFFFFF)) : -1);
    } while (waited < 0 && errno == EINTR);
    int soError = 0;
    socklen_t len = sizeof soError;
    if (waited == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0)
      rc = 0;
  }
  // The saved flags go back before the descriptor is handed out, because recv and send rely on
  // blocking mode for their time-outs.
  if (rc != 0 || fcntl(fd, F_SETFL, flags) < 0) {
    ::close(fd);
    return -1;
  }
  if (timeoutMs) setTimeouts(fd, timeoutMs);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Reads of a few bytes (the response head goes byte by byte) are served
// from a buffer; large reads go straight from the socket to the caller.
class SocketHandle final : public ZEF_StreamHandle {
 public:
  static constexpr std::size_t kBufferSize = 16384;

  explicit SocketHandle(ZEF_Socket* connection) : connection_(connection) {}
  ~SocketHandle() override { ZEF_Socket_close(connection_); }
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;

  std::int32_t read(void* buffer, std::int32_t n) override {
    if (!buffer || n <= 0) return -1;
    // Buffered bytes must go out before the socket is read again, or the data would arrive out of
    // order. The count may therefore be short: with 10 bytes left, a request for 20000 gives 10.
    if (begin_ < end_) {
      const std::size_t count = std::min(static_cast<std::size_t>(n), end_ - begin_);
      std::memcpy(buffer, buffered_.data() + begin_, count);
      begin_ += count;
      return static_cast<std::int32_t>(count);
    }
    if (static_cast<std::size_t>(n) >= kBufferSize)
      return normalise(ZEF_Socket_recv(connection_, buffer, static_cast<std::uint32_t>(n)));
    if (buffered_.empty()) buffered_.resize(kBufferSize);
    const std::int32_t got = normalise(
        ZEF_Socket_recv(connection_, buffered_.data(), static_cast<std::uint32_t>(kBufferSize)));
    if (got <= 0) return got;
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    // The buffer now holds at least one byte, so this second call takes the copy branch and cannot
    // recurse further.
    return read(buffer, n);
  }

  std::int32_t write(const void* data, std::int32_t n) override {
    if (!data || n <= 0) return -1;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::int32_t sent = 0;
    while (sent < n) {
      const std::int32_t put =
          ZEF_Socket_send(connection_, p + sent, static_cast<std::uint32_t>(n - sent));
      // A result of 0 also ends the loop, since it would otherwise spin without progress. Some
      // bytes may already have gone out when -1 is returned.
      if (put <= 0) return -1;
      sent += put;
    }
    return sent;
  }

 private:
  static std::int32_t normalise(std::int32_t result) { return result < 0 ? -1 : result; }

  ZEF_Socket* connection_;
  std::vector<std::uint8_t> buffered_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

ZEF_Socket* ZEF_Socket_open(const char* host, std::uint16_t port, std::uint32_t timeoutMs) {
  if (!host || !*host) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // Port 65535 needs five digits and a terminator, so eight characters are enough.
  char service[8];
  std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
  addrinfo* list = nullptr;
  // A dotted IPv4 address or an IPv6 literal needs no lookup.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  if (getaddrinfo(host, service, &hints, &list) != 0) {
    list = nullptr;
    hints.ai_flags = AI_NUMERICSERV;
    if (getaddrinfo(host, service, &hints, &list) != 0) return nullptr;
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(list, &freeaddrinfo);
  for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
    // The time-out applies to each address separately: three silent addresses at 30000 ms can take
    // about 90 s in total.
    const int fd = connectOne(ai, timeoutMs);
    if (fd < 0) continue;
    auto* connection = new (std::nothrow) ZEF_Socket;
    if (!connection) {
      ::close(fd);
      return nullptr;
    }
    connection->socket = fd;
    connection->port = port;
    if (ai->ai_family == AF_INET)
      connection->address = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
    return connection;
  }
  return nullptr;
}

std::int32_t ZEF_Socket_recv(ZEF_Socket* connection, void* buffer, std::uint32_t n) {
  if (!connection || connection->socket < 0 || !buffer || n == 0 || n > kMaxTransfer) return 0;
  ssize_t got;
  do {
    // Capping the request at kMaxCall keeps the ssize_t result within the 32-bit return value.
    got = ::recv(connection->socket, buffer, std::min(n, kMaxCall), 0);
  } while (got < 0 && errno == EINTR);
  return static_cast<std::int32_t>(got);
}

std::int32_t ZEF_Socket_send(ZEF_Socket* connection, const void* data, std::uint32_t n) {
  if (!connection || connection->socket < 0 || !data || n == 0 || n > kMaxTransfer) return 0;
  ssize_t put;
  do {
    // No SIGPIPE when the peer has gone: the error comes back as a result.
    put = ::send(connection->socket, data, std::min(n, kMaxCall), MSG_NOSIGNAL);
  } while (put < 0 && errno == EINTR);
  return static_cast<std::int32_t>(put);
}

void ZEF_Socket_close(ZEF_Socket* connection) {
  if (!connection) return;
  if (connection->socket >= 0) ::close(connection->socket);
  delete connection;
}

ZEF_Stream* ZEF_Stream_openSocket(ZEF_Socket* connection) {
  if (!connection) return nullptr;
  std::unique_ptr<ZEF_StreamHandle> handle(new (std::nothrow) SocketHandle(connection));
  if (!handle) {
    ZEF_Socket_close(connection);
    return nullptr;
  }
  // On failure the handle is destroyed inside and closes the connection.
  return ZEF_Stream_openHandle(std::move(handle), ZEF_STREAM_SOCKET);
}
