#include "support/host_bridge.h"
#include "support/local_http_server.h"

namespace testsupport {

// The server runs on the host, for as long as the bridge's connection is open.
struct LocalHttpServer::Process {
  std::unique_ptr<HostServer> host;
};

LocalHttpServer::LocalHttpServer() = default;
LocalHttpServer::~LocalHttpServer() = default;

std::unique_ptr<LocalHttpServer> LocalHttpServer::start(const std::vector<std::string>& args) {
  std::unique_ptr<LocalHttpServer> server(new LocalHttpServer);
  server->process_ = std::make_unique<Process>();
  server->process_->host = HostServer::start(args);
  if (!server->process_->host) return nullptr;
  server->port_ = portIn(server->process_->host->firstLine());
  if (server->port_ <= 0) return nullptr;
  return server;
}

}  // namespace testsupport
