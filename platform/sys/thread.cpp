// Threads of the operating system: POSIX threads, known to callers by their system ids.
#include "platsys/thread.h"

#include "platsys/crash.h"

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// What the starter hands the new thread. Both hold it; the last to let go frees it.
struct StartRecord {
  platsys_threadfn fn;
  void *arg;
  uint32_t id;
  sem_t started;
  std::atomic<int> holders;
};

void release(StartRecord *rec) {
  if (rec->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    sem_destroy(&rec->started);
    delete rec;
  }
}

// The system id of a thread just made, without waiting for it to run: the kernel writes it
// into the thread's record as the thread is made, and the thread's processor-time clock
// carries it (the clock id is the complement of the id shifted by three, with the per-thread
// bit set). 0 when it cannot be read (the thread has already ended).
uint32_t started_id(pthread_t handle) {
  clockid_t clock = 0;
  if (pthread_getcpuclockid(handle, &clock) != 0) return 0;
  const long tid = ~(long)clock >> 3;
  return ((long)clock & 7) == 6 && tid > 0 ? (uint32_t)tid : 0;
}

// The joinable threads started here, by id: the system's id is what callers keep, and a join
// needs the thread's handle.
std::mutex table_mutex;
std::map<uint32_t, pthread_t> &table() {
  static auto *t = new std::map<uint32_t, pthread_t>;  // lives as long as the process
  return *t;
}

#if defined(__SANITIZE_ADDRESS__)
// A thread stopped at a cancellation point unwinds from inside the C library, where the
// address checker does not see its frames go: they stay marked as live stack. They are
// cleared before the thread's end runs on that part of the stack.
void clear_left_frames() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void *low = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0) {
    char *here = (char *)__builtin_frame_address(0);
    if (here > (char *)low) ASAN_UNPOISON_MEMORY_REGION(low, (size_t)(here - (char *)low));
  }
  pthread_attr_destroy(&attr);
}
#endif

void *thread_main(void *p) {
  auto *rec = (StartRecord *)p;
  platsys_threadfn fn = rec->fn;
  void *arg = rec->arg;
  rec->id = platsys_thread_self();
  sem_post(&rec->started);
  release(rec);
  syscrash_threadstack();
#if defined(__SANITIZE_ADDRESS__)
  try {
    return fn(arg);
  } catch (...) {
    clear_left_frames();
    throw;  // a cancellation's unwinding must go on
  }
#else
  return fn(arg);
#endif
}

}  // namespace

extern "C" {

int platsys_thread_start(platsys_threadfn fn, void *arg, size_t stacksize, uint32_t *id) {
  if (id) *id = 0;
  pthread_attr_t attr;
  int err = pthread_attr_init(&attr);
  if (err) return err;
  if (stacksize) {
    if (stacksize < (size_t)PTHREAD_STACK_MIN) stacksize = PTHREAD_STACK_MIN;
    err = pthread_attr_setstacksize(&attr, stacksize);
    if (err) {
      pthread_attr_destroy(&attr);
      return err;
    }
  }
  auto *rec = new StartRecord{fn, arg, 0, {}, {2}};
  sem_init(&rec->started, 0, 0);
  pthread_t handle;
  err = pthread_create(&handle, &attr, thread_main, rec);
  pthread_attr_destroy(&attr);
  if (err) {
    sem_destroy(&rec->started);
    delete rec;
    return err;
  }
  // The starter goes on at once when the id can be had now; it waits for the thread to tell
  // it only when not.
  uint32_t started = started_id(handle);
  if (!started) {
    while (sem_wait(&rec->started) != 0 && errno == EINTR) {
    }
    started = rec->id;
  }
  release(rec);
  std::lock_guard<std::mutex> lock(table_mutex);
  table()[started] = handle;
  if (id) *id = started;
  return 0;
}

int platsys_thread_join(uint32_t id, void **result) {
  pthread_t handle;
  {
    std::lock_guard<std::mutex> lock(table_mutex);
    auto it = table().find(id);
    if (it == table().end() || id == platsys_thread_self()) return -1;
    handle = it->second;
    table().erase(it);
  }
  void *r = nullptr;
  if (pthread_join(handle, &r) != 0) return -1;
  if (result) *result = r;
  return 0;
}

void platsys_thread_detach(uint32_t id) {
  std::lock_guard<std::mutex> lock(table_mutex);
  auto it = table().find(id);
  if (it == table().end()) return;
  pthread_detach(it->second);
  table().erase(it);
}

int platsys_thread_cancel(uint32_t id) {
  std::lock_guard<std::mutex> lock(table_mutex);
  auto it = table().find(id);
  if (it == table().end()) return -1;
  return pthread_cancel(it->second) == 0 ? 0 : -1;
}

void platsys_thread_testcancel(void) { pthread_testcancel(); }

void platsys_thread_exit(void *result) { pthread_exit(result); }

uint32_t platsys_thread_self(void) { return (uint32_t)gettid(); }

uint32_t platsys_process_self(void) { return (uint32_t)getpid(); }

void platsys_thread_lowlatency(void) {
  // The default timer slack lets the kernel wake a sleeper up to 50 µs late.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  // Real-time scheduling where the process may have it; refused quietly otherwise.
  struct sched_param param{};
  param.sched_priority = 1;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // extern "C"
