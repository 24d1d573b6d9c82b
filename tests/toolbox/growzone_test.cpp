// The Memory Manager's grow zone under a limit on the handles' bytes: a handle that would pass
// the limit calls the grow-zone procedure with what is missing and is tried again while the
// procedure frees something; a procedure that frees nothing leaves the allocation failed.
#include <gtest/gtest.h>

#include <vector>

#include "toolbox/memory.h"

namespace {

struct GrowZoneRecord {
  std::vector<Size> asked;
  Handle spare = nullptr;  // given up in steps of 1000 bytes
};
GrowZoneRecord *record = nullptr;

int32_t give_up_spare(Size needed) {
  record->asked.push_back(needed);
  if (!record->spare || GetHandleSize(record->spare) < 1000) return 0;
  SetHandleSize(record->spare, GetHandleSize(record->spare) - 1000);
  return 1;
}

class GrowZone : public ::testing::Test {
 protected:
  void SetUp() override {
    record = &rec;
    previous = tb_get_growzone();
  }
  void TearDown() override {
    tb_memory_setlimit(0);
    SetGrowZone(previous);
    if (rec.spare) DisposeHandle(rec.spare);
    record = nullptr;
  }
  GrowZoneRecord rec;
  GrowZoneProcPtr previous = nullptr;
};

TEST_F(GrowZone, AHandlePastTheLimitIsMadeFromWhatTheProcedureFrees) {
  rec.spare = NewHandle(5000);
  SetGrowZone(give_up_spare);
  // Room for 1500 more bytes than now: a handle of 3000 needs the spare to give 2000.
  tb_memory_setlimit(Size(tb_memory_handlebytes() + 1500));
  Handle h = NewHandle(3000);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(rec.spare), 3000);
  ASSERT_EQ(rec.asked.size(), 2u);
  EXPECT_EQ(rec.asked[0], 1500);  // the shortfall, then what was still missing
  EXPECT_EQ(rec.asked[1], 500);
  DisposeHandle(h);
}

TEST_F(GrowZone, GrowingAHandleAsksForTheShortfallToo) {
  rec.spare = NewHandle(1000);
  Handle h = NewHandle(100);
  SetGrowZone(give_up_spare);
  tb_memory_setlimit(Size(tb_memory_handlebytes()));
  SetHandleSize(h, 600);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 600);
  EXPECT_EQ(GetHandleSize(rec.spare), 0);
  EXPECT_EQ(rec.asked, (std::vector<Size>{500}));
  DisposeHandle(h);
}

TEST_F(GrowZone, WhenNothingIsFreedTheAllocationFails) {
  SetGrowZone(give_up_spare);
  tb_memory_setlimit(Size(tb_memory_handlebytes() + 100));
  EXPECT_EQ(NewHandle(200), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  Handle h = NewHandle(50);
  ASSERT_NE(h, nullptr);
  SetHandleSize(h, 500);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetHandleSize(h), 50);  // unchanged
  EXPECT_EQ(rec.asked.size(), 2u);
  DisposeHandle(h);
  // Without a limit and without a procedure, handles are made as before.
  tb_memory_setlimit(0);
  SetGrowZone(nullptr);
  h = NewHandle(1 << 20);
  EXPECT_NE(h, nullptr);
  DisposeHandle(h);
}

// A handle's bytes count from its making to its disposal, through every resize.
TEST_F(GrowZone, TheHandlesBytesFollowEveryChange) {
  const int64_t before = tb_memory_handlebytes();
  Handle h = NewHandle(100);
  EXPECT_EQ(tb_memory_handlebytes(), before + 100);
  SetHandleSize(h, 40);
  EXPECT_EQ(tb_memory_handlebytes(), before + 40);
  HLock(h);
  SetHandleSize(h, 10);  // a locked block shrinks in place
  EXPECT_EQ(tb_memory_handlebytes(), before + 10);
  HUnlock(h);
  DisposeHandle(h);
  EXPECT_EQ(tb_memory_handlebytes(), before);
}

}  // namespace
