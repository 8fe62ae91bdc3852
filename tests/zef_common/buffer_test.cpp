#include "zef_common/buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

namespace {

std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), std::uint8_t{7});
  return v;
}

// Small buffers come from the heap, large ones (2 MiB and more) from a
// mapping of their own: both hold, copy, move and resize alike.
TEST(Buffer, HoldsCopiesMovesAndResizesAtEverySize) {
  for (std::size_t n : {std::size_t{1}, std::size_t{4096}, (std::size_t{2} << 20) + 3}) {
    SCOPED_TRACE(n);
    const auto bytes = counting(n);
    ZEF_Buffer b;
    ASSERT_TRUE(b.allocate(n));
    ASSERT_EQ(b.size(), n);
    std::memcpy(b.data(), bytes.data(), n);  // every byte writable
    EXPECT_TRUE(b == bytes);

    ZEF_Buffer copy = b;
    EXPECT_NE(copy.data(), b.data());
    copy[0] ^= 1;
    EXPECT_FALSE(copy == b);
    copy[0] ^= 1;
    EXPECT_TRUE(copy == b);

    ZEF_Buffer moved = std::move(copy);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from buffer is empty
    EXPECT_TRUE(moved == bytes);

    ASSERT_TRUE(moved.resize(n + 5));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), moved.begin()));
    for (std::size_t i = n; i < n + 5; ++i) EXPECT_EQ(moved[i], 0) << i;
    ASSERT_TRUE(moved.resize(1));
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], bytes[0]);
  }
}

TEST(Buffer, EmptyAndAssignedFromVector) {
  ZEF_Buffer b;
  EXPECT_TRUE(b.empty());
  EXPECT_TRUE(b.allocate(0));
  EXPECT_TRUE(b.empty());
  EXPECT_TRUE(b == std::vector<std::uint8_t>{});
  b = counting(10);
  EXPECT_TRUE(b == counting(10));
  const std::span<const std::uint8_t> view = b;
  EXPECT_EQ(view.size(), 10u);
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.data(), nullptr);
}

}  // namespace
