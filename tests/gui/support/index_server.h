// An update-index server on 127.0.0.1 over a real TCP socket, for the
// version query the window starts: it answers every GET with the same
// index, counts the requests, and can hold its answers back until the test
// releases them (a query that finishes late).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace guitest {

class IndexServer {
 public:
  explicit IndexServer(std::string index);
  ~IndexServer();
  IndexServer(const IndexServer&) = delete;
  IndexServer& operator=(const IndexServer&) = delete;

  bool listening() const { return port_ > 0; }
  std::string url() const;
  // From now on answers wait for release().
  void hold();
  void release();
  int requests() const { return requests_.load(); }

 private:
  void serve();
  void answer(int connection);

  std::string index_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::thread thread_;
};

}  // namespace guitest
