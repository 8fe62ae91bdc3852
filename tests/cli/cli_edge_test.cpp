// tarnlo-cli online and fetch on input from outside: an index whose package
// URL is not UTF-8, and a fetch target that is not a regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/local_http_server.h"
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
  const std::string printed(reinterpret_cast<const char*>(ZEF_Stream_memoryData(output.get())),
                            static_cast<std::size_t>(ZEF_Stream_size(output.get())));
  EXPECT_EQ(exitCode, 0) << printed;
  EXPECT_EQ(printed,
            "{\"version\": 7, \"packageUrl\": \"http://127.0.0.1/p\xEF\xBF\xBDkg.zip\", "
            "\"text\": \"Internet vesion:7\"}\n");
}

// A failed fetch removes what it wrote, but only a file: a device or a pipe
// named by -o is left in place.
TEST(CliFetch, FailedFetchLeavesATargetThatIsNotAFile) {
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
}

}  // namespace
