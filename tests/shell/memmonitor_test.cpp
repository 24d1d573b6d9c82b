// The memory monitor: its reserve given up to allocations that would fail, never to the
// runtime's own; the low-memory alerts, each once as the level drops; the memory-is-low flag.
#include <string>
#include <vector>

#include "../toolbox/ui_fixture.h"
#include "kel/kel_app.h"
#include "kernel/kernel_internal.h"
#include "shell/shell_internal.h"
#include "toolbox/memory.h"

namespace {

std::vector<std::string> *alerts = nullptr;

int16_t record_alert(int16_t kind, const char *text, char *, size_t, void *) {
  if (kind == kDialogAlert && alerts) alerts->push_back(text);
  return 1;
}

const char kLow[] = "Memory is running low. Save your work and close windows you do not need.";
const char kVeryLow[] = "Memory is very low. Save your work and quit Kel now.";

class MemMonitor : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_NE(resources_.ref, 0);
    alerts = &seen;
    tb_set_dialog_hook(record_alert, nullptr);
    kel_memislow = 0;
    memmonitor_init();
    ASSERT_NE(memmonitor_reserve(), nullptr);
    ASSERT_EQ(tb_get_growzone(), memmonitor_growzone);
  }
  void TearDown() override {
    tb_memory_setlimit(0);
    memmonitor_free();
    tb_set_dialog_hook(nullptr, nullptr);
    alerts = nullptr;
    kel_memislow = 0;
    UiTest::TearDown();
  }
  // The reserve cut to size, with no room left to refill it.
  static void reserve_cut_to(Size size) {
    SetHandleSize(memmonitor_reserve(), size);
    tb_memory_setlimit(Size(tb_memory_handlebytes()));
  }
  AppResources resources_;
  std::vector<std::string> seen;
};

TEST_F(MemMonitor, TheAlertComesOnceAsTheLevelDrops) {
  struct Case {
    Size reserve;
    const char *alert;
  } cases[] = {{50000, kLow}, {30000, kVeryLow}, {39999, kVeryLow}, {40000, kLow}};
  for (const Case &c : cases) {
    memmonitor_free();
    tb_memory_setlimit(0);
    kel_memislow = 0;
    memmonitor_init();
    seen.clear();
    memmonitor_check();
    EXPECT_TRUE(seen.empty());  // a full reserve: nothing to say
    reserve_cut_to(c.reserve);
    memmonitor_check();
    memmonitor_check();
    EXPECT_EQ(seen, std::vector<std::string>{c.alert}) << c.reserve;
    EXPECT_EQ(kel_memislow, 1) << c.reserve;
  }
}

TEST_F(MemMonitor, TheReserveIsRefilledWhenMemoryComesBack) {
  reserve_cut_to(20000);
  memmonitor_check();
  ASSERT_EQ(seen.size(), 1u);
  tb_memory_setlimit(0);
  memmonitor_check();
  EXPECT_EQ(GetHandleSize(memmonitor_reserve()), 60000);
  // At full level again, a later shortage warns again.
  reserve_cut_to(45000);
  memmonitor_check();
  EXPECT_EQ(seen, (std::vector<std::string>{kVeryLow, kLow}));
}

// An allocation of the layer's own that would fail takes 5000 bytes of the reserve at a time.
TEST_F(MemMonitor, AnotherAllocationEatsIntoTheReserve) {
  tb_memory_setlimit(Size(tb_memory_handlebytes()));
  Handle h = NewHandle(7000);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(memmonitor_reserve()), 50000);
  EXPECT_EQ(kel_memislow, 0);
  DisposeHandle(h);
  // A reserve down to its last 5000 bytes gives nothing more.
  SetHandleSize(memmonitor_reserve(), 5000);
  tb_memory_setlimit(Size(tb_memory_handlebytes()));
  EXPECT_EQ(NewHandle(100), nullptr);
  EXPECT_EQ(GetHandleSize(memmonitor_reserve()), 5000);
}

// The runtime's own allocations never take the reserve: they fail and raise the flag.
TEST_F(MemMonitor, TheRuntimesOwnAllocationsNeverShrinkTheReserve) {
  tb_memory_setlimit(Size(tb_memory_handlebytes()));
  EXPECT_EQ(newhandle(7000), nullptr);
  EXPECT_EQ(GetHandleSize(memmonitor_reserve()), 60000);
  EXPECT_EQ(kel_memislow, 1);
  kel_memislow = 0;
  Handle h = NewHandle(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(growhandle(h, 9000), 1);
  EXPECT_EQ(GetHandleSize(h), 0);
  EXPECT_EQ(GetHandleSize(memmonitor_reserve()), 60000);
  EXPECT_EQ(kel_memislow, 1);
  DisposeHandle(h);
}

TEST_F(MemMonitor, GrowHandleRefusesANegativeSize) {
  Handle h = newhandle(16);
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, "0123456789abcdef", 16);
  EXPECT_EQ(growhandle(h, -1), -1);
  EXPECT_EQ(GetHandleSize(h), 16);
  EXPECT_EQ(std::memcmp(*h, "0123456789abcdef", 16), 0);
  EXPECT_EQ(growhandle(h, 32), 0);
  EXPECT_EQ(GetHandleSize(h), 32);
  DisposeHandle(h);
}

// Another grow-zone procedure installed first is kept.
TEST_F(MemMonitor, AnEarlierGrowZoneProcedureIsKept) {
  memmonitor_free();
  auto other = [](Size) -> int32_t { return 0; };
  SetGrowZone(other);
  memmonitor_init();
  EXPECT_EQ(tb_get_growzone(), static_cast<GrowZoneProcPtr>(other));
  SetGrowZone(nullptr);
}

}  // namespace
