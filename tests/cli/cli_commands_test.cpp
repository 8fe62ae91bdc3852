// The online, download and fetch commands of tarnlo-cli, run as real
// processes against a local server.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"
#include "zef_common/sha256.h"

namespace {

using testsupport::LocalHttpServer;
using testsupport::TempDir;

using CliRun = testsupport::ChildRun;

// Runs tarnlo-cli with args and the extra environment entries, without the
// caller's index address and temporary folder.
CliRun runCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  // The program path comes first, as argv[0], and args follow it.
  std::vector<std::string> argv{TARNLO_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::ChildOptions options;
  options.env = env;
  // The download tests pass TMPDIR in env although it is listed here too, so they depend on env
  // entries being applied after the removal.
  options.unset = {"TARNLO_INDEX_URL", "TMPDIR"};
  // Kept apart from the TMPDIR a test hands over, because some tests compare the complete contents
  // of that folder.
  const testsupport::TempDir capture;
  return testsupport::runChild(capture.path(), std::move(argv), options);
}

using testsupport::slurp;

// One server and one served folder are shared by the whole suite. Tests may add files to the
// folder but must leave the ones written here unchanged, since the order of tests should not
// matter.
class CliCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder must exist before the server, which is given its path. The index files come after
    // both, because they contain the server's own URL.
    served_ = new TempDir;
    server_ = LocalHttpServer::files(served_->path()).release();
    // Without a server nothing is written, and SetUp then fails each test before its body can call
    // url().
    if (!server_) return;
    const auto& dir = served_->path();
    std::ofstream(dir / "package.kpx", std::ios::binary) << std::string(70000, 'k');
    // An index holds the version on its first line and the package URL on its second. The spaces,
    // plus sign, trailing letters and CRLF are deliberate noise: the tests expect version 7 and a
    // URL without the line end.
    std::ofstream(dir / "TOLV.txt", std::ios::binary) << "  +7abc\r\n"
                                                      << server_->url("/package.kpx") << "\r\n";
    std::ofstream(dir / "zero.txt", std::ios::binary) << "0\n";
    std::ofstream(dir / "nourl.txt", std::ios::binary) << "3\n";
    // The package's real digest, and one that names other bytes.
    const std::string digest = ZEF_Sha256_hex(
        ZEF_Sha256_of(std::vector<std::uint8_t>(70000, static_cast<std::uint8_t>('k'))));
    std::ofstream(dir / "signed.txt", std::ios::binary)
        << "7\n"
        << server_->url("/package.kpx") << "\nsha256=" << digest << "\n";
    // 64 hex digits have the right length for a SHA-256, so the run has to fail on the comparison
    // and not on the format.
    std::ofstream(dir / "forged.txt", std::ios::binary)
        << "7\n"
        << server_->url("/package.kpx") << "\nsha256=" << std::string(64, 'e') << "\n";
  }
  static void TearDownTestSuite() {
    // The server goes first because it serves from the folder. If it never started, the pointer is
    // null and delete does nothing.
    delete server_;
    delete served_;
  }
  void SetUp() override {
    // A fatal failure in SetUp makes the framework skip the test body, so url() is not called on a
    // null server.
    ASSERT_NE(server_, nullptr);
    ASSERT_TRUE(std::filesystem::exists(TARNLO_CLI_PATH)) << TARNLO_CLI_PATH;
  }
  static std::string url(const std::string& path) { return server_->url(path); }
  static TempDir* served_;
  static LocalHttpServer* server_;
};
TempDir* CliCommands::served_ = nullptr;
LocalHttpServer* CliCommands::server_ = nullptr;

TEST_F(CliCommands, OnlinePrintsWhatTheVersionControlShows) {
  CliRun run = runCli({"online", "--index-url", url("/TOLV.txt"), "--json"});
  EXPECT_EQ(run.exitCode, 0);
  // Compared as raw text, so the key order and spacing of the JSON are fixed too.
  EXPECT_EQ(run.out, "{\"version\": 7, \"packageUrl\": \"" + url("/package.kpx") +
                         "\", \"text\": \"Internet vesion:7\"}\n");

  // The environment names the index as well; the option wins over it.
  run = runCli({"online"}, {"TARNLO_INDEX_URL=" + url("/TOLV.txt")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Internet vesion:7\n");
  // The variable names a good index and the option one with version 0, so a failure here shows
  // that the option was used. Version 0 counts as no answer.
  run =
      runCli({"online", "--index-url", url("/zero.txt")}, {"TARNLO_INDEX_URL=" + url("/TOLV.txt")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "Access database failed,please updated by local file!\n");
}

TEST_F(CliCommands, OnlineFailureInJson) {
  const CliRun run = runCli({"online", "--index-url", url("/missing.txt"), "--json"});
  EXPECT_EQ(run.exitCode, 1);
  // A failure still prints a complete object, with version -1 and an empty URL, and the exit code
  // alone separates it from success.
  EXPECT_EQ(run.out,
            "{\"version\": -1, \"packageUrl\": \"\", \"text\": \"Access database failed,please "
            "updated by local file!\"}\n");
}

TEST_F(CliCommands, DownloadPrintsThePackagePath) {
  TempDir temp;
  const CliRun run =
      runCli({"download", "--index-url", url("/TOLV.txt")}, {"TMPDIR=" + temp.path().string()});
  EXPECT_EQ(run.exitCode, 0);
  const auto package = temp.path() / "kpx" / "tmp.kpx";
  // Guards the subtraction below: with shorter output it would wrap around and substr would throw.
  // Only the end of the output is compared, as other lines may come before the path.
  ASSERT_GE(run.out.size(), package.string().size() + 1);
  EXPECT_EQ(run.out.substr(run.out.size() - package.string().size() - 1), package.string() + "\n");
  EXPECT_EQ(slurp(package), std::string(70000, 'k'));
  // Kept where it stays; the run's own folder went with the run.
  std::vector<std::filesystem::path> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(temp.path()))
    left.push_back(e.path());
  // The order is fixed although directory order is not: a recursive walk gives a folder before its
  // contents, and there is one entry on each level.
  EXPECT_EQ(left, (std::vector<std::filesystem::path>{temp.path() / "kpx", package}));
}

TEST_F(CliCommands, DownloadToAFilePrintsOnlyItsPath) {
  TempDir temp;
  const auto target = temp.path() / "newest.kpx";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"download", "--index-url", url("/TOLV.txt"), "-o", target.string()},
           {"download", "-v", "--index-url=" + url("/TOLV.txt"), "--output=" + target.string()}}) {
    // An older file there is replaced.
    std::ofstream(target) << "older";
    const CliRun run = runCli(args, {"TMPDIR=" + temp.path().string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, target.string() + "\n");
    EXPECT_NE(run.err.find("progress  100.00%"), std::string::npos) << run.err;
    EXPECT_EQ(slurp(target), std::string(70000, 'k'));
  }
}

TEST_F(CliCommands, DownloadIsCheckedAgainstTheIndexDigest) {
  TempDir temp;
  CliRun run =
      runCli({"download", "--index-url", url("/signed.txt")}, {"TMPDIR=" + temp.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(slurp(temp.path() / "kpx" / "tmp.kpx"), std::string(70000, 'k'));

  // Clears the good download, so the checks at the end speak only of the run that failed.
  std::filesystem::remove_all(temp.path() / "kpx");
  run = runCli({"download", "--index-url", url("/forged.txt")}, {"TMPDIR=" + temp.path().string()});
  EXPECT_EQ(run.exitCode, 1);
  // The message for the user goes to stdout and the exact cause to stderr. Neither the finished
  // package nor the partial download may remain.
  EXPECT_EQ(run.out,
            "Tarnlo: Error! The downloaded package does not match its checksum, please update by "
            "local file!\n");
  EXPECT_NE(run.err.find("does not match the index's sha256"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "kpx" / "tmp.kpx"));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "kpx" / "download"));
}

// Two downloads at once by one user, into the same temporary folder: each
// gets the whole package of its own index (they used to share one download
// file, so one of them failed and the other kept a mix), and each run's own
// folder goes when it ends.
TEST_F(CliCommands, TwoDownloadsAtOnceKeepTheirOwnFiles) {
  // A second server, needed for its slow /drip/ path; the index files still come from the shared
  // one.
  const auto dripping = LocalHttpServer::fixture();
  ASSERT_TRUE(dripping);
  TempDir temp;
  TempDir capture;
  struct Run {
    std::size_t size;  // dripped at a byte a millisecond, so the two overlap
    std::string tag;
    testsupport::StartedChild child;
  };
  // At a byte a millisecond these take about 1.2 and 0.6 seconds. The child is filled in by the
  // loop below.
  std::vector<Run> runs{{1200, "a", {}}, {600, "b", {}}};
  // Both children are started before either is waited for; waiting inside this loop would run them
  // one after the other and test nothing.
  for (Run& r : runs) {
    const std::string index = "twice-" + r.tag + ".txt";
    std::ofstream(served_->path() / index, std::ios::binary)
        << "7\n"
        << dripping->url("/drip/" + std::to_string(r.size) + "/1") << "\n";
    testsupport::ChildOptions options;
    options.env = {"TMPDIR=" + temp.path().string()};
    options.unset = {"TARNLO_INDEX_URL", "TMPDIR"};
    r.child = testsupport::startChild(capture.path(),
                                      {TARNLO_CLI_PATH, "download", "--index-url", url("/" + index),
                                       "-o", (temp.path() / (r.tag + ".kpx")).string()},
                                      options, r.tag);
  }
  for (Run& r : runs) {
    SCOPED_TRACE(r.tag);
    const CliRun run = testsupport::waitChild(r.child);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string expected;
    // Byte i is i modulo 256, so byte 256 is 0 again. The 600-byte file is therefore a prefix of
    // the 1200-byte one, and the size is what tells a swapped file from the right one.
    for (std::size_t i = 0; i < r.size; ++i) expected += static_cast<char>(i & 0xFF);
    const std::string got = slurp(temp.path() / (r.tag + ".kpx"));
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(temp.path()))
    left.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted before comparing. Any leftover run
  // folder would show up as an extra entry.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.kpx", "b.kpx"}));
}

TEST_F(CliCommands, DownloadWithoutPackageUrl) {
  TempDir temp;
  // This index has a version, 3, but no second line, so the run fails after reading it and before
  // any download.
  const CliRun run =
      runCli({"download", "--index-url", url("/nourl.txt")}, {"TMPDIR=" + temp.path().string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "Tarnlo: Can not Find Update File!\n");
  EXPECT_NE(run.err.find(url("/nourl.txt") + " names no package URL"), std::string::npos)
      << run.err;
}

TEST_F(CliCommands, FetchWritesTheFileOrRemovesIt) {
  TempDir temp;
  const auto target = temp.path() / "got.kpx";
  CliRun run = runCli({"fetch", url("/package.kpx"), "-o", target.string()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(slurp(target), std::string(70000, 'k'));
  // The result on stdout; the progress beside it on stderr.
  EXPECT_EQ(run.out, target.string() + ": 70000 bytes\n");
  EXPECT_NE(run.err.find("progress  100.00%"), std::string::npos) << run.err;

  // The target still holds the good file from the first run, so this shows that a failed fetch
  // leaves no older content behind either.
  run = runCli({"fetch", url("/missing.kpx"), "-o", target.string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(CliCommands, UsageErrors) {
  // Exit code 2 marks a wrong command line, 1 a run that failed. The URL here does exist, so only
  // the absent -o can be the cause.
  EXPECT_EQ(runCli({"fetch", url("/package.kpx")}).exitCode, 2);
  EXPECT_EQ(runCli({"fetch", "-o", "x"}).exitCode, 2);
  EXPECT_EQ(runCli({"online", "--index-url"}).exitCode, 2);
  EXPECT_EQ(runCli({"online", "stray"}).exitCode, 2);
  EXPECT_EQ(runCli({"download", "stray"}).exitCode, 2);
}

}  // namespace
