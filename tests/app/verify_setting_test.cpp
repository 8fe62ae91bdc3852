// The desktop program's verify setting: the environment variable reaches the
// Update job's context when the window is attached.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/fake_window_layer.h"
#include "app/province_map.h"
#include "support/env_override.h"

namespace {

TEST(VerifySetting, TheEnvironmentVariableTurnsVerifiedWritesOn) {
  struct Case {
    std::optional<std::string> value;
    bool verify;
  };
  for (const Case& c :
       {Case{std::nullopt, false}, Case{"1", true}, Case{"yes", true}, Case{"on", true},
        Case{"true", true}, Case{"0", false}, Case{"", false}, Case{"no", false}}) {
    testsupport::EnvOverride env(kZEF_VerifyVariable, c.value);
    EXPECT_EQ(ZEF_UpdateJob_verifyWanted(), c.verify) << c.value.value_or("(unset)");
    ZEF_AppState state;
    ZEF_FakeWindowLayer window;
    state.attachWindow(&window);
    EXPECT_EQ(state.verify, c.verify) << c.value.value_or("(unset)");
  }
}

}  // namespace
