// A plain HTTP server on 127.0.0.1 in the test's own process that answers
// GETs of fixed paths, and runs a step of the test's before it answers a
// path it was told to hold: the moment a program under test asks for that
// path is then a point in its run the test can act at, with no timing
// assumed (the program waits for the answer).
#pragma once

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace testsupport {

namespace gated {
#if defined(_WIN32)
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
inline constexpr int kSendFlags = 0;
inline bool startSockets() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
// Closing the listener ends the accept another thread waits in.
inline void closeSocket(Socket s) { ::closesocket(s); }
inline void endListener(Socket s) { ::closesocket(s); }
using Length = int;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
inline constexpr int kSendFlags = MSG_NOSIGNAL;
inline bool startSockets() { return true; }
inline void closeSocket(Socket s) { ::close(s); }
inline void endListener(Socket s) {
  ::shutdown(s, SHUT_RDWR);
  ::close(s);
}
using Length = socklen_t;
#endif
}  // namespace gated

class GatedHttpServer {
 public:
  // path -> body; `held` runs (on the server's thread) before `heldPath` is answered.
  GatedHttpServer(std::map<std::string, std::string> files, std::string heldPath,
                  std::function<void()> held)
      : files_(std::move(files)), heldPath_(std::move(heldPath)), held_(std::move(held)) {
    if (!gated::startSockets()) return;
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    gated::Length length = sizeof address;
    if (listener_ == gated::kNoSocket ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~GatedHttpServer() {
    if (listener_ != gated::kNoSocket) gated::endListener(listener_);
    if (thread_.joinable()) thread_.join();
  }
  GatedHttpServer(const GatedHttpServer&) = delete;
  GatedHttpServer& operator=(const GatedHttpServer&) = delete;

  bool running() const { return port_ != 0; }
  // Another file (one that names the server's own URLs).
  void put(const std::string& path, std::string body) {
    std::lock_guard<std::mutex> guard(lock_);
    files_[path] = std::move(body);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void serve() {
    for (;;) {
      const gated::Socket client = ::accept(listener_, nullptr, nullptr);
      if (client == gated::kNoSocket) return;  // shut down
      answer(client);
      gated::closeSocket(client);
    }
  }
  void answer(gated::Socket client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const auto n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    if (path == heldPath_ && held_) held_();
    std::optional<std::string> body;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (const auto file = files_.find(path); file != files_.end()) body = file->second;
    }
    const std::string head = std::string(body ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                             "\r\nContent-Length: " + std::to_string(body ? body->size() : 0) +
                             "\r\nConnection: close\r\n\r\n";
    const std::string answer = head + body.value_or("");
    for (std::size_t sent = 0; sent < answer.size();) {
      const auto n = ::send(client, answer.data() + sent, static_cast<int>(answer.size() - sent),
                            gated::kSendFlags);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  std::mutex lock_;
  std::map<std::string, std::string> files_;
  std::string heldPath_;
  std::function<void()> held_;
  gated::Socket listener_ = gated::kNoSocket;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace testsupport
