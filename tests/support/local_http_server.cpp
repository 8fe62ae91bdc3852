#include "support/local_http_server.h"

#include <cstdlib>

#include "zef_common/env.h"
#include "zef_common/path_text.h"

namespace testsupport {

std::unique_ptr<LocalHttpServer> LocalHttpServer::files(const std::filesystem::path& folder) {
  return start({"python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                ZEF_Path_toUtf8(folder), "0"});
}

std::unique_ptr<LocalHttpServer> LocalHttpServer::fixture() { return start(fixtureArgs()); }

std::unique_ptr<LocalHttpServer> LocalHttpServer::fixtureTls(
    const std::filesystem::path& certificate, const std::filesystem::path& key) {
  std::vector<std::string> args = fixtureArgs();
  args.insert(args.end(), {"--tls", ZEF_Path_toUtf8(certificate), ZEF_Path_toUtf8(key)});
  auto server = start(args);
  if (server) server->scheme_ = "https";
  return server;
}

std::vector<std::string> LocalHttpServer::fixtureArgs() {
  // Run outside CTest, the tree this file sits in is the source tree. (Under Wine the server
  // runs on the host, which reads TARNLO_SOURCE_DIR as the Linux path it is.)
  const std::optional<std::string> source = ZEF_Env_get("TARNLO_SOURCE_DIR");
  const std::string root =
      source ? *source
             : ZEF_Path_toUtf8(
                   std::filesystem::path(__FILE__).parent_path().parent_path().parent_path());
  return {"python3", "-u", root + "/tools/http_fixture_server.py"};
}

int LocalHttpServer::portIn(const std::string& line) {
  const std::size_t portWord = line.find("port ");
  const std::string digits = portWord == std::string::npos ? line : line.substr(portWord + 5);
  return std::atoi(digits.c_str());
}

}  // namespace testsupport
