// File arguments named in any language: the arguments are UTF-8 text, which Windows takes to
// its UTF-16 names (a std::string read as a path there is the ANSI code page, which garbles a
// Chinese name on a Western system). Each command that names a file or folder, in one run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/hid_package.h"
#include "support/temp_dir.h"
#include "zef_common/path_text.h"

namespace {

using testsupport::TempDir;
using testsupport::TextPath;
using testsupport::cli::runCli;

struct Step {
  std::vector<std::string> args;
  std::string printed;  // a piece of the output naming the file
  std::string made;     // the file or folder the step leaves (empty: none)
};

TEST(CliFileNames, EveryCommandTakesANameInChinese) {
  TempDir dir;
  const std::string folder = TextPath(dir / ZEF_Path_fromUtf8("\xE6\x96\x87\xE4\xBB\xB6"));  // 文件
  std::filesystem::create_directories(ZEF_Path_fromUtf8(folder));
  const std::string manifest = folder + "/\xE6\xB8\x85\xE5\x8D\x95.json";  // 清单
  const std::string package = folder + "/\xE6\xB5\x8B\xE8\xAF\x95.kpx";    // 测试
  const std::string image = folder + "/\xE8\xAE\xBE\xE5\xA4\x87.img";      // 设备
  const std::string backup = folder + "/\xE5\xA4\x87\xE4\xBB\xBD.bin";     // 备份
  const std::string drive = folder + "/\xE7\xA3\x81\xE7\x9B\x98";          // 磁盘
  std::ofstream(ZEF_Path_fromUtf8(manifest), std::ios::binary)
      << hidstack::manifest(hidstack::PackageOptions{});
  const std::string hid = "sim-hid:" + image;

  const std::vector<Step> steps = {
      {{"pack", manifest, "-o", package}, "wrote " + package, package},
      {{"check", "--package", package, "--device", hid, "--json"}, "\"result\"", image},
      {{"update", "--device", hid, "--package", package}, "Update Successfully!", image},
      {{"backup", "--device", hid, "-o", backup}, "written to " + backup, backup},
      {{"restore", backup, "--device", hid}, "restored " + backup, ""},
      {{"info", "--device", "sim-disk:" + drive}, "", drive},
  };
  for (const Step& step : steps) {
    const testsupport::ChildRun r = runCli(dir, step.args);
    EXPECT_EQ(r.exitCode, 0) << step.args[0] << ": " << r.out << r.err;
    EXPECT_NE(r.out.find(step.printed), std::string::npos) << step.args[0] << ": " << r.out;
    if (!step.made.empty()) {
      EXPECT_TRUE(std::filesystem::exists(ZEF_Path_fromUtf8(step.made))) << step.args[0];
    }
  }
}

}  // namespace
