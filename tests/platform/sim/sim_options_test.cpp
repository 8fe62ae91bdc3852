#include "platform/sim/hid_sim_options.h"

#include <gtest/gtest.h>

namespace {

TEST(SimHidOptions, Defaults) {
  const auto o = ZEF_SimHid_parseOptions("sim-hid:/tmp/flash.bin");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->image, "/tmp/flash.bin");
  EXPECT_EQ(o->capacity, 8u * 1024 * 1024);
  EXPECT_EQ(o->firmware, 1046u);
  EXPECT_TRUE(o->logPath.empty());
  EXPECT_FALSE(o->paceUsbFs);
  EXPECT_FALSE(o->unplugAfter || o->stallAfter || o->corruptAck || o->replugAfterMs);
}

TEST(SimHidOptions, EveryOption) {
  const auto o = ZEF_SimHid_parseOptions(
      "sim-hid:img,capacity=0x40000,firmware=1010,log=/tmp/l.jsonl,pace=usb-fs,"
      "unplug-after=100,stall-after=0,corrupt-ack=3,replug-after=2500");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->image, "img");
  EXPECT_EQ(o->capacity, 0x40000u);
  EXPECT_EQ(o->firmware, 1010u);
  EXPECT_EQ(o->logPath, "/tmp/l.jsonl");
  EXPECT_TRUE(o->paceUsbFs);
  EXPECT_EQ(o->unplugAfter, 100u);
  EXPECT_EQ(o->stallAfter, 0u);
  EXPECT_EQ(o->corruptAck, 3u);
  EXPECT_EQ(o->replugAfterMs, 2500u);
}

TEST(SimHidOptions, Refused) {
  const char* cases[] = {
      "hid:/tmp/x",                     // not a simulator
      "sim-hid:",                       // no image
      "sim-hid:,capacity=1",            // no image
      "sim-hid:x,capacity=0",           // empty flash
      "sim-hid:x,capacity=4294967296",  // beyond what the capacity command can say
      "sim-hid:x,capacity=8M",          // not a number
      "sim-hid:x,capacity=",            // no number
      "sim-hid:x,firmware=-1",
      "sim-hid:x,pace=usb-hs",
      "sim-hid:x,corrupt-ack=0",  // counts from 1
      "sim-hid:x,color=red",      // unknown option
      "sim-hid:x,log",            // no value
      "sim-hid:x,log=",
      "sim-hid:x,firmware=1,firmware=2",
  };
  for (const char* text : cases) {
    const ZEF_Result<ZEF_SimHidOptions> refused = ZEF_SimHid_parseOptions(text);
    EXPECT_FALSE(refused) << text;
    // Asking for the error is part of the contract: a refusal without a reason fails too.
    EXPECT_FALSE(refused.error().empty()) << text;
  }
}

TEST(SimHidOptions, IsSpec) {
  EXPECT_EQ(ZEF_SimHid_isSpec("sim-hid:x"), 1);
  // The whole prefix counts: another simulator's text and a bare "hid" both give 0.
  EXPECT_EQ(ZEF_SimHid_isSpec("sim-disk:x"), 0);
  EXPECT_EQ(ZEF_SimHid_isSpec("hid"), 0);
}

}  // namespace
