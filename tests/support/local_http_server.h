// Test servers on 127.0.0.1, started as real processes: Python's http.server
// over a folder of plain files, and tools/http_fixture_server.py for the odd
// answers, over plain TCP or TLS. The server prints its port; the destructor
// stops it and reaps it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace testsupport {

class LocalHttpServer {
 public:
  // Python's http.server serving `folder`.
  static std::unique_ptr<LocalHttpServer> files(const std::filesystem::path& folder) {
    return start({"python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                  folder.string(), "0"});
  }
  // The fixture server of odd answers.
  static std::unique_ptr<LocalHttpServer> fixture() { return start(fixtureArgs()); }
  // The same over TLS, with a certificate chain and its key (PEM files).
  static std::unique_ptr<LocalHttpServer> fixtureTls(const std::filesystem::path& certificate,
                                                     const std::filesystem::path& key) {
    std::vector<std::string> args = fixtureArgs();
    args.insert(args.end(), {"--tls", certificate.string(), key.string()});
    auto server = start(args);
    if (server) server->scheme_ = "https";
    return server;
  }

  ~LocalHttpServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) close(out_);
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  LocalHttpServer() = default;

  static std::vector<std::string> fixtureArgs() {
    const char* source = std::getenv("TARNLO_SOURCE_DIR");
    // Run outside CTest, the tree this header sits in is the source tree.
    const std::filesystem::path root =
        source ? std::filesystem::path(source)
               : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    return {"python3", "-u", (root / "tools" / "http_fixture_server.py").string()};
  }

  static std::unique_ptr<LocalHttpServer> start(const std::vector<std::string>& args) {
    std::unique_ptr<LocalHttpServer> server(new LocalHttpServer);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&server->pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    server->out_ = pipeFds[0];
    if (rc != 0) {
      server->pid_ = -1;
      return nullptr;
    }
    if (!server->readPort()) return nullptr;
    return server;
  }

  // The first number the server prints is its port ("Serving HTTP on 127.0.0.1
  // port N" or the fixture's bare number).
  bool readPort() {
    std::string text;
    for (;;) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 15000) != 1) return false;
      char c;
      if (read(out_, &c, 1) != 1) return false;
      if (c == '\n') break;
      text += c;
    }
    const std::size_t portWord = text.find("port ");
    const std::string digits = portWord == std::string::npos ? text : text.substr(portWord + 5);
    port_ = std::atoi(digits.c_str());
    return port_ > 0;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  std::string scheme_ = "http";
};

}  // namespace testsupport
