// The program's folders on Windows: data, state and cache all in %LOCALAPPDATA%\Tarnlo.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/env_override.h"
#include "zef_common/data_home.h"

namespace {

using testsupport::EnvOverride;

TEST(DataHome, EveryFolderIsTheLocalApplicationDatasTarnlo) {
  for (auto get : {&ZEF_Path_dataHome, &ZEF_Path_stateHome, &ZEF_Path_cacheHome}) {
    {
      EnvOverride set("LOCALAPPDATA", std::string("C:\\Users\\u 中\\AppData\\Local"));
      EXPECT_EQ(get(), std::filesystem::path(L"C:\\Users\\u \u4e2d\\AppData\\Local\\Tarnlo"));
    }
    {
      // A relative value would move with the current folder.
      EnvOverride relative("LOCALAPPDATA", std::string("rel"));
      EXPECT_TRUE(get().empty());
    }
    EnvOverride unset("LOCALAPPDATA", std::nullopt);
    EXPECT_TRUE(get().empty());
  }
  EnvOverride set("LOCALAPPDATA", std::string("C:\\L"));
  EXPECT_EQ(ZEF_Path_userTool("jieli"), std::filesystem::path("C:\\L\\Tarnlo\\tools\\jieli"));
}

}  // namespace
