/*
 * Checks a growable list that keeps its items in one block and works in two ways, chosen by the
 * item size at creation: 0 stores the caller's pointers, a positive size stores copies of records
 * of that many bytes. Storage first appears with a push, grows and shrinks by whole steps of the
 * other creation argument, and is given up by a clear. The tests push and remove, then compare
 * count, capacity and the raw block. Tests that count freed items share one global counter, which
 * has to be zeroed before use.
 */
#include "zef_common/list.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

int freedCount = 0;
// Fits only pointer lists whose items came from new int, because it deletes what it is handed. The
// address of an array element or of a stored record must not reach it.
void countFree(void* item) {
  ++freedCount;
  delete static_cast<int*>(item);
}

// Plain bytes, so the size is exactly the 72 passed as item size, with no padding.
struct Record {
  std::uint8_t bytes[72];
};

// Marks both ends of the record, so a copy or move that stops short shows up. The id fills the
// first four bytes and byte 71 holds its low byte xor 0x5A: id 1 gives 0x5B.
Record makeRecord(std::uint32_t id) {
  Record r{};
  std::memcpy(r.bytes, &id, sizeof id);
  r.bytes[71] = static_cast<std::uint8_t>(id ^ 0x5A);
  return r;
}

// Copies the id out instead of casting the pointer, so the record may lie at any alignment.
std::uint32_t recordId(const void* p) {
  std::uint32_t id = 0;
  std::memcpy(&id, p, sizeof id);
  return id;
}

}  // namespace

TEST(List, NewListIsEmpty) {
  for (std::int32_t itemSize : {0, 8, 72}) {
    ZEF_List* list = ZEF_List_create(16, itemSize);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ZEF_List_count(list), 0u);
    EXPECT_EQ(ZEF_List_capacity(list), 0u);
    EXPECT_EQ(ZEF_List_get(list, 0), nullptr);
    EXPECT_EQ(ZEF_List_data(list), nullptr);
    ZEF_List_destroy(list, nullptr);
  }
  // A step of 0 could never grow and a negative item size has no meaning, so both are refused with
  // null instead of a list.
  EXPECT_EQ(ZEF_List_create(0, 0), nullptr);
  EXPECT_EQ(ZEF_List_create(16, -1), nullptr);
}

TEST(List, NullArguments) {
  int x = 0;
  EXPECT_EQ(ZEF_List_count(nullptr), 0u);
  EXPECT_EQ(ZEF_List_get(nullptr, 0), nullptr);
  EXPECT_EQ(ZEF_List_data(nullptr), nullptr);
  EXPECT_EQ(ZEF_List_push(nullptr, &x), 0);
  EXPECT_EQ(ZEF_List_removeAt(nullptr, 0), nullptr);
  ZEF_List_clear(nullptr, countFree);
  ZEF_List_destroy(nullptr, countFree);
  // A null item is refused with either item size, and before storage is reserved: the capacity is
  // still 0 afterwards.
  for (std::int32_t itemSize : {0, 8}) {
    ZEF_List* list = ZEF_List_create(16, itemSize);
    EXPECT_EQ(ZEF_List_push(list, nullptr), 0);
    EXPECT_EQ(ZEF_List_count(list), 0u);
    EXPECT_EQ(ZEF_List_capacity(list), 0u);
    ZEF_List_destroy(list, nullptr);
  }
}

TEST(List, GrowsBeforeTheLastSlotFillsAndShrinksByWholeSteps) {
  std::array<int, 40> values{};
  ZEF_List* list = ZEF_List_create(16, 0);
  // Capacity after each push: 16 up to 15 items, 32 from the 16th, 48 from the 32nd.
  for (std::uint32_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(ZEF_List_push(list, &values[i]), 1);
    const std::uint32_t count = i + 1;
    EXPECT_EQ(ZEF_List_capacity(list), (count / 16 + 1) * 16) << count;
  }
  EXPECT_EQ(ZEF_List_count(list), 40u);

  struct Step {
    std::uint32_t countAfter, capacityAfter;
  };
  // Removal shrinks once one less than the remaining count falls below
  // capacity - step; the smaller capacity may be exactly full. The last item
  // never takes the capacity to 0.
  const std::vector<Step> expected = {
      {39, 48}, {33, 48}, {32, 32}, {31, 32}, {17, 32}, {16, 16}, {15, 16}, {1, 16}, {0, 16},
  };
  // Traced with step 16: at 33 items left, 32 is not below 48 - 16, so 48 stays; at 32 left, 31 is
  // below 32 and the capacity drops to 32. Likewise 17 left keeps 32, and 16 left gives 16.
  for (const Step& s : expected) {
    while (ZEF_List_count(list) > s.countAfter) {
      const std::uint32_t last = ZEF_List_count(list) - 1;
      EXPECT_EQ(ZEF_List_removeAt(list, last), &values[last]);
    }
    EXPECT_EQ(ZEF_List_capacity(list), s.capacityAfter) << "count " << s.countAfter;
    EXPECT_GE(ZEF_List_capacity(list), ZEF_List_count(list));
  }
  ZEF_List_destroy(list, nullptr);
}

// With a step of 3 the third push would fill the block exactly, so the capacity already goes from
// 3 to 6 there.
TEST(List, GrowthCoversLargeSteps) {
  ZEF_List* list = ZEF_List_create(3, 8);
  std::uint64_t v = 0;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ZEF_List_push(list, &v), 1);
  EXPECT_EQ(ZEF_List_capacity(list), 6u);
  ZEF_List_destroy(list, nullptr);
}

TEST(List, RemoveAtMovesTheTail) {
  std::array<int, 5> v{};
  ZEF_List* list = ZEF_List_create(16, 0);
  for (int& x : v) ZEF_List_push(list, &x);
  // Index 5 equals the count, so it is one past the last item. Both bad indexes give null and
  // leave the count alone.
  EXPECT_EQ(ZEF_List_removeAt(list, 5), nullptr);
  EXPECT_EQ(ZEF_List_removeAt(list, 100), nullptr);
  EXPECT_EQ(ZEF_List_count(list), 5u);
  EXPECT_EQ(ZEF_List_removeAt(list, 1), &v[1]);
  ASSERT_EQ(ZEF_List_count(list), 4u);
  const std::array<int*, 4> order = {&v[0], &v[2], &v[3], &v[4]};
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(ZEF_List_get(list, i), order[i]);
  EXPECT_EQ(ZEF_List_get(list, 4), nullptr);
  EXPECT_EQ(static_cast<void**>(ZEF_List_data(list))[4], nullptr);  // vacated slot is cleared
  ZEF_List_destroy(list, nullptr);

  ZEF_List* one = ZEF_List_create(16, 0);
  ZEF_List_push(one, &v[0]);
  EXPECT_EQ(ZEF_List_removeAt(one, 0), &v[0]);
  EXPECT_EQ(ZEF_List_count(one), 0u);
  EXPECT_EQ(ZEF_List_get(one, 0), nullptr);
  ZEF_List_destroy(one, nullptr);
}

TEST(List, RecordsAreCopiesAndMoveOnRemoval) {
  // The step is far above the five pushes, so a single growth of 50000 * 72 bytes serves the whole
  // test.
  ZEF_List* list = ZEF_List_create(50000, 72);
  for (std::uint32_t id = 0; id < 5; ++id) {
    Record r = makeRecord(id);
    ASSERT_EQ(ZEF_List_push(list, &r), 1);
    r.bytes[0] = 0xEE;  // the list holds its own copy
  }
  EXPECT_EQ(ZEF_List_capacity(list), 50000u);
  EXPECT_EQ(recordId(ZEF_List_get(list, 3)), 3u);
  // Records lie back to back from the start of the block: record 3 begins at byte 216.
  EXPECT_EQ(static_cast<std::uint8_t*>(ZEF_List_get(list, 3)),
            static_cast<std::uint8_t*>(ZEF_List_data(list)) + 3 * 72);

  // For records null is also the answer on success, since the tail is moved over the removed one
  // and there is no caller's pointer to return. Only the count tells that it worked.
  EXPECT_EQ(ZEF_List_removeAt(list, 0), nullptr);
  ASSERT_EQ(ZEF_List_count(list), 4u);
  for (std::uint32_t i = 0; i < 4; ++i) {
    const auto* rec = static_cast<const std::uint8_t*>(ZEF_List_get(list, i));
    EXPECT_EQ(recordId(rec), i + 1);
    EXPECT_EQ(rec[71], static_cast<std::uint8_t>((i + 1) ^ 0x5A));
  }
  // Slots past count are zero, including the one just vacated.
  const auto* bytes = static_cast<const std::uint8_t*>(ZEF_List_data(list));
  // Bytes 288 to 431 are slot 4, just vacated, and slot 5, never used.
  for (std::size_t i = 4 * 72; i < 6 * 72; ++i) ASSERT_EQ(bytes[i], 0) << i;
  ZEF_List_destroy(list, nullptr);
}

TEST(List, ClearSkipsNullSlotsAndResets) {
  // The counter is global, so a total left by an earlier run would spoil the counts below.
  freedCount = 0;
  ZEF_List* list = ZEF_List_create(16, 0);
  ZEF_List_push(list, new int(1));
  ZEF_List_push(list, new int(2));
  ZEF_List_push(list, new int(3));
  // Callers may null a slot in place after taking the item.
  int* taken = static_cast<int*>(static_cast<void**>(ZEF_List_data(list))[1]);
  // The slot has to be null before the clear, or countFree would delete the same int a second
  // time.
  static_cast<void**>(ZEF_List_data(list))[1] = nullptr;
  delete taken;
  ZEF_List_clear(list, countFree);
  EXPECT_EQ(freedCount, 2);
  EXPECT_EQ(ZEF_List_count(list), 0u);
  EXPECT_EQ(ZEF_List_capacity(list), 0u);
  EXPECT_EQ(ZEF_List_data(list), nullptr);

  // Usable again after a clear; destroy frees what is left.
  ZEF_List_push(list, new int(4));
  EXPECT_EQ(ZEF_List_capacity(list), 16u);
  ZEF_List_destroy(list, countFree);
  // Two from the clear and one from the destroy.
  EXPECT_EQ(freedCount, 3);
}

TEST(List, ClearRecordList) {
  ZEF_List* list = ZEF_List_create(200, 8);
  ZEF_List_clear(list, nullptr);  // no storage yet
  EXPECT_EQ(ZEF_List_count(list), 0u);
  std::uint64_t v = 7;
  ZEF_List_push(list, &v);
  // Calling countFree here would delete an address inside the list's own block.
  ZEF_List_clear(list, countFree);  // records get no callback
  EXPECT_EQ(ZEF_List_count(list), 0u);
  EXPECT_EQ(ZEF_List_capacity(list), 0u);
  ZEF_List_destroy(list, nullptr);
}

TEST(List, FailedGrowthLeavesListUnchanged) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer aborts on impossible allocations instead of failing them";
#else
  // The first growth asks for about 9 exabytes, which no allocator grants.
  ZEF_List* list = ZEF_List_create(0xFFFFFFFFu, 0x7FFFFFFF);
  // Creation succeeds even with these sizes because it reserves no item storage; the failure comes
  // with the first push.
  ASSERT_NE(list, nullptr);
  std::uint8_t byte = 1;
  // The item size is far larger than this one byte, so the push must fail before it copies
  // anything from it.
  EXPECT_EQ(ZEF_List_push(list, &byte), 0);
  EXPECT_EQ(ZEF_List_count(list), 0u);
  EXPECT_EQ(ZEF_List_capacity(list), 0u);
  EXPECT_EQ(ZEF_List_data(list), nullptr);
  ZEF_List_destroy(list, nullptr);
#endif
}
