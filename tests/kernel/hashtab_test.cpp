// Hash tables: slot counts, store and replace, lookups, keys, deletion and clearing.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "console_capture.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"

namespace {

// A small table serves as the stored value because it is a real object, so object_isvalid can tell
// whether it was freed.
t_object *value_object() { return (t_object *)hashtab_new(3); }

TEST(Hashtab, SlotCounts) {
  struct {
    // Zero and negative requests get 57 slots, 10 is raised to 11, and 13 and 1999 are kept as
    // asked. 9000 is refused with a null result.
    long asked, made;
  } cases[] = {{0, 57}, {-4, 57}, {10, 11}, {13, 13}, {1999, 1999}};
  for (auto &c : cases) {
    t_hashtab *t = hashtab_new(c.asked);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->slotcount, c.made) << c.asked;
    freeobject(t);
  }
  EXPECT_EQ(hashtab_new(9000), nullptr);
}

TEST(Hashtab, StoreReplaceAndLookup) {
  t_hashtab *t = hashtab_new(0);
  t_object *first = value_object(), *second = value_object(), *third = value_object();
  EXPECT_EQ(hashtab_store(t, gensym("k"), first), 0);
  EXPECT_EQ(hashtab_store(t, gensym("k"), second), 0);  // frees the first
  EXPECT_FALSE(object_isvalid(first));
  EXPECT_EQ(hashtab_getsize(t), 1);
  // Both stores replace the entry; they differ in who frees the old value. After this one the
  // second object belongs to the test, which frees it below.
  EXPECT_EQ(hashtab_store_safe(t, gensym("k"), third), 0);  // leaves the second alone
  EXPECT_TRUE(object_isvalid(second));
  t_object *found = nullptr;
  EXPECT_EQ(hashtab_lookup(t, gensym("k"), &found), 0);
  EXPECT_EQ(found, third);
  // A non-null start value shows that a failed lookup clears the output and does not just leave
  // it.
  found = (t_object *)1;
  EXPECT_EQ(hashtab_lookup(t, gensym("absent"), &found), -1);
  EXPECT_EQ(found, nullptr);
  // The key exists, yet without a place to put the value the answer is still -1.
  EXPECT_EQ(hashtab_lookup(t, gensym("k"), nullptr), -1);
  // A null key is never found, so each store under it adds an entry.
  hashtab_store(t, nullptr, nullptr);
  hashtab_store(t, nullptr, nullptr);
  // One entry for "k" and two under the null key.
  EXPECT_EQ(hashtab_getsize(t), 3);
  EXPECT_EQ(hashtab_lookup(t, nullptr, &found), -1);
  // A plain word stored as a value is replaced without being taken for an object.
  ConsoleCapture console;
  hashtab_store(t, gensym("word"), (t_object *)(intptr_t)42);
  hashtab_store(t, gensym("word"), (t_object *)(intptr_t)43);
  // The empty console shows that replacing 42 by 43 raised no complaint about a bad object.
  EXPECT_EQ(console.text(), "");
  freeobject(second);
  freeobject(third);
  freeobject(t);
}

TEST(Hashtab, NullTablesAnswerWithoutTouchingAnything) {
  // Starts non-null so that the lookup in a null table can be seen to clear it.
  t_object *found = (t_object *)1;
  EXPECT_EQ(hashtab_store(nullptr, gensym("k"), nullptr), -1);
  EXPECT_EQ(hashtab_lookup(nullptr, gensym("k"), &found), -1);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(hashtab_delete(nullptr, gensym("k")), -1);
  EXPECT_EQ(hashtab_clear(nullptr), -1);
  EXPECT_EQ(hashtab_chuck(nullptr), -1);
  // The size of a null table is 0, where the other calls that return a result answer -1.
  EXPECT_EQ(hashtab_getsize(nullptr), 0);
  hashtab_print(nullptr);
}

TEST(Hashtab, KeysDeleteChuckAndClear) {
  t_hashtab *t = hashtab_new(0);
  const char *names[] = {"ka", "kb", "kc", "kd", "ke"};
  t_object *values[5];
  for (int i = 0; i < 5; i++) hashtab_store(t, gensym(names[i]), values[i] = value_object());

  t_symbol *three[3];
  t_symbol **keys = three;
  // With a caller's array the count is its capacity going in and the number of keys written coming
  // out: 3 of the 5 keys are copied.
  t_atom_long count = 3;
  hashtab_getkeys(t, &count, &keys);
  EXPECT_EQ(count, 3);
  count = 0;
  // A null array with count 0 asks the table to allocate one. The caller then owns it and must
  // give it back with its size in bytes, here 5 pointers.
  keys = nullptr;
  hashtab_getkeys(t, &count, &keys);
  ASSERT_EQ(count, 5);
  kel_freebytes(keys, count * sizeof(t_symbol *));

  EXPECT_EQ(hashtab_delete(t, gensym("ka")), 0);  // the entry goes, the value stays
  EXPECT_TRUE(object_isvalid(values[0]));
  EXPECT_EQ(hashtab_delete(t, gensym("ka")), -1);
  EXPECT_EQ(hashtab_chuckkey(t, gensym("kb")), 0);
  EXPECT_EQ(hashtab_getsize(t), 3);

  void *found = nullptr;
  // The callback gets each value and the last argument, and a true answer ends the search with
  // result 0. Just "ka" and "kb" are gone, so values[3] is still there to be found.
  EXPECT_EQ(hashtab_findfirst(t, &found, [](void *v, void *want) -> t_atom_long { return v == want; }, values[3]), 0);
  EXPECT_EQ(found, values[3]);

  EXPECT_EQ(hashtab_clear(t), 0);
  EXPECT_EQ(hashtab_getsize(t), 0);
  // Deleting, chucking and clearing all left the values alone, so the five objects are still the
  // test's to free at the end.
  for (t_object *v : values) EXPECT_TRUE(object_isvalid(v));
  hashtab_store(t, gensym("again"), nullptr);  // usable after clearing
  EXPECT_EQ(hashtab_getsize(t), 1);
  // Chuck frees the table without freeing what it holds.
  EXPECT_EQ(hashtab_chuck(t), 0);
  EXPECT_FALSE(object_isvalid(t));
  for (t_object *v : values) freeobject(v);
}

TEST(Hashtab, PrintPostsSlotStatistics) {
  t_hashtab *t = hashtab_new(0);
  ConsoleCapture empty;
  hashtab_print(t);
  // Without entries the average is posted as 0, so the empty table does not divide by its number
  // of used slots.
  EXPECT_EQ(empty.lines(), (std::vector<std::string>{"total size is 0 entries", "using 0 out of 57 slots",
                                                     "average entries per non-empty slot is 0.000000",
                                                     "maximum entries in a slot is 0"}));
  hashtab_store(t, gensym("one"), nullptr);
  ConsoleCapture one;
  hashtab_print(t);
  auto lines = one.lines();
  // One line for the used slot comes before the four lines of statistics, which moves the "using"
  // line from index 1 to index 2.
  ASSERT_EQ(lines.size(), 5u);
  // The slot number depends on how the key is hashed, so just the text around it is compared.
  EXPECT_EQ(lines[0].rfind("slot[", 0), 0u);
  EXPECT_EQ(lines[0].substr(lines[0].find(']')), "] contains 1 entries");
  EXPECT_EQ(lines[2], "using 1 out of 57 slots");
  freeobject(t);
}

TEST(Hashtab, IsAnObjectWithPrivateMethods) {
  // Creating the table by class name passes the slot count as a pointer-sized argument, and 13
  // arrives unchanged.
  t_hashtab *t = (t_hashtab *)object_new(gensym("nobox"), gensym("hashtab"), (void *)(intptr_t)13);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->slotcount, 13);
  object_method(t, gensym("store"), gensym("m"), nullptr);
  EXPECT_EQ((intptr_t)object_method(t, gensym("getsize")), 1);
  EXPECT_NE(object_method(t, gensym("class_hashtab")), nullptr);
  freeobject(t);
}

// The symbols are made before any thread starts, so the threads work on the table alone.
std::vector<t_symbol *> thread_keys(const char *prefix, int n) {
  std::vector<t_symbol *> keys;
  for (int i = 0; i < n; i++) keys.push_back(gensym((prefix + std::to_string(i)).c_str()));
  return keys;
}

KEL_THREAD_TEST(HashtabThreads, StoresFromTwoThreadsIntoANewTableAreAllKept) {
  auto left = thread_keys("htleft", 100), right = thread_keys("htright", 100);
  for (int round = 0; round < 100; round++) {
    // A new table in each round lets the very first stores of both threads meet, again and again.
    t_hashtab *t = hashtab_new(0);
    // Holds both threads until each has arrived, so that their stores overlap.
    std::latch start(2);
    auto store_all = [&](const std::vector<t_symbol *> &keys) {
      start.arrive_and_wait();
      // The symbol is stored as its own value, so a later lookup can check the pair without extra
      // bookkeeping.
      for (t_symbol *k : keys) hashtab_store(t, k, (t_object *)k);
    };
    std::thread a(store_all, std::cref(left)), b(store_all, std::cref(right));
    a.join();
    b.join();
    // The two key sets do not overlap, so 100 + 100 entries must be there. A lost store would show
    // as a smaller size.
    ASSERT_EQ(hashtab_getsize(t), 200) << "round " << round;
    for (auto *keys : {&left, &right})
      for (t_symbol *k : *keys) {
        t_object *v = nullptr;
        EXPECT_EQ(hashtab_lookup(t, k, &v), KEL_ERR_NONE);
        EXPECT_EQ(v, (t_object *)k);
      }
    freeobject(t);
  }
}

KEL_THREAD_TEST(HashtabThreads, OneKeyStoredLookedUpAndDeletedByManyThreads) {
  // Every thread stores, reads and deletes the same few keys: each store replaces or adds one
  // entry, each delete takes out at most one, and the values stored are never freed twice.
  t_hashtab *t = hashtab_new(5);
  auto keys = thread_keys("htshared", 4);
  std::latch start(4);
  std::vector<std::thread> threads;
  for (int n = 0; n < 4; n++)
    threads.emplace_back([&, n] {
      start.arrive_and_wait();
      for (int i = 0; i < 2000; i++) {
        // The offset n starts each thread on a different key: at i = 0, thread 1 takes keys[1] and
        // thread 3 takes keys[3].
        t_symbol *k = keys[(i + n) % keys.size()];
        // The values are symbols that the table must not free, hence the store that leaves the old
        // value alone.
        hashtab_store_safe(t, k, (t_object *)k);
        t_object *v = nullptr;
        // Another thread may have removed the key since the store, so a miss is fine. A hit must
        // give the key's own symbol.
        if (hashtab_lookup(t, k, &v) == KEL_ERR_NONE) {
          EXPECT_EQ(v, (t_object *)k);
        }
        if (i % 3 == 0) hashtab_delete(t, k);
        if (i % 50 == 0) hashtab_clear(t);
      }
    });
  for (auto &th : threads) th.join();
  // The last round, i = 1999, neither deletes nor clears, so entries may be left. More than four
  // would mean that a key was entered twice.
  EXPECT_LE(hashtab_getsize(t), (t_atom_long)keys.size());
  // One delete for each key must empty the table; a second entry for a key would survive this
  // loop.
  for (t_symbol *k : keys) hashtab_delete(t, k);
  EXPECT_EQ(hashtab_getsize(t), 0);
  freeobject(t);
}

}  // namespace
