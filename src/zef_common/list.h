// The growable list that holds a package's sections, point records and
// region lists: either bare pointers (item size 0) or fixed-size records
// stored inline. Capacity moves only in whole multiples of the list's step,
// so the large record lists (step 50000) reallocate rarely. A pointer list
// owns its slots, not the items; a record list owns copies of its records.
#pragma once

#include <cstdint>

struct ZEF_List {
  std::uint32_t step = 16;
  std::uint32_t capacity = 0;  // slots allocated
  std::uint32_t count = 0;     // slots in use
  std::int32_t itemSize = 0;   // 0: pointer list; otherwise bytes per record
  // Exactly capacity slots (or capacity * itemSize bytes), null while capacity
  // is 0; slots past count are zero. Growth resizes in place where it can, so
  // a list of many megabytes does not copy its records at every step.
  void** items = nullptr;
  std::uint8_t* records = nullptr;

  ZEF_List() = default;
  ZEF_List(const ZEF_List&) = delete;
  ZEF_List& operator=(const ZEF_List&) = delete;
  ~ZEF_List();  // frees the storage, never the items
};

using ZEF_ListItemFree = void (*)(void* item);

// Null for a step of 0, a negative item size, or when memory runs out.
ZEF_List* ZEF_List_create(std::uint32_t step, std::int32_t itemSize);
void ZEF_List_destroy(ZEF_List* list, ZEF_ListItemFree freeItem);
// Pointer list: freeItem (when given) is called for every non-null item.
// Either kind: storage freed, capacity and count 0.
void ZEF_List_clear(ZEF_List* list, ZEF_ListItemFree freeItem);
std::uint32_t ZEF_List_count(const ZEF_List* list);
std::uint32_t ZEF_List_capacity(const ZEF_List* list);
// The stored pointer, or the address of the record; null past count.
void* ZEF_List_get(ZEF_List* list, std::uint32_t index);
// The start of the storage, for walking or sorting in place; null before the first push.
void* ZEF_List_data(ZEF_List* list);
// 1 on success; 0 for a null item or when growing fails (the list is unchanged).
int ZEF_List_push(ZEF_List* list, const void* item);
// Pointer list: the removed pointer, now the caller's. Record list: null.
void* ZEF_List_removeAt(ZEF_List* list, std::uint32_t index);
