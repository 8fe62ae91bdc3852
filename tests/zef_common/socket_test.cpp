/*
 * Exercises the client socket and the stream built on it against a real listener on the loopback
 * interface. Each test opens its own Listener, connects to the port it reports and, where data
 * must flow, accepts the peer end and drives it by hand. All of it runs in one thread, which works
 * because the kernel completes the connection and buffers the bytes without the other side having
 * to act at that moment.
 */
#include "zef_common/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// A listening socket on 127.0.0.1 with an ephemeral port; the kernel
// completes connections to it even before accept.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    // The address was bound with port 0, which makes the kernel pick a free one, so the port has
    // to be read back.
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  int accept() { return ::accept(fd_, nullptr, nullptr); }
  // Resetting the descriptor keeps the destructor from closing the same number again, which by
  // then could belong to another open file.
  void close() {
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST(Socket, ConnectsToLoopbackAndKeepsTheAddress) {
  Listener listener;
  ZEF_Socket* s = ZEF_Socket_open("127.0.0.1", listener.port());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(s->port, listener.port());
  EXPECT_GE(s->socket, 0);
  ZEF_Socket_close(s);
}

TEST(Socket, RefusedConnectionAndBadHostGiveNull) {
  Listener listener;
  const std::uint16_t port = listener.port();
  // With the listener gone nothing accepts on that port, so the connection is refused.
  listener.close();
  EXPECT_EQ(ZEF_Socket_open("127.0.0.1", port), nullptr);
  EXPECT_EQ(ZEF_Socket_open("", port), nullptr);
  EXPECT_EQ(ZEF_Socket_open(nullptr, port), nullptr);
}

TEST(Socket, GuardsReturnZeroWithoutTouchingTheSocket) {
  Listener listener;
  ZEF_Socket* s = ZEF_Socket_open("127.0.0.1", listener.port());
  ASSERT_NE(s, nullptr);
  char buffer[4];
  EXPECT_EQ(ZEF_Socket_recv(nullptr, buffer, 4), 0);
  EXPECT_EQ(ZEF_Socket_recv(s, nullptr, 4), 0);
  EXPECT_EQ(ZEF_Socket_recv(s, buffer, 0), 0);
  // 0x90000000 is above the largest signed 32-bit value and would turn negative as a signed
  // length.
  EXPECT_EQ(ZEF_Socket_recv(s, buffer, 0x90000000u), 0);
  EXPECT_EQ(ZEF_Socket_send(nullptr, "x", 1), 0);
  EXPECT_EQ(ZEF_Socket_send(s, nullptr, 1), 0);
  EXPECT_EQ(ZEF_Socket_send(s, "x", 0), 0);
  EXPECT_EQ(ZEF_Socket_send(s, "x", 0x90000000u), 0);
  ZEF_Socket_close(s);
  ZEF_Socket_close(nullptr);
}

TEST(Socket, SilentPeerEndsTheReceiveAfterTheTimeout) {
  Listener listener;
  ZEF_Socket* s = ZEF_Socket_open("127.0.0.1", listener.port(), 200);
  ASSERT_NE(s, nullptr);
  char buffer[16];
  // The connection stays open but silent. The result is negative, distinct from the 0 that marks a
  // closed peer.
  EXPECT_LT(ZEF_Socket_recv(s, buffer, sizeof buffer), 0);
  ZEF_Socket_close(s);
}

TEST(SocketStream, ReadsWritesAndSeesThePeerClose) {
  Listener listener;
  ZEF_Stream* stream = ZEF_Stream_openSocket(ZEF_Socket_open("127.0.0.1", listener.port()));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->mode, ZEF_STREAM_SOCKET);
  const int peer = listener.accept();
  ASSERT_GE(peer, 0);

  EXPECT_EQ(ZEF_Stream_write(stream, "ping", 4), 4);
  char got[8] = {};
  // Waits for all four bytes; the zeroed buffer supplies the terminator for the comparison.
  ASSERT_EQ(::recv(peer, got, 4, MSG_WAITALL), 4);
  EXPECT_STREQ(got, "ping");

  const std::string lines = "first\r\nsecond\n" + std::string(40000, 'b');
  ASSERT_EQ(::send(peer, lines.data(), lines.size(), 0), static_cast<ssize_t>(lines.size()));
  ::close(peer);

  char line[64];
  EXPECT_GT(ZEF_Stream_readLine(line, stream, sizeof line), 0);
  EXPECT_STREQ(line, "first");
  EXPECT_GT(ZEF_Stream_readLine(line, stream, sizeof line), 0);
  EXPECT_STREQ(line, "second");
  // Bytes the line reads pulled ahead come first, then the socket; nothing is lost.
  std::string rest;
  char big[65536];
  for (;;) {
    // A closed peer must end the loop with 0; a negative result would also leave it, but fail the
    // check.
    const std::int32_t n = ZEF_Stream_read(stream, big, sizeof big);
    if (n <= 0) {
      EXPECT_EQ(n, 0);
      break;
    }
    rest.append(big, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(rest, std::string(40000, 'b'));
  ZEF_Stream_release(stream);
}

TEST(SocketStream, NullConnectionGivesNull) { EXPECT_EQ(ZEF_Stream_openSocket(nullptr), nullptr); }

}  // namespace
