#include "machine/hid/hid_backup_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Info = ZEF_DeviceInfo;
using Part = ZEF_HidMemoryPart;

Info device(std::uint32_t capacity, std::uint32_t gpsAddr, std::uint32_t gpsSize) {
  Info info;
  info.setWord(Info::kCapacityAt, capacity);
  info.setWord(Info::kGpsAddrAt, gpsAddr);
  info.setWord(Info::kGpsSizeAt, gpsSize);
  info.setWord(Info::kUsedEndAt, gpsAddr + gpsSize);
  return info;
}

TEST(HidBackupPlan, TheFixedAreaThenTheDataTheLayoutsPlace) {
  const Info upper = device(0x800000, 0x30000, 0x5000);
  Info planned = device(0x800000, 0x30000, 0x9800);  // a longer gps data to come
  Info optionZero = upper;
  optionZero.setByte(Info::kWriteOptionAt, 1);
  Info wild = upper;
  wild.setWord(Info::kVoiceSizeAt, 0xFFFFFFF0);  // a region no device has: read to the end
  const Info small = device(0x30000, 0x21000, 0x1000);
  const Info none = device(0, 0x30000, 0x5000);

  struct Case {
    const char* name;
    ZEF_HidBackupScope scope;
    std::vector<Part> parts;
  };
  const Case cases[] = {
      {"upper",
       {&upper, true},
       {{0, 0x8000, 0, "boot"},
        {0x8000, 0x11000, 1, "program"},
        {0x19000, 0x8000, 0, "records"},
        {0x21000, 0x14000, 1, "data"}}},
      {"lower",
       {&upper, false},
       {{0, 0x8000, 0, "boot"},
        {0x8000, 0x9000, 1, "program"},
        {0x11000, 0x8000, 0, "records"},
        {0x19000, 0x1C000, 1, "data"}}},
      {"with a plan",
       {&upper, true, false, false, &planned},
       {{0, 0x8000, 0, "boot"},
        {0x8000, 0x11000, 1, "program"},
        {0x19000, 0x8000, 0, "records"},
        {0x21000, 0x19000, 1, "data"}}},
      {"option 0",
       {&optionZero, true},
       {{0, 0x8000, 0, "boot"},
        {0x8000, 0x11000, 1, "program"},
        {0x19000, 0x8000, 0, "records"},
        {0x21000, 0x14000, 0, "data"}}},
      {"whole",
       {&upper, true, false, true},
       {{0, 0x8000, 0, "boot"},
        {0x8000, 0x11000, 1, "program"},
        {0x19000, 0x8000, 0, "records"},
        {0x21000, 0x7DF000, 1, "data"}}},
      {"no stored information",
       {&upper, true, true},
       {{0, 0x8000, 0, "boot"},
        {0x8000, 0x11000, 1, "program"},
        {0x19000, 0x8000, 0, "records"},
        {0x21000, 0x7DF000, 1, "data"}}},
      {"a wild region",
       {&wild, true},
       {{0, 0x8000, 0, "boot"},
        {0x8000, 0x11000, 1, "program"},
        {0x19000, 0x8000, 0, "records"},
        {0x21000, 0x7DF000, 1, "data"}}},
      {"a small device",
       {&small, true},
       {{0, 0x8000, 0, "boot"},
        {0x8000, 0x11000, 1, "program"},
        {0x19000, 0x8000, 0, "records"},
        {0x21000, 0x1000, 1, "data"}}},
      {"no capacity", {&none, true}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ZEF_HidBackup_parts(c.scope), c.parts) << c.name;
}

}  // namespace
