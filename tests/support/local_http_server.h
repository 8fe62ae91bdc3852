// Test servers on 127.0.0.1, started as real processes: Python's http.server
// over a folder of plain files, and tools/http_fixture_server.py for the odd
// answers, over plain TCP or TLS. The server prints its port; the destructor
// stops it. From a Windows test under Wine the same servers run on the host,
// through the host bridge (host_bridge.h).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

class LocalHttpServer {
 public:
  // Python's http.server serving `folder`.
  static std::unique_ptr<LocalHttpServer> files(const std::filesystem::path& folder);
  // The fixture server of odd answers.
  static std::unique_ptr<LocalHttpServer> fixture();
  // The same over TLS, with a certificate chain and its key (PEM files).
  static std::unique_ptr<LocalHttpServer> fixtureTls(const std::filesystem::path& certificate,
                                                     const std::filesystem::path& key);

  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  struct Process;  // the system's side: the running server

 private:
  LocalHttpServer();
  static std::vector<std::string> fixtureArgs();
  // Started on this system; null when it did not start or said no port.
  static std::unique_ptr<LocalHttpServer> start(const std::vector<std::string>& args);
  // The first number after "port " ("Serving HTTP on 127.0.0.1 port N"), or the line's own.
  static int portIn(const std::string& line);

  std::unique_ptr<Process> process_;
  int port_ = 0;
  std::string scheme_ = "http";
};

}  // namespace testsupport
