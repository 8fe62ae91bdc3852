/*
 * Sends each request to the host bridge as one line of JSON, with the token added, over a fresh
 * TCP connection, and reads one line of JSON back. A run closes its socket once the answer is in,
 * while a started server keeps its socket in the HostServer until the destructor closes it. A
 * missing or unusable TARNLO_HOST_BRIDGE gives an empty result, as does a failed connection.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/host_bridge.h"
#include "zef_common/env.h"
#include "zef_common/path_text.h"

namespace testsupport {

namespace {

struct Bridge {
  int port = 0;
  std::string token;
};

std::optional<Bridge> bridge() {
  const std::optional<std::string> text = ZEF_Env_get("TARNLO_HOST_BRIDGE");
  if (!text) return std::nullopt;
  std::istringstream words(*text);
  Bridge b;
  // Text such as "4000 abc" gives port 4000 and token "abc"; a first word that is no number leaves
  // the port at 0, which the check below rejects.
  words >> b.port >> b.token;
  if (b.port <= 0 || b.token.empty()) return std::nullopt;
  return b;
}

// A connection to the bridge with the request sent; INVALID_SOCKET when there is none.
SOCKET ask(const nlohmann::json& request) {
  // Winsock is started once per process, on the first request, and left up, since a HostServer's
  // socket outlives this call.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  const std::optional<Bridge> b = bridge();
  if (!started || !b) return INVALID_SOCKET;
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(b->port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  nlohmann::json full = request;
  full["token"] = b->token;
  const std::string line = full.dump() + "\n";
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::send(s, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size())) {
    ::closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

std::optional<nlohmann::json> answerOf(SOCKET s) {
  std::string text;
  char chunk[4096];
  while (text.empty() || text.back() != '\n') {
    const int n = ::recv(s, chunk, sizeof chunk, 0);
    // 0 means the bridge closed before ending its line, so a partial answer counts as none.
    if (n <= 0) return std::nullopt;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// Two digits make one byte: "6f6b" becomes "ok", and a lone last digit is dropped. Hex lets output
// that is not UTF-8 travel in a JSON string.
std::string unhex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
  }
  return bytes;
}

}  // namespace

std::optional<ChildRun> hostRun(const std::vector<std::string>& args,
                                const std::filesystem::path& folder,
                                const std::vector<std::string>& env) {
  nlohmann::json variables = nlohmann::json::object();
  for (const std::string& entry : env) {
    // The first '=' splits the entry: "A=b=c" sets A to "b=c". An entry without one is left out,
    // and a repeated name keeps its last value.
    const std::size_t equals = entry.find('=');
    if (equals != std::string::npos) variables[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  const SOCKET s =
      ask({{"mode", "run"}, {"args", args}, {"cwd", ZEF_Path_toUtf8(folder)}, {"env", variables}});
  if (s == INVALID_SOCKET) return std::nullopt;
  const std::optional<nlohmann::json> reply = answerOf(s);
  ::closesocket(s);
  if (!reply) return std::nullopt;
  ChildRun run;
  run.exitCode = reply->value("exit", -1);
  run.out = unhex(reply->value("out", ""));
  run.err = unhex(reply->value("err", ""));
  return run;
}

std::unique_ptr<HostServer> HostServer::start(const std::vector<std::string>& args) {
  const SOCKET s = ask({{"mode", "serve"}, {"args", args}});
  if (s == INVALID_SOCKET) return nullptr;
  std::unique_ptr<HostServer> server(new HostServer);
  // Stored before the answer is awaited, so that the early return below closes the socket through
  // the destructor.
  server->socket_ = s;
  const std::optional<nlohmann::json> reply = answerOf(s);
  if (!reply || !reply->contains("line")) return nullptr;
  server->firstLine_ = reply->value("line", "");
  return server;
}

HostServer::~HostServer() {
  if (socket_ != INVALID_SOCKET) ::closesocket(static_cast<SOCKET>(socket_));
}

}  // namespace testsupport
