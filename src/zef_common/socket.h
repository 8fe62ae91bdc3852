// The TCP connection layer under the HTTP client: one blocking connection to
// a host and port, with receive and send guarded by a silence time-out so a
// server that stops talking ends the transfer instead of hanging a thread.
// The socket stream wraps a connection as a ZEF_Stream for the HTTP client.
#pragma once

#include <cstdint>

#include "zef_common/stream.h"

// 30 s of silence on connect, send or receive ends the call as a failure.
inline constexpr std::uint32_t kZefSocketTimeoutMs = 30000;

struct ZEF_Socket {
  std::uint32_t address = 0;  // IPv4 address in network byte order; 0 for an IPv6 peer
  std::uint16_t port = 0;     // host byte order
  int socket = -1;            // -1 when closed
};

// Connects to host (a dotted IPv4 address, an IPv6 literal or a name looked
// up through the resolver; each resolved address is tried in turn) or gives
// null with nothing left open. timeoutMs 0 waits as long as the system lets it.
ZEF_Socket* ZEF_Socket_open(const char* host, std::uint16_t port,
                            std::uint32_t timeoutMs = kZefSocketTimeoutMs);
// Bytes received, 0 when the peer closed, negative on an error or time-out.
// 0 without receiving for a null or closed connection, a null buffer, or n of
// 0 or above 0x8FFFFFFF.
std::int32_t ZEF_Socket_recv(ZEF_Socket* connection, void* buffer, std::uint32_t n);
// Bytes sent, negative on an error or time-out; the same guards as recv.
std::int32_t ZEF_Socket_send(ZEF_Socket* connection, const void* data, std::uint32_t n);
void ZEF_Socket_close(ZEF_Socket* connection);

// A stream over the connection (mode ZEF_STREAM_SOCKET). It owns the
// connection from here on, also when it cannot be made (the connection is
// closed then). Reads give the count, 0 when the peer closed, -1 on an error;
// a write sends everything or gives -1.
ZEF_Stream* ZEF_Stream_openSocket(ZEF_Socket* connection);
