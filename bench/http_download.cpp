// Download throughput of ZEF_Http_get (libcurl underneath, with the
// program's callbacks, limits and stream writes on top) into a file, next to
// the curl program fetching the same 256 MiB file from the same local server
// in the same run. Two servers on 127.0.0.1: a small sendfile server on a
// thread of this program (fast enough that the client is what is measured)
// and Python's http.server for reference.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/local_http_server.h"
#include "zef_common/http.h"
#include "zef_common/stream.h"

namespace {

// Times the same download through ZEF_Http_get and through a spawned curl process, so the two can
// be compared on one machine in one run. The first call of setup() writes the source file and
// starts both servers; later calls reuse them until the program exits. A benchmark's argument
// picks the server, 0 for sendfile and 1 for Python. Each iteration fetches the whole file over
// the previous target, and the size of the last one is checked after the loop.
constexpr std::size_t kFileSize = 256u * 1024 * 1024;

// Answers every GET with the one file, sent with sendfile; one thread per connection.
class SendfileServer {
 public:
  // When bind or listen fails, the constructor returns early: port() stays 0 and no thread runs,
  // which the destructor allows for with joinable().
  explicit SendfileServer(std::filesystem::path file) : file_(std::move(file)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 16) != 0)
      return;
    // The address was bound with port 0, so the kernel picked a free port; it has to be read back
    // before clients can be told.
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~SendfileServer() {
    // The order matters: the flag is set first, then the shutdown wakes the thread blocked in
    // accept4, which fails and ends the loop.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // Joined before the listener is closed and before workers_ is walked, because the acceptor
    // uses the one and appends to the other without a lock.
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listener_);
    for (auto& t : workers_)
      if (t.joinable()) t.join();
  }
  int port() const { return port_; }

 private:
  void acceptLoop() {
    while (!stopping_) {
      const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) return;
      // The worker takes over the peer socket and closes it. Finished threads stay in the list
      // until the destructor joins them.
      workers_.emplace_back([this, peer] { serve(peer); });
    }
  }
  void serve(int peer) {
    std::string head;
    char buffer[4096];
    // The blank line ending the request may be split between two receives, so the search runs over
    // everything collected so far. The path asked for is not looked at.
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0) {
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(st.st_size) + "\r\n\r\n";
      // MSG_NOSIGNAL turns a client that has hung up into an error return here instead of a
      // SIGPIPE that would end the program.
      if (::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(answer.size())) {
        off_t offset = 0;
        // One sendfile call may send less than asked; it advances offset itself, so the next call
        // asks for just the rest.
        while (offset < st.st_size)
          if (::sendfile(peer, fd, &offset, static_cast<std::size_t>(st.st_size - offset)) <= 0)
            break;
      }
    }
    if (fd >= 0) ::close(fd);
    ::close(peer);
  }

  std::filesystem::path file_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

// The served file, the download targets and both servers, made once.
struct Setup {
  // Declared first and so destroyed last, after both servers that serve from it.
  testsupport::TempDir folder;
  std::filesystem::path source;
  std::unique_ptr<SendfileServer> sendfileServer;
  std::unique_ptr<testsupport::LocalHttpServer> pythonServer;

  Setup() {
    source = folder.path() / "package.bin";
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
    std::ofstream out(source, std::ios::binary);
    // Writes 256 blocks of 1 MiB; the block size has to divide kFileSize, or the file would come
    // out longer than the size checked later.
    for (std::size_t done = 0; done < kFileSize; done += block.size())
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    // Closed before the servers start, so the buffered tail is in the file and fstat reports its
    // full length.
    out.close();
    sendfileServer = std::make_unique<SendfileServer>(source);
    pythonServer = testsupport::LocalHttpServer::files(folder.path());
  }
  std::string url(bool python) const {
    // Without a Python server the port is 0, so the download fails and the benchmark reports an
    // error instead of following a null pointer.
    const int port = python ? (pythonServer ? pythonServer->port() : 0) : sendfileServer->port();
    return "http://127.0.0.1:" + std::to_string(port) + "/package.bin";
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

bool runCurl(const std::string& url, const std::filesystem::path& target) {
  const std::string out = target.string();
  // -f makes curl exit with an error on an HTTP failure instead of saving the error page, so the
  // exit status can be relied on; -s keeps progress output out of the report.
  const char* argv[] = {"curl", "-s", "-f", "-o", out.c_str(), url.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  int status = 0;
  // Waiting makes the timing cover the whole transfer, process start included, and reaps the
  // child.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ZefHttpGet(benchmark::State& state) {
  const bool python = state.range(0) != 0;
  const std::string url = setup().url(python);
  const auto target = setup().folder.path() / "zef.bin";
  for (auto _ : state) {
    // Opened inside the loop, so creating and closing the file count towards the time, as they do
    // for curl.
    ZEF_StreamPtr file(ZEF_Stream_openFile(target, ZEF_STREAM_WRITE));
    if (!file || !ZEF_Http_get(url.c_str(), file.get(), nullptr, nullptr)) {
      state.SkipWithError("download failed");
      return;
    }
  }
  if (std::filesystem::file_size(target) != kFileSize) state.SkipWithError("short file");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
  state.SetLabel(python ? "python http.server" : "sendfile server");
}

void BM_Curl(benchmark::State& state) {
  const bool python = state.range(0) != 0;
  const std::string url = setup().url(python);
  const auto target = setup().folder.path() / "curl.bin";
  for (auto _ : state) {
    if (!runCurl(url, target)) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  if (std::filesystem::file_size(target) != kFileSize) state.SkipWithError("short file");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
  state.SetLabel(python ? "python http.server" : "sendfile server");
}

// Interleaved so that both clients see the machine in the same state.
BENCHMARK(BM_ZefHttpGet)->Arg(0)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);
// Wall time is needed here: curl works in a process of its own, whose CPU time would not be
// counted. Eight iterations move 2 GiB.
BENCHMARK(BM_Curl)->Arg(0)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZefHttpGet)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curl)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
