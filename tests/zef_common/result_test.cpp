/*
 * Pins down how ZEF_Result behaves: it is built from a value or from a ZEF_Failure with a reason,
 * tests true only on success, and then gives an empty error text.
 */
#include "zef_common/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

ZEF_Result<std::string> name(bool ok) {
  if (!ok) return ZEF_Failure{"no name"};
  return std::string("RQ20");
}

TEST(Result, AValueOrTheReasonItIsMissing) {
  const ZEF_Result<std::string> good = name(true);
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(*good, "RQ20");
  EXPECT_EQ(good->size(), 4u);
  EXPECT_EQ(good.error(), "");

  // A string value and a string reason do not mix.
  const ZEF_Result<std::string> bad = name(false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "no name");
}

TEST(Result, CarriesAMoveOnlyValueOut) {
  auto make = []() -> ZEF_Result<std::unique_ptr<int>> { return std::make_unique<int>(7); };
  // Dereferencing a temporary result has to give something movable; a unique_ptr cannot be copied,
  // so otherwise this line would not compile.
  std::unique_ptr<int> taken = *make();
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, 7);
}

TEST(Result, VoidSaysDoneOrWhyNot) {
  auto check = [](int n) -> ZEF_Result<void> {
    if (n < 0) return ZEF_Failure{"negative"};
    return {};
  };
  EXPECT_TRUE(check(1));
  EXPECT_EQ(check(1).error(), "");
  const ZEF_Result<void> refused = check(-1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "negative");
}

}  // namespace
