// The platform layer: threads, mutexes and conditions, memory blocks, dates, the temporary
// resource file.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "console_capture.h"
#include "kel/kel.h"
#include "kel/kel_sysmem.h"
#include "kel/kel_systhread.h"
#include "kel/kel_systime.h"
#include "kel/kel_tempres.h"
#include "kernel/kernel_internal.h"
#include "temp_folder.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

// Checks threads, mutexes, conditions, memory blocks, date conversion and the temporary resource
// file against fixed expected results. The mutexes let their holder enter again, so a test can't
// learn from its own thread whether one is held; this helper tries the lock on a fresh thread,
// gives it back if it got it, and returns 0 for free or 1 for held. Threads under test share a
// CondFixture with the test body, which waits for their counters to move before it signals or
// terminates them. Fixtures live on the test's stack, so the threads are joined before the mutex
// and condition are freed.
t_atom_long trylock_elsewhere(t_systhread_mutex m) {
  t_atom_long r = -1;
  std::thread t([&] {
    r = systhread_mutex_trylock(m);
    if (r == 0) systhread_mutex_unlock(m);
  });
  t.join();
  return r;
}

KEL_THREAD_TEST(SysThread, MutexSpecialValuesAndRecursion) {
  ASSERT_EQ(sched_overdrive(), 0);
  EXPECT_EQ(systhread_mutex_lock(nullptr), 0);  // no lock while overdrive is off
  EXPECT_EQ(systhread_mutex_trylock(nullptr), 0);
  // Another thread still gets the kernel mutex, which shows that the two calls on null did not
  // take it.
  EXPECT_EQ(trylock_elsewhere(KEL_CRITICAL_KERNEL), 0);
  systhread_mutex_unlock(nullptr);
  systhread_mutex_unlock(nullptr);

  systhread_mutex_lock(KEL_CRITICAL_KERNEL);
  EXPECT_EQ(trylock_elsewhere(KEL_CRITICAL_KERNEL), 1);
  systhread_mutex_unlock(KEL_CRITICAL_KERNEL);

  t_systhread_mutex m = nullptr;
  // The mutex comes back already held once by this thread, so the lock below makes two and both
  // unlocks are needed before another thread can get in.
  ASSERT_EQ(systhread_mutex_newlock(&m, 0), 0);  // made and locked
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(systhread_mutex_lock(m), 0);  // the holder enters again
  systhread_mutex_unlock(m);
  EXPECT_EQ(trylock_elsewhere(m), 1);
  systhread_mutex_unlock(m);
  EXPECT_EQ(trylock_elsewhere(m), 0);
  EXPECT_EQ(systhread_mutex_free(m), 0);
}

void *returns_seven(void *) { return (void *)(intptr_t)7; }
// The status must come from systhread_exit: the test passes -3 and expects it from the join, where
// a normal return from here would give 0.
void *exits_with_arg(void *arg) {
  systhread_exit((t_atom_long)(intptr_t)arg);
  return nullptr;
}
// Writes into an array of two: whether this is the main thread, then the thread's own id. The
// caller reads it only after the join, when the writes are complete.
void *records_identity(void *arg) {
  auto *out = (t_atom_long *)arg;
  out[0] = systhread_ismainthread();
  out[1] = (t_atom_long)systhread_self();
  return nullptr;
}

KEL_THREAD_TEST(SysThread, CreateJoinAndIdentity) {
  EXPECT_EQ(systhread_ismainthread(), 1);
  t_systhread t = 0;
  ASSERT_EQ(systhread_create(returns_seven, nullptr, 0, 0, 0, &t), 0);
  ASSERT_NE(t, 0u);
  t_atom_long status = 0;
  EXPECT_EQ(systhread_join(t, &status), 0);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(systhread_join(t, &status), -1);  // joined already

  ASSERT_EQ(systhread_create(exits_with_arg, (void *)(intptr_t)-3, 256 * 1024, 0, 0, &t), 0);
  EXPECT_EQ(systhread_join(t, &status), 0);
  EXPECT_EQ(status, -3);

  t_atom_long seen[2] = {-1, 0};
  ASSERT_EQ(systhread_create(records_identity, seen, 0, 0, 0, &t), 0);
  ASSERT_EQ(systhread_join(t, nullptr), 0);
  EXPECT_EQ(seen[0], 0);
  EXPECT_EQ((t_systhread)seen[1], t);
  EXPECT_EQ(systhread_create(nullptr, nullptr, 0, 0, 0, &t), -1);
  // t still held the id of the thread joined above, so the zero shows that a refused start clears
  // the output.
  EXPECT_EQ(t, 0u);
  EXPECT_EQ(systhread_terminate(systhread_self()), -1);  // the main thread was not started here
}

// The id a start gives is the thread's own, whether the thread has run, is running or has ended
// by the time the start returns; each is joined by it.
KEL_THREAD_TEST(SysThread, EveryStartedThreadIsKnownByItsOwnId) {
  constexpr int kThreads = 64;
  t_atom_long seen[kThreads][2] = {};
  t_systhread ids[kThreads] = {};
  for (int i = 0; i < kThreads; i++) ASSERT_EQ(systhread_create(records_identity, seen[i], 0, 0, 0, &ids[i]), 0);
  for (int i = 0; i < kThreads; i++) {
    ASSERT_EQ(systhread_join(ids[i], nullptr), 0) << i;
    EXPECT_EQ((t_systhread)seen[i][1], ids[i]) << i;
  }
}

// Shared by a test and its threads. ready is changed and read only under m; woken is atomic
// because the tests poll it without the mutex.
struct CondFixture {
  t_systhread_mutex m = nullptr;
  t_systhread_cond c = nullptr;
  int ready = 0;
  std::atomic<int> woken{0};
};

void *cond_waiter(void *p) {
  auto *f = (CondFixture *)p;
  systhread_mutex_lock(f->m);
  // Counted while holding the mutex, which is let go only by the wait below. Whoever then takes
  // the mutex and sees this count knows the thread has begun to wait.
  f->ready++;
  systhread_cond_wait(f->c, f->m);
  f->woken++;
  systhread_mutex_unlock(f->m);
  return nullptr;
}

KEL_THREAD_TEST(SysThread, SignalWakesOneAndBroadcastTheRest) {
  CondFixture f;
  ASSERT_EQ(systhread_mutex_new(&f.m, 0), 0);
  ASSERT_EQ(systhread_cond_new(&f.c, 0), 0);
  EXPECT_EQ(systhread_cond_signal(f.c), 0);  // nobody waits: nothing is kept
  t_systhread threads[3];
  for (auto &t : threads) ASSERT_EQ(systhread_create(cond_waiter, &f, 0, 0, 0, &t), 0);
  // A waiter counts itself under the mutex and is waiting once the mutex is free again.
  for (;;) {
    systhread_mutex_lock(f.m);
    bool all = f.ready == 3;
    if (all) systhread_cond_signal(f.c);
    systhread_mutex_unlock(f.m);
    if (all) break;
    std::this_thread::yield();
  }
  while (f.woken.load() < 1) std::this_thread::yield();
  systhread_mutex_lock(f.m);
  // One signal went out to three waiting threads. The other two are still waiting, and the
  // broadcast below has to bring the count to 3.
  EXPECT_EQ(f.woken.load(), 1);
  systhread_cond_broadcast(f.c);
  systhread_mutex_unlock(f.m);
  for (auto t : threads) EXPECT_EQ(systhread_join(t, nullptr), 0);
  EXPECT_EQ(f.woken.load(), 3);
  systhread_cond_free(f.c);
  systhread_mutex_free(f.m);
}

// A thread that sleeps, sleeps no time at all, or waits on a condition, until it is stopped.
void *sleeps_on(void *p) {
  auto *f = (CondFixture *)p;
  f->woken++;
  for (;;) systhread_sleep(1000);
  return nullptr;
}
void *sleeps_no_time(void *p) {
  auto *f = (CondFixture *)p;
  f->woken++;
  for (;;) systhread_sleep(0);
  return nullptr;
}
void *waits_on(void *p) {
  auto *f = (CondFixture *)p;
  systhread_mutex_lock(f->m);
  // Here woken means that the thread is running, not that it was woken. It holds the mutex until
  // the wait releases it, so the test may terminate it shortly before it waits.
  f->woken++;
  for (;;) systhread_cond_wait(f->c, f->m);
  return nullptr;
}

// Terminating stops a thread at its next sleep or condition wait; it ends holding neither the
// caller's mutex nor anything of the condition's, and is joined with the status -1.
KEL_THREAD_TEST(SysThread, TerminateStopsAThreadAtItsSleepOrWait) {
  struct Case {
    const char *what;
    systhread_fn fn;
  };
  const Case cases[] = {{"sleep", sleeps_on}, {"sleep of no time", sleeps_no_time}, {"condition wait", waits_on}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    CondFixture f;
    ASSERT_EQ(systhread_mutex_new(&f.m, 0), 0);
    ASSERT_EQ(systhread_cond_new(&f.c, 0), 0);
    t_systhread t = 0;
    ASSERT_EQ(systhread_create(k.fn, &f, 0, 0, 0, &t), 0);
    while (f.woken.load() == 0) std::this_thread::yield();
    // A nonzero woken proves only that the thread has started. The request may arrive before the
    // sleep or wait, and must then still take effect there.
    ASSERT_EQ(systhread_terminate(t), 0);
    t_atom_long status = 0;
    EXPECT_EQ(systhread_join(t, &status), 0);
    EXPECT_EQ(status, -1);
    // This matters most for waits_on, which enters its wait with the mutex locked: a thread
    // stopped there must not leave it locked behind it.
    EXPECT_EQ(trylock_elsewhere(f.m), 0);
    EXPECT_EQ(systhread_cond_waitercount(f.c), 0);
    EXPECT_EQ(systhread_terminate(t), -1);  // joined: no such thread any more
    systhread_cond_free(f.c);
    systhread_mutex_free(f.m);
  }
}

TEST(SysMem, PointersKnowTheirSizeAndClearWhatTheyGrow) {
  char *p = sysmem_newptr(4);
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abcd", 4);
  p = sysmem_resizeptrclear(p, 10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(sysmem_ptrsize(p), 10);
  // Growing from 4 to 10 bytes keeps the first four and clears the other six.
  EXPECT_EQ(std::memcmp(p, "abcd\0\0\0\0\0\0", 10), 0);
  // The target starts one byte into the source. A plain forward byte copy would spread the first
  // letter and give "aaaaa" instead of "aabcd".
  sysmem_copyptr(p, p + 1, 4);  // overlapping
  EXPECT_EQ(std::memcmp(p, "aabcd", 5), 0);
  sysmem_freeptr(p);
  char *z = sysmem_newptrclear(3);
  EXPECT_EQ(std::memcmp(z, "\0\0\0", 3), 0);
  sysmem_freeptr(z);
  EXPECT_EQ(sysmem_newptr(-1), nullptr);
  sysmem_freeptr(nullptr);
}

TEST(SysMem, HandlesAndPtrAndHand) {
  Handle h = sysmem_newhandle(2);
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, "xy", 2);
  EXPECT_EQ(sysmem_ptrandhand((void *)"abcd", h, 0), -1);
  EXPECT_EQ(sysmem_ptrandhand(nullptr, h, 4), -1);
  EXPECT_EQ(sysmem_ptrandhand((void *)"abcd", nullptr, 4), -1);
  // The three refused calls, with zero size, null data and null handle, left the handle at its 2
  // bytes.
  EXPECT_EQ(sysmem_handlesize(h), 2);
  // The result is the state before the call: 0 for unlocked here, 0x80 for locked further down.
  EXPECT_EQ(sysmem_lockhandle(h, 1), 0);
  EXPECT_EQ(sysmem_ptrandhand((void *)"abcd", h, 4), 0);
  EXPECT_EQ(sysmem_handlesize(h), 6);
  EXPECT_EQ(std::memcmp(*h, "xyabcd", 6), 0);
  EXPECT_EQ(sysmem_lockhandle(h, 0), 0x80);  // locked again after growing
  EXPECT_EQ(sysmem_resizehandle(h, 1), 0);
  EXPECT_EQ(sysmem_handlesize(h), 1);
  sysmem_freehandle(h);
}

TEST(SysTime, DatesAndSeconds) {
  struct Case {
    uint32_t secs;
    t_datetime date;
  };
  // The count starts at 1904. 96 years with 24 leap days are 35064 days, or 3029529600 seconds, up
  // to 2000. Adding 59 days gives 29 February, and 3661 seconds give 1:01:01. The last case is the
  // largest 32-bit value.
  const Case cases[] = {
      {0, {1904, 1, 1, 0, 0, 0, 0}},
      {3029529600u, {2000, 1, 1, 0, 0, 0, 0}},
      {3029529600u + 59 * 86400 + 3661, {2000, 2, 29, 1, 1, 1, 0}},
      {4294967295u, {2040, 2, 6, 6, 28, 15, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.secs);
    t_datetime d{};
    systime_secondstodate(c.secs, &d);
    // Compares the whole struct, so the reserved field must be zero too.
    EXPECT_EQ(std::memcmp(&d, &c.date, sizeof d), 0) << d.year << "-" << d.month << "-" << d.day << " " << d.hour
                                                     << ":" << d.minute << ":" << d.second;
    t_datetime copy = c.date;
    EXPECT_EQ(systime_datetoseconds(&copy), c.secs);
  }
  t_datetime carry{1999, 13, 1, 0, 0, 0, 0};  // month 13 is January of the next year
  EXPECT_EQ(systime_datetoseconds(&carry), 3029529600u);
  EXPECT_EQ(systime_datetoseconds(nullptr), 0u);
  t_datetime now{};
  systime_datetime(&now);
  EXPECT_GE(now.year, 2024);
  EXPECT_EQ(now.reserved, 0);
  uint32_t t = systime_ticks();
  // Ticks are sixtieths of a second, turned into milliseconds here. The difference is unsigned: a
  // millisecond clock behind the ticks would wrap to a huge value and fail.
  EXPECT_LE(systime_ms() - (uint32_t)(int64_t)(t * 16.666666666666668), 1000u);
}

TEST(TempResFile, RescopyCopiesIntoTheTemporaryFile) {
  const ResType kTest = 0x54455354;  // 'TEST'
  {
    ConsoleCapture console;
    ASSERT_EQ(tempresfile_refnum(), -1);
    EXPECT_EQ(rescopy(kTest, 128), -1);
    EXPECT_EQ(resnamecopy(kTest, "thing"), -1);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{error_line("rescopy: no temp file, not copying TEST 128"),
                                                         error_line("rescopy: no temp file, not copying TEST thing")}));
  }
  TempFolder folder;
  std::string source = folder / "source.rsrc";
  ASSERT_EQ(tb_createresfile(source.c_str()), 0);
  // The current resource file is state shared by the whole process, so it is kept here and put
  // back at the end.
  int16_t saved = CurResFile();
  int16_t ref = tb_openresfile(source.c_str(), 3);
  ASSERT_NE(ref, -1);
  Handle data = NewHandle(3);
  std::memcpy(*data, "abc", 3);
  // The name is a Pascal string: a length byte of 5, then the five letters.
  AddResource(data, kTest, 128, (const unsigned char *)"\x05thing");
  ASSERT_EQ(ResError(), 0);

  tempresfile_open();
  int16_t temp = tempresfile_refnum();
  ASSERT_NE(temp, -1);
  EXPECT_EQ(CurResFile(), ref);  // opening it leaves the current file alone
  ConsoleCapture console;
  EXPECT_EQ(rescopy(kTest, 128), 0);
  EXPECT_EQ(rescopy(kTest, 999), -1);
  EXPECT_EQ(console.lines(), (std::vector<std::string>{error_line("rescopy: failed to get TEST 999")}));
  // Get1Resource looks only in the current file. Without this switch it would find the original in
  // the source file and prove nothing about the copy.
  UseResFile(temp);
  Handle copy = Get1Resource(kTest, 128);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(GetHandleSize(copy), 3);
  UseResFile(ref);
  tempresfile_close();
  EXPECT_EQ(tempresfile_refnum(), -1);
  CloseResFile(ref);
  UseResFile(saved);
}

}  // namespace
