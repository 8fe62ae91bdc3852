/*
 * Starts the server as a child process with its stdout on a pipe and takes the port from the first
 * line it prints. Process owns the child and the pipe's read end, so dropping a half-started
 * server cleans up both.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/local_http_server.h"

extern char** environ;

namespace testsupport {

struct LocalHttpServer::Process {
  pid_t pid = -1;
  int out = -1;

  ~Process() {
    // A pid still at -1 must not reach kill(), which would signal every process it may.
    if (pid > 0) {
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
    if (out >= 0) close(out);
  }

  // The server's first line, within 15 s.
  bool readLine(std::string* line) {
    for (;;) {
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, 15000) != 1) return false;
      char c;
      if (read(out, &c, 1) != 1) return false;
      if (c == '\n') return true;
      *line += c;
    }
  }
};

// Defined here, where Process is complete, as unique_ptr needs that to delete it.
LocalHttpServer::LocalHttpServer() = default;
LocalHttpServer::~LocalHttpServer() = default;

std::unique_ptr<LocalHttpServer> LocalHttpServer::start(const std::vector<std::string>& args) {
  std::unique_ptr<LocalHttpServer> server(new LocalHttpServer);
  server->process_ = std::make_unique<Process>();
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
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, a server that dies early gives end of file, and readLine()
  // fails without waiting out its timeout.
  close(pipeFds[1]);
  server->process_->out = pipeFds[0];
  if (rc != 0) return nullptr;
  server->process_->pid = pid;
  std::string line;
  if (!server->process_->readLine(&line)) return nullptr;
  server->port_ = portIn(line);
  if (server->port_ <= 0) return nullptr;
  return server;
}

}  // namespace testsupport
