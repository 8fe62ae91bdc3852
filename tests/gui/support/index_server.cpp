/*
 * Serves one fixed reply over loopback TCP from a single background thread. The constructor opens
 * the listener and starts that thread, which accepts a connection, reads the request head, counts
 * it, waits while answers are held and then sends the index. Connections are taken in turn, so one
 * held answer keeps later requests uncounted in the backlog.
 */
#include "support/index_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace guitest {

IndexServer::IndexServer(std::string index) : index_(std::move(index)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname() reads back after the bind.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // port_ is still 0 here, so listening() reports false and no thread runs.
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

IndexServer::~IndexServer() {
  stop_ = true;
  // stop_ is set first, so an answer() woken from a hold sees it. The join comes before the close
  // because serve() still polls the listener.
  release();
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

std::string IndexServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/Update/TOLV.txt";
}

void IndexServer::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void IndexServer::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  released_.notify_all();
}

void IndexServer::serve() {
  while (!stop_) {
    pollfd ready{listener_, POLLIN, 0};
    // The 20 ms timeout bounds how long an idle loop takes to notice stop_.
    if (::poll(&ready, 1, 20) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

void IndexServer::answer(int connection) {
  // The request head, up to its blank line.
  std::string head;
  char buffer[512];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
    pollfd ready{connection, POLLIN, 0};
    if (::poll(&ready, 1, 2000) <= 0) return;
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  // Counted before the wait, so a test can see that a request has arrived while its answer is
  // held.
  ++requests_;
  {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return !held_ || stop_; });
  }
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(index_.size()) +
                            "\r\nConnection: close\r\n\r\n" + index_;
  std::size_t sent = 0;
  while (sent < reply.size()) {
    // send() may take only part of the reply, hence the loop; MSG_NOSIGNAL turns a closed peer
    // into an error instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace guitest
