#include "zef_common/data_home.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/env_override.h"

namespace {

using testsupport::EnvOverride;

struct Folder {
  const char* variable;
  const char* underHome;
  std::filesystem::path (*get)();
};

constexpr Folder kFolders[] = {
    {"XDG_DATA_HOME", "/home/u/.local/share/tarnlo", &ZEF_Path_dataHome},
    {"XDG_STATE_HOME", "/home/u/.local/state/tarnlo", &ZEF_Path_stateHome},
    {"XDG_CACHE_HOME", "/home/u/.cache/tarnlo", &ZEF_Path_cacheHome},
};

TEST(DataHome, EachFolderFromItsVariableElseUnderHome) {
  for (const Folder& f : kFolders) {
    EnvOverride home("HOME", std::string("/home/u"));
    {
      EnvOverride set(f.variable, std::string("/x/y"));
      EXPECT_EQ(f.get(), std::filesystem::path("/x/y/tarnlo")) << f.variable;
    }
    {
      // A relative value is no folder by its definition.
      EnvOverride relative(f.variable, std::string("rel"));
      EXPECT_EQ(f.get(), std::filesystem::path(f.underHome)) << f.variable;
    }
    EnvOverride unset(f.variable, std::nullopt);
    EXPECT_EQ(f.get(), std::filesystem::path(f.underHome)) << f.variable;
    EnvOverride noHome("HOME", std::nullopt);
    EXPECT_TRUE(f.get().empty()) << f.variable;
  }
}

}  // namespace
