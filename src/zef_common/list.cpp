/*
 * Keeps a growable array in one of two forms, chosen for good at creation by itemSize: pointers in
 * items or inline records in records, with the other pointer left null. Push and remove both go
 * through adjustCapacity, which picks the new capacity, and reallocate, which moves the block and
 * zeroes what lies past count. Push makes room before it stores, while remove closes the gap
 * before it tries to shrink. There is no locking, so threads that share a list must arrange their
 * own.
 */
#include "zef_common/list.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

bool isPointerList(const ZEF_List& list) { return list.itemSize == 0; }

std::size_t recordBytes(const ZEF_List& list, std::uint64_t slots) {
  return static_cast<std::size_t>(slots * static_cast<std::uint64_t>(list.itemSize));
}

std::size_t slotBytes(const ZEF_List& list, std::uint64_t slots) {
  return isPointerList(list) ? static_cast<std::size_t>(slots * sizeof(void*))
                             : recordBytes(list, slots);
}

// Moves storage to the new capacity; false (list untouched) when memory runs out.
bool reallocate(ZEF_List& list, std::uint32_t capacity) {
  const std::uint64_t bytes64 =
      static_cast<std::uint64_t>(capacity) *
      (isPointerList(list) ? sizeof(void*) : static_cast<std::uint64_t>(list.itemSize));
  // Refused before realloc, so the cast to size_t below cannot cut the byte count.
  if (bytes64 > std::numeric_limits<std::size_t>::max() / 2) return false;
  void* old = isPointerList(list) ? static_cast<void*>(list.items) : list.records;
  // realloc keeps the old block intact when it fails.
  void* grown = std::realloc(old, static_cast<std::size_t>(bytes64));
  if (!grown) return false;
  const std::size_t kept = slotBytes(list, list.count);
  // realloc leaves added bytes undefined, and slots past count must read as zero.
  if (bytes64 > kept) {
    std::memset(static_cast<std::uint8_t*>(grown) + kept, 0,
                static_cast<std::size_t>(bytes64) - kept);
  }
  if (isPointerList(list)) {
    list.items = static_cast<void**>(grown);
  } else {
    list.records = static_cast<std::uint8_t*>(grown);
  }
  list.capacity = capacity;
  return true;
}

// Capacity rule: grow when a push would fill the last free slot, shrink by
// whole steps while the rest still holds more than the needed count.
bool adjustCapacity(ZEF_List& list, int delta) {
  // On removal count has already been lowered, so needed is one less than the slots in use; a
  // target above needed still holds them all.
  const std::uint32_t needed = list.count + static_cast<std::uint32_t>(delta);
  const std::uint64_t capacity = list.capacity;
  const std::uint64_t step = list.step;
  std::uint64_t target = capacity;
  if (delta >= 0) {
    if (needed < capacity) return true;
    // The target always ends above needed, so a free slot remains after the push. With step 16,
    // capacity 16 and count 15, needed is 16, k is 0 / 16 + 1 = 1 and the target is 32.
    const std::uint64_t k = (needed - capacity) / step + 1;
    target = capacity + k * step;
    if (target > std::numeric_limits<std::uint32_t>::max()) return false;
  } else {
    if (capacity < step || needed >= capacity - step) return true;
    // Largest k with capacity - k * step > needed.
    const std::uint64_t k = (capacity - needed - 1) / step;
    target = capacity - k * step;
  }
  // A target of 0 never reaches realloc, whose result for size 0 varies between systems;
  // ZEF_List_clear is what releases the last block.
  if (target == 0 || target == capacity) return true;
  return reallocate(list, static_cast<std::uint32_t>(target));
}

}  // namespace

ZEF_List::~ZEF_List() {
  std::free(items);
  std::free(records);
}

ZEF_List* ZEF_List_create(std::uint32_t step, std::int32_t itemSize) {
  if (step == 0 || itemSize < 0) return nullptr;
  auto* list = new (std::nothrow) ZEF_List;
  if (!list) return nullptr;
  list->step = step;
  list->itemSize = itemSize;
  return list;
}

void ZEF_List_destroy(ZEF_List* list, ZEF_ListItemFree freeItem) {
  if (!list) return;
  // The destructor frees only storage, so the items have to be handed to freeItem first.
  ZEF_List_clear(list, freeItem);
  delete list;
}

void ZEF_List_clear(ZEF_List* list, ZEF_ListItemFree freeItem) {
  if (!list) return;
  if (isPointerList(*list)) {
    for (std::uint32_t i = 0; i < list->count; ++i) {
      if (!list->items[i]) continue;
      if (freeItem) freeItem(list->items[i]);
      list->items[i] = nullptr;
    }
  }
  std::free(list->items);
  std::free(list->records);
  list->items = nullptr;
  list->records = nullptr;
  // step and itemSize stay as they were, so the list can be filled again.
  list->capacity = 0;
  list->count = 0;
}

std::uint32_t ZEF_List_count(const ZEF_List* list) { return list ? list->count : 0; }

std::uint32_t ZEF_List_capacity(const ZEF_List* list) { return list ? list->capacity : 0; }

// A record's address holds only until the next push, removal or clear, since each may move or free
// the block.
void* ZEF_List_get(ZEF_List* list, std::uint32_t index) {
  if (!list || index >= list->count) return nullptr;
  if (isPointerList(*list)) return list->items[index];
  return list->records + recordBytes(*list, index);
}

void* ZEF_List_data(ZEF_List* list) {
  if (!list || list->capacity == 0) return nullptr;
  if (isPointerList(*list)) return list->items;
  return list->records;
}

// For a record list, item must not point into the same list: growth may move the block before the
// copy is made.
int ZEF_List_push(ZEF_List* list, const void* item) {
  if (!list || !item) return 0;
  if (!adjustCapacity(*list, 1)) return 0;
  if (isPointerList(*list)) {
    list->items[list->count] = const_cast<void*>(item);
  } else {
    std::memcpy(list->records + recordBytes(*list, list->count), item,
                static_cast<std::size_t>(list->itemSize));
  }
  ++list->count;
  return 1;
}

void* ZEF_List_removeAt(ZEF_List* list, std::uint32_t index) {
  if (!list || index >= list->count) return nullptr;
  void* removed = nullptr;
  // Later entries move down one place and keep their order. Removing index 1 of 5 moves a tail of
  // 3.
  const std::uint32_t tail = list->count - index - 1;
  if (isPointerList(*list)) {
    removed = list->items[index];
    std::memmove(&list->items[index], &list->items[index + 1], tail * sizeof(void*));
    // The vacated last slot is cleared to keep the rule that slots past count are zero.
    list->items[list->count - 1] = nullptr;
  } else {
    std::uint8_t* at = list->records + recordBytes(*list, index);
    const std::size_t size = static_cast<std::size_t>(list->itemSize);
    std::memmove(at, at + size, recordBytes(*list, tail));
    std::memset(list->records + recordBytes(*list, list->count - 1), 0, size);
  }
  --list->count;
  // A failed shrink keeps the larger storage; the removal itself stands.
  adjustCapacity(*list, -1);
  return removed;
}
