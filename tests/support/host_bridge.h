// The Windows tests' way to the programs of the system they run on (python3, openssl, the HTTP
// fixture server): the host bridge (host_bridge.py) that cmake/wine-test.sh keeps for the test
// run, reached over 127.0.0.1 with the port and token in TARNLO_HOST_BRIDGE. A Windows path in
// an argument reaches the program as the Linux path it stands for. Built on Windows only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace testsupport {

// Runs args (args[0] looked up on the host's PATH) in folder to its end, with `env`
// ("NAME=value", a Windows path in a value turned into the host's) over the bridge's own
// environment; none when there is no bridge.
std::optional<ChildRun> hostRun(const std::vector<std::string>& args,
                                const std::filesystem::path& folder = {},
                                const std::vector<std::string>& env = {});

// A server program of the host, running for as long as this object lives.
class HostServer {
 public:
  // None when there is no bridge or the program could not be started.
  static std::unique_ptr<HostServer> start(const std::vector<std::string>& args);
  ~HostServer();
  HostServer(const HostServer&) = delete;
  HostServer& operator=(const HostServer&) = delete;

  // The first line it wrote (without its end).
  const std::string& firstLine() const { return firstLine_; }

 private:
  HostServer() = default;
  std::uintptr_t socket_ = ~std::uintptr_t{0};
  std::string firstLine_;
};

}  // namespace testsupport
