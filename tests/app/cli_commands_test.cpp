// The online, download and fetch commands of tarnlo-cli, run as real
// processes against a local server.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/local_http_server.h"

namespace {

using tarnlo_test::LocalHttpServer;
using tarnlo_test::TempFolder;

// exitCode stays -1 when the pipe or the spawn fails, so such a run cannot pass for an exit with
// 0, 1 or 2.
struct CliRun {
  int exitCode = -1;
  std::string out;
};

std::filesystem::path cliPath() {
  const char* binary = std::getenv("TARNLO_BINARY_DIR");
  if (binary) return std::filesystem::path(binary) / "src" / "cli" / "tarnlo-cli";
  // Outside CTest: this test program sits in <build>/tests/app.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() /
         "src" / "cli" / "tarnlo-cli";
}

// Runs tarnlo-cli with args and the extra environment entries; stdout is
// captured, stderr is dropped.
CliRun runCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  CliRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The write end becomes the child's stdout. The child has no use for the read end, which is
  // closed there.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const std::string program = cliPath().string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // Inherited values of these two variables are left out, so a run sees them only when the test
    // passes them in env, and then without a second entry of the same name.
    if (entry.rfind("TARNLO_INDEX_URL=", 0) != 0 && entry.rfind("TMPDIR=", 0) != 0)
      environment.push_back(entry);
  }
  for (const auto& e : env) environment.push_back(e);
  std::vector<char*> envp;
  // The pointers refer into the strings of environment, so they are taken only once that vector
  // has stopped growing; a later push_back could move the strings.
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its own write end before reading, or read would never report the end
  // of the output.
  close(fds[1]);
  if (rc == 0) {
    // The output is drained before waiting: a child that fills the pipe blocks until someone
    // reads, and waiting first would then hang both.
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, n);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(fds[0]);
  return run;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CliCommands : public ::testing::Test {
 protected:
  // The server starts before the files are written because TOLV.txt has to contain the server's
  // own address. When it cannot start, the pointer stays null and SetUp fails each test.
  static void SetUpTestSuite() {
    served_ = new TempFolder;
    server_ = LocalHttpServer::files(served_->path()).release();
    if (!server_) return;
    const auto& dir = served_->path();
    std::ofstream(dir / "package.kpx", std::ios::binary) << std::string(70000, 'k');
    // The number has leading blanks, a plus sign and trailing letters, and the lines end in CR LF;
    // the tests below expect this to read as version 7 with a clean address.
    std::ofstream(dir / "TOLV.txt", std::ios::binary) << "  +7abc\r\n"
                                                      << server_->url("/package.kpx") << "\r\n";
    std::ofstream(dir / "zero.txt", std::ios::binary) << "0\n";
    std::ofstream(dir / "nourl.txt", std::ios::binary) << "3\n";
  }
  static void TearDownTestSuite() {
    // The server goes first, while the folder it serves from still exists.
    delete server_;
    delete served_;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    ASSERT_TRUE(std::filesystem::exists(cliPath())) << cliPath();
  }
  static std::string url(const std::string& path) { return server_->url(path); }
  static TempFolder* served_;
  static LocalHttpServer* server_;
};
TempFolder* CliCommands::served_ = nullptr;
LocalHttpServer* CliCommands::server_ = nullptr;

TEST_F(CliCommands, OnlinePrintsWhatTheVersionControlShows) {
  CliRun run = runCli({"online", "--index-url", url("/TOLV.txt"), "--json"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "{\"version\": 7, \"packageUrl\": \"" + url("/package.kpx") +
                         "\", \"text\": \"Internet vesion:7\"}\n");

  // The environment names the index as well; the option wins over it.
  run = runCli({"online"}, {"TARNLO_INDEX_URL=" + url("/TOLV.txt")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Internet vesion:7\n");
  // The environment names a good index here, yet the run fails: the option is not only preferred,
  // its failure does not fall back to the environment. A version of 0 counts as a failure.
  run =
      runCli({"online", "--index-url", url("/zero.txt")}, {"TARNLO_INDEX_URL=" + url("/TOLV.txt")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "Access database failed,please updated by local file!\n");
}

TEST_F(CliCommands, OnlineFailureInJson) {
  // With --json a failure still prints one complete object, with version -1 and an empty address;
  // only the exit code and these values tell it from success.
  const CliRun run = runCli({"online", "--index-url", url("/missing.txt"), "--json"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "{\"version\": -1, \"packageUrl\": \"\", \"text\": \"Access database failed,please "
            "updated by local file!\"}\n");
}

TEST_F(CliCommands, DownloadPrintsThePackagePath) {
  TempFolder temp;
  const CliRun run =
      runCli({"download", "--index-url", url("/TOLV.txt")}, {"TMPDIR=" + temp.path().string()});
  EXPECT_EQ(run.exitCode, 0);
  const auto package = temp.path() / "kpx" / "tmp.kpx";
  // Only the end of the output is compared, since other text may come before the path. The size
  // check keeps the unsigned subtraction below from wrapping around.
  ASSERT_GE(run.out.size(), package.string().size() + 1);
  EXPECT_EQ(run.out.substr(run.out.size() - package.string().size() - 1), package.string() + "\n");
  EXPECT_EQ(readFile(package), std::string(70000, 'k'));
}

TEST_F(CliCommands, DownloadWithoutPackageUrl) {
  TempFolder temp;
  // The index is readable and gives version 3 but has no second line, so the run fails for want of
  // an address, with a different text from an unreadable index.
  const CliRun run =
      runCli({"download", "--index-url", url("/nourl.txt")}, {"TMPDIR=" + temp.path().string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "Tarnlo: Can not Find Update File!\n");
}

TEST_F(CliCommands, FetchWritesTheFileOrRemovesIt) {
  TempFolder temp;
  const auto target = temp.path() / "got.kpx";
  CliRun run = runCli({"fetch", url("/package.kpx"), "-o", target.string()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(readFile(target), std::string(70000, 'k'));
  EXPECT_NE(run.out.find("progress  100.00%"), std::string::npos) << run.out;

  // The target still holds the package from the first fetch, so this shows that a failed fetch
  // removes even a file that was there before it.
  run = runCli({"fetch", url("/missing.kpx"), "-o", target.string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(target));
}

// Bad usage exits with 2, apart from the 1 of a command that ran and failed: no output file, no
// address, an option without its value, or a stray argument.
TEST_F(CliCommands, UsageErrors) {
  EXPECT_EQ(runCli({"fetch", url("/package.kpx")}).exitCode, 2);
  EXPECT_EQ(runCli({"fetch", "-o", "x"}).exitCode, 2);
  EXPECT_EQ(runCli({"online", "--index-url"}).exitCode, 2);
  EXPECT_EQ(runCli({"online", "stray"}).exitCode, 2);
  EXPECT_EQ(runCli({"download", "stray"}).exitCode, 2);
}

}  // namespace
