// Memory pools, quit tasks and the shared methods.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <latch>
#include <thread>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_kernel.h"
#include "kernel/kernel_internal.h"

namespace {

// Checks block allocation from the memory pool, tasks run at quit, the shared do-nothing methods
// and the undo object. The counter tests compare readings of kel_pool_a taken before and after
// their own work, since other tests here allocate too. Callbacks report through globals:
// record_quit appends to quit_order, and undo_seen keeps the owner and action it was given.
TEST(Pool, SmallBlocksAreRoundedAndReused) {
  char *a = getbytes(13);
  ASSERT_NE(a, nullptr);
  freebytes(a, 13);
  // The freed 16-byte block is the next one for any size from 9 to 16.
  for (short size : {9, 16, 12}) {
    char *b = getbytes(size);
    EXPECT_EQ(b, a) << size;
    freebytes(b, size);
  }
  // 17 bytes round up past 16, so this request can't be served by a, even though a is free again
  // here.
  char *c = getbytes(17);
  EXPECT_NE(c, a);
  freebytes(c, 17);
}

TEST(Pool, SizesAndCounters) {
  long before_alloc, before_freed;
  mempool_counters(kel_pool_a, &before_alloc, &before_freed);
  char *big = getbytes(16384);  // big blocks come from the C heap
  ASSERT_NE(big, nullptr);
  big[16383] = 1;
  freebytes(big, 16384);
  char *largest = getbytes(32767);
  ASSERT_NE(largest, nullptr);
  freebytes(largest, 32767);
  EXPECT_EQ(getbytes((short)32768), nullptr);  // negative as 16 bits
  EXPECT_EQ(freebytes(nullptr, 0), 0);
  long after_alloc, after_freed;
  mempool_counters(kel_pool_a, &after_alloc, &after_freed);
  // This holds only if a block counts for the same size when taken and when freed, and if the
  // refused request and the null free leave the balance alone.
  EXPECT_EQ(after_alloc - before_alloc, after_freed - before_freed);
}

TEST(Pool, ArenasRefillAcrossManyBlocks) {
  // More than one 256 KB arena's worth of blocks, all distinct and writable.
  std::vector<char *> blocks;
  // 40000 blocks of 16 bytes are 640000 bytes against 262144 in an arena, so they spread over at
  // least three.
  for (int i = 0; i < 40000; i++) {
    char *b = getbytes(16);
    ASSERT_NE(b, nullptr);
    b[0] = (char)i;
    b[15] = (char)i;
    blocks.push_back(b);
  }
  for (int i = 0; i < 40000; i++) EXPECT_EQ(blocks[i][15], (char)i);
  for (char *b : blocks) freebytes(b, 16);
}

int quit_order[4];
int quit_count = 0;
// The argument pointer carries a small integer. Nothing checks the index, so at most four runs fit
// before quit_count is reset.
void *record_quit(void *arg) {
  quit_order[quit_count++] = (int)(intptr_t)arg;
  return nullptr;
}
void *other_quit(void *) { return nullptr; }

KEL_THREAD_TEST(PoolThreads, CountersAndTheLockoutFlagAddUpAcrossThreads) {
  long before_alloc, before_freed;
  mempool_counters(kel_pool_a, &before_alloc, &before_freed);
  ASSERT_EQ(lockout_get(), 0);
  constexpr int kThreads = 4, kRounds = 3000;
  const short sizes[] = {8, 24, 100, 16384};  // the last from the C heap
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; n++)
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; i++) {
        short size = sizes[i % 4];
        char *b = getbytes(size);
        ASSERT_NE(b, nullptr);
        b[size - 1] = 1;
        freebytes(b, size);
      }
    });
  for (auto &t : threads) t.join();
  long each = 0;
  // Counters move by the size rounded up to a multiple of 8: 8, 24, 104 and 16384, or 16520 for
  // four rounds. 3000 rounds make 12390000 per thread.
  for (int i = 0; i < kRounds; i++) each += (sizes[i % 4] + 7) & ~7;
  long allocated, freed;
  mempool_counters(kel_pool_a, &allocated, &freed);
  EXPECT_EQ(allocated - before_alloc, each * kThreads);
  EXPECT_EQ(freed - before_freed, each * kThreads);
  EXPECT_EQ(lockout_get(), 0);  // every raise was lowered
  EXPECT_EQ(kel_heapcall, 0);
}

TEST(QuitTask, RunNewestFirstAndRemoveFirstMatch) {
  quit_count = 0;
  quittask_install((method)record_quit, (void *)1);
  quittask_install((method)record_quit, (void *)2);
  quittask_install((method)other_quit, nullptr);
  quittask_install((method)record_quit, (void *)3);
  quittask_remove((method)record_quit);  // the newest of that function only
  quittask_remove2((method)other_quit, nullptr);
  quittask_remove2((method)record_quit, (void *)9);  // no such pair: nothing changes
  // Newest first, the list was 3, other_quit, 2, 1. The removals took 3 and other_quit, so 2 runs
  // before 1.
  quittask_runall();
  ASSERT_EQ(quit_count, 2);
  EXPECT_EQ(quit_order[0], 2);
  EXPECT_EQ(quit_order[1], 1);
  quittask_runall();  // they ran once
  EXPECT_EQ(quit_count, 2);
}

TEST(SharedMethods, DoNothing) {
  EXPECT_EQ(nullfn(), nullptr);
  EXPECT_EQ(method_false(), nullptr);
  EXPECT_EQ(callback_new(), nullptr);
  EXPECT_NE(method_true(), nullptr);
}

}  // namespace

namespace {

t_atom_long undo_action = 0;
void *undo_owner = nullptr;
void undo_seen(void *owner, t_undo *, t_atom_long action) {
  undo_owner = owner;
  undo_action = action;
}

TEST(Undo, StartsEmptyAndTellsItsCallbackWhenFreed) {
  int owner = 0;
  t_undo *u = undo_new(&owner);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->owner, &owner);
  EXPECT_EQ(u->callback, nullptr);
  for (void *word : u->data) EXPECT_EQ(word, nullptr);
  u->callback = undo_seen;
  // The callback runs inside freeobject, so its globals can be read straight after.
  freeobject(u);
  EXPECT_EQ(undo_owner, &owner);
  EXPECT_EQ(undo_action, UNDO_ACTION_FREE);
  freeobject(undo_new(nullptr));  // no callback: nothing called
}

}  // namespace
