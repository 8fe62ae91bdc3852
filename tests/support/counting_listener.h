// A listening socket on 127.0.0.1 that counts who connected: where a test makes sure a program
// reached no server at all.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

class CountingListener {
 public:
  CountingListener();
  ~CountingListener();
  CountingListener(const CountingListener&) = delete;
  CountingListener& operator=(const CountingListener&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Connections waiting to be accepted (each is taken and closed).
  int connections();

 private:
  std::intptr_t socket_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
