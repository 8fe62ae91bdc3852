#include "app/brand.h"
#include "zef_common/env.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

TEST(Brand, LookupComparesCodesExactlyInTableOrder) {
  // TOLVX comes first so that a lookup by prefix would return the wrong row for TOLV.
  const zef_settings::BrandRow table[] = {{"TOLVX", "http://a/x"},
                                          {"tolv", "http://a/lower"},
                                          {"TOLV", "http://a/first"},
                                          {"TOLV", "http://a/second"}};
  EXPECT_EQ(ZEF_Brand_lookup("TOLV", table), "http://a/first");
  EXPECT_EQ(ZEF_Brand_lookup("tolv", table), "http://a/lower");
  EXPECT_EQ(ZEF_Brand_lookup("TOL", table), std::nullopt);
  EXPECT_EQ(ZEF_Brand_lookup("SEVR", table), std::nullopt);
}

class BrandOverride : public ::testing::Test {
 protected:
  void TearDown() override {
    ZEF_Brand_setIndexUrlOverride(std::nullopt);
    ZEF_Env_set(kZEF_IndexUrlVariable, std::nullopt);
  }
};

TEST_F(BrandOverride, CommandLineBeatsEnvironmentBeatsTable) {
  ZEF_Env_set(kZEF_IndexUrlVariable, std::nullopt);
  EXPECT_EQ(ZEF_Brand_indexUrl(),
            ZEF_Brand_lookup(zef_settings::kBrandCode, zef_settings::kBrandTable));
  ZEF_Env_set(kZEF_IndexUrlVariable, std::string(""));  // empty counts as unset
  EXPECT_EQ(ZEF_Brand_indexUrl(),
            ZEF_Brand_lookup(zef_settings::kBrandCode, zef_settings::kBrandTable));
  ZEF_Env_set(kZEF_IndexUrlVariable, std::string("http://127.0.0.1:1/env.txt"));
  EXPECT_EQ(ZEF_Brand_indexUrl(), "http://127.0.0.1:1/env.txt");
  ZEF_Brand_setIndexUrlOverride("http://127.0.0.1:1/cli.txt");
  EXPECT_EQ(ZEF_Brand_indexUrl(), "http://127.0.0.1:1/cli.txt");
  ZEF_Brand_setIndexUrlOverride(std::nullopt);
  EXPECT_EQ(ZEF_Brand_indexUrl(), "http://127.0.0.1:1/env.txt");
}

}  // namespace
