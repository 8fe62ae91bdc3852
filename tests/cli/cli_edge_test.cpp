// tarnlo-cli online and fetch on input from outside: an index whose package
// URL is not UTF-8, a fetch target that is not a regular file, and the
// reasons a failed fetch or index read gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/cli_run.h"
#include "support/local_http_server.h"
#include "support/loopback_port.h"
#include "zef_common/process.h"
#include "zef_common/stream.h"

namespace {

TEST(CliOnlineJson, PackageUrlThatIsNotUtf8IsReplacedNotFatal) {
  testsupport::TempDir served;
  auto server = testsupport::LocalHttpServer::files(served.path());
  ASSERT_NE(server, nullptr);
  std::ofstream(served.path() / "latin1.txt", std::ios::binary)
      << "7\nhttp://127.0.0.1/p\xFFkg.zip\n";

  ZEF_StreamPtr output(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  ASSERT_NE(output, nullptr);
  int exitCode = -1;
  ASSERT_EQ(ZEF_Process_run(TARNLO_CLI_PATH,
                            {"online", "--index-url", server->url("/latin1.txt"), "--json"},
                            served.path(), output.get(), &exitCode),
            1);
  const std::string printed = testsupport::unixLineEnds(
      std::string(reinterpret_cast<const char*>(ZEF_Stream_memoryData(output.get())),
                  static_cast<std::size_t>(ZEF_Stream_size(output.get()))));
  EXPECT_EQ(exitCode, 0) << printed;
  EXPECT_EQ(printed,
            "{\"version\": 7, \"packageUrl\": \"http://127.0.0.1/p\xEF\xBF\xBDkg.zip\", "
            "\"text\": \"Internet vesion:7\"}\n");
}

// A failed fetch removes what it wrote, but only a file: a device or a pipe
// named by -o is left in place.
TEST(CliFetch, FailedFetchLeavesATargetThatIsNotAFile) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows keeps its pipes out of folders";
#else
  testsupport::TempDir served;
  auto server = testsupport::LocalHttpServer::files(served.path());
  ASSERT_NE(server, nullptr);
  const std::filesystem::path pipe = served.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A reader, so that the command's open for writing does not wait.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  int exitCode = -1;
  ASSERT_EQ(
      ZEF_Process_run(TARNLO_CLI_PATH, {"fetch", server->url("/missing.bin"), "-o", pipe.string()},
                      served.path(), nullptr, &exitCode),
      1);
  ::close(reader);
  EXPECT_EQ(exitCode, 1);
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
#endif
}

// Each says why: the status and the server's words, the kind of failure with
// libcurl's own text, an index that was read but names no version, a package
// the index names that cannot be downloaded; a URL the client cannot take is
// an unusable argument.
TEST(CliReasons, FetchAndIndexFailuresSayWhy) {
  testsupport::TempDir dir;
  auto server = testsupport::LocalHttpServer::files(dir.path());
  ASSERT_NE(server, nullptr);
  std::ofstream(dir.path() / "no-version.txt") << "abc\nhttp://127.0.0.1/p.kpx\n";
  std::ofstream(dir.path() / "gone.txt") << "7\n" << server->url("/gone.kpx") << "\n";
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/x";
  const std::string device = "sim-hid:" + (dir.path() / "flash.img").string();
  std::filesystem::create_directories(dir.path() / "tmp");
  testsupport::ChildOptions options;
  options.env = {
      std::string(testsupport::kCacheHomeVariable) + "=" + (dir.path() / "cache").string(),
      "TMPDIR=" + (dir.path() / "tmp").string()};
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string reason;
  } cases[] = {
      {{"fetch", server->url("/missing.bin"), "-o", "f"}, 1, ": 404 "},
      {{"fetch", refused, "-o", "f"}, 1, ": connection refused ("},
      {{"fetch", "ftp://127.0.0.1/x", "-o", "f"},
       2,
       "tarnlo-cli fetch: ftp://127.0.0.1/x: not an http or https URL"},
      {{"online", "--index-url", refused}, 1, "cannot be read: connection refused ("},
      {{"online", "--index-url", server->url("/missing.txt")}, 1, "cannot be read: 404 "},
      {{"online", "--index-url", server->url("/no-version.txt")},
       1,
       "was read but names no version"},
      {{"online", "--index-url", "ftp://127.0.0.1/i.txt"}, 2, "not an http or https URL"},
      {{"download", "--index-url", server->url("/no-version.txt")},
       1,
       "was read but names no version"},
      {{"download", "--index-url", "gopher://127.0.0.1/i.txt"}, 2, "not an http or https URL"},
      {{"download", "--index-url", server->url("/gone.txt")}, 1, "/gone.kpx failed (-2: 404 "},
      {{"update", "--online", "--index-url", refused, "--device", device},
       1,
       "cannot be read: connection refused ("},
      {{"update", "--online", "--index-url", server->url("/no-version.txt"), "--device", device},
       1,
       "was read but names no version"},
      {{"update", "--online", "--index-url", server->url("/gone.txt"), "--device", device},
       1,
       "/gone.kpx could not be downloaded: 404 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    const testsupport::ChildRun run = testsupport::cli::runCli(dir, c.args, options);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "f"));
  }
}

}  // namespace
