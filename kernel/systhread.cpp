// Threads, mutexes and conditions: the exported thread calls, over the platform's threads and
// the kernel's critical sections.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

#include "kel/kel_critical.h"
#include "kel/kel_systhread.h"
#include "kernel_internal.h"
#include "platsys/clock.h"
#include "platsys/thread.h"

struct systhread_cond {
  std::mutex lock;
  std::condition_variable wake;
  int waiters = 0;
  int pending = 0;  // wake-ups given and not taken by a waiter
};

namespace {

std::atomic<uint32_t> main_thread{0};
std::atomic<uint32_t> timer_thread{0};

// Lets a thread started here run its function; the record is freed before the function runs.
struct StartRecord {
  systhread_fn fn;
  void *arg;
};

void *thread_start(void *p) {
  StartRecord rec = *(StartRecord *)p;
  delete (StartRecord *)p;
  return rec.fn(rec.arg);
}

}  // namespace

void systhread_init(void) { main_thread.store(platsys_thread_self(), std::memory_order_release); }

void systhread_settimerthread(uint32_t id) { timer_thread.store(id, std::memory_order_release); }

int systhread_cond_waitercount(t_systhread_cond c) {
  std::lock_guard<std::mutex> lock(c->lock);
  return c->waiters;
}

extern "C" {

t_atom_long systhread_create(systhread_fn fn, void *arg, t_atom_long stacksize, t_atom_long priority,
                             t_atom_long flags, t_systhread *thread) {
  (void)priority;
  (void)flags;
  if (thread) *thread = 0;
  auto *rec = new (std::nothrow) StartRecord{fn, arg};
  if (!rec || !fn) {
    delete rec;
    return -1;
  }
  uint32_t id = 0;
  int err = platsys_thread_start(thread_start, rec, stacksize > 0 ? (size_t)stacksize : 0, &id);
  if (err) {
    delete rec;
    return err;
  }
  if (thread) *thread = id;
  return 0;
}

// Deferred: the thread stops at its next sleep or condition wait, unwinding from there, so it
// holds none of the locks those calls take; its join gets the status -1.
t_atom_long systhread_terminate(t_systhread thread) { return platsys_thread_cancel(thread) == 0 ? 0 : -1; }

t_atom_long systhread_join(t_systhread thread, t_atom_long *status) {
  void *result = nullptr;
  if (platsys_thread_join(thread, &result) != 0) return -1;
  if (status) *status = (t_atom_long)(intptr_t)result;
  return 0;
}

// A cancellation point also when it does not sleep at all.
void systhread_sleep(t_atom_long ms) {
  if (ms > 0)
    platsys_sleep_ms(ms);
  else
    platsys_thread_testcancel();
}

void systhread_exit(t_atom_long status) { platsys_thread_exit((void *)(intptr_t)status); }

t_systhread systhread_self(void) { return platsys_thread_self(); }

t_atom_long systhread_ismainthread(void) {
  return platsys_thread_self() == main_thread.load(std::memory_order_acquire);
}

t_atom_long systhread_istimerthread(void) {
  return platsys_thread_self() == timer_thread.load(std::memory_order_acquire);
}

t_atom_long systhread_mutex_new(t_systhread_mutex *m, t_atom_long flags) {
  (void)flags;
  t_critical c = critical_new(m);
  return c ? 0 : 1;
}

t_atom_long systhread_mutex_free(t_systhread_mutex m) {
  critical_free(m);
  return 0;
}

t_atom_long systhread_mutex_lock(t_systhread_mutex m) {
  critical_enter(m);
  return 0;
}

t_atom_long systhread_mutex_unlock(t_systhread_mutex m) {
  critical_exit(m);
  return 0;
}

t_atom_long systhread_mutex_trylock(t_systhread_mutex m) { return critical_tryenter(m) ? 1 : 0; }

t_atom_long systhread_mutex_newlock(t_systhread_mutex *m, t_atom_long flags) {
  if (!m) return -1;
  if (!*m) {
    t_atom_long err = systhread_mutex_new(m, flags);
    if (err) return err;
  }
  critical_enter(*m);
  return 0;
}

t_atom_long systhread_cond_new(t_systhread_cond *c, t_atom_long flags) {
  (void)flags;
  if (!c) return -1;
  *c = new (std::nothrow) systhread_cond;
  return *c ? 0 : -1;
}

t_atom_long systhread_cond_free(t_systhread_cond c) {
  delete c;
  return 0;
}

namespace {

// A waiter's place in the count, held with the condition's lock. A waiter stopped by
// systhread_terminate unwinds through it with the lock held again: it leaves the count, and a
// wake-up given to it goes to nobody rather than to a later waiter.
struct Waiting {
  systhread_cond *c;
  explicit Waiting(systhread_cond *cond) : c(cond) { c->waiters++; }
  ~Waiting() {
    c->waiters--;
    if (c->pending > c->waiters) c->pending = c->waiters;
  }
  Waiting(const Waiting &) = delete;
  Waiting &operator=(const Waiting &) = delete;
};

}  // namespace

// Waits for a signal or a broadcast with the caller's mutex released. A wake-up given while
// nobody waits is not kept, as with the events the calls stand for. A thread stopped in the
// wait ends without the caller's mutex.
t_atom_long systhread_cond_wait(t_systhread_cond c, t_systhread_mutex m) {
  if (!c) return -1;
  {
    std::unique_lock<std::mutex> lock(c->lock);
    Waiting waiting(c);
    critical_exit(m);
    while (c->pending == 0) c->wake.wait(lock);
    c->pending--;
  }
  critical_enter(m);
  return 0;
}

t_atom_long systhread_cond_signal(t_systhread_cond c) {
  if (!c) return -1;
  std::lock_guard<std::mutex> lock(c->lock);
  if (c->waiters > c->pending) {
    c->pending++;
    c->wake.notify_one();
  }
  return 0;
}

t_atom_long systhread_cond_broadcast(t_systhread_cond c) {
  if (!c) return -1;
  std::lock_guard<std::mutex> lock(c->lock);
  if (c->waiters > c->pending) {
    c->pending = c->waiters;
    c->wake.notify_all();
  }
  return 0;
}

}  // extern "C"
