// The event clock: ticks from the monotonic clock, and a replaceable source for tests.
#include <gtest/gtest.h>

#include "platform/toolbox/ui_internal.h"
#include "platsys/clock.h"
#include "toolbox/events.h"

namespace {

uint32_t fixed_ticks() { return 4242; }

TEST(EventClock, TicksFollowTheMonotonicClockOrATestSource) {
  uint32_t a = TickCount();
  uint64_t ns = sysclock_ns();
  uint32_t b = TickCount();
  EXPECT_LE(a, b);
  EXPECT_LE(b, uint32_t(ns * 60 / 1000000000u) + 1);
  tbx::set_tick_source(fixed_ticks);
  EXPECT_EQ(TickCount(), 4242u);
  tbx::set_tick_source(nullptr);
  EXPECT_GE(TickCount(), b);
}

}  // namespace
