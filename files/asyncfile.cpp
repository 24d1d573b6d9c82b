// The asynchronous file worker: a ring of 4096 queued requests carried out in order by one
// background thread. The ring is guarded by one mutex; the worker sleeps on a condition while
// the ring is empty, and a waiting caller sleeps until the completion count passes its own
// ticket, so no slot is polled and a slot reused by a later request cannot confuse a waiter.
#include "kel/kel_asyncfile.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "files/files_internal.h"
#include "kel/kel.h"
#include "kel/kel_sysmem.h"

namespace {

constexpr int kSlots = 4096;

struct Worker {
  t_systhread_mutex lock = nullptr;
  t_systhread_cond wake = nullptr;  // the worker: a request was queued
  t_systhread_cond done = nullptr;  // waiting callers: a request was done
  t_asyncfile_params *ring[kSlots] = {};
  int head = 0;
  int count = 0;
  uint64_t queued = 0;     // requests ever queued: a request's ticket
  uint64_t completed = 0;  // requests ever done, in ticket order
  std::atomic<bool> running{false};
  std::atomic<bool> quitting{false};
  std::atomic<t_systhread> thread{0};
};

Worker &worker() {
  static Worker w;
  return w;
}

std::mutex &start_lock() {
  static std::mutex m;
  return m;
}

void carry_out(t_asyncfile_params *p) {
  t_asyncfile_handle *h = p->handle;
  t_sysfile *f = h ? h->file : nullptr;
  if (!f) {
    p->result = -1;
    return;
  }
  switch (p->type) {
    case ASYNCFILE_READ:
    case ASYNCFILE_WRITE: {
      // Memory and window sysfiles clamp the position to their length; disk files seek to it.
      t_max_err err = sysfile_setpos(f, SYSFILE_FROMSTART, p->position);
      t_atom_long count = p->requestcount;
      if (!err)
        err = p->type == ASYNCFILE_READ ? sysfile_read(f, &count, p->buffer) : sysfile_write(f, &count, p->buffer);
      else
        count = 0;
      p->result = err;
      p->donecount = p->requestcount = count;
      break;
    }
    case ASYNCFILE_CLOSE:
      p->result = sysfile_close(f);
      h->file = nullptr;  // the record is gone whatever the close reported
      break;
    case ASYNCFILE_GETEOF:
      p->result = sysfile_geteof(f, &p->position);
      break;
    case ASYNCFILE_SETEOF:
      p->result = sysfile_seteof(f, p->position);
      break;
    default:
      p->result = -1;
  }
}

void *threadproc(void *) {
  Worker &w = worker();
  for (;;) {
    systhread_mutex_lock(w.lock);
    while (w.count == 0) systhread_cond_wait(w.wake, w.lock);
    t_asyncfile_params *p = w.ring[w.head];
    w.ring[w.head] = nullptr;
    w.head = (w.head + 1) % kSlots;
    w.count--;
    systhread_mutex_unlock(w.lock);
    bool quit = p->type == ASYNCFILE_QUIT;
    if (!quit) carry_out(p);
    if (p->callback) p->callback(p);
    systhread_mutex_lock(w.lock);
    w.completed++;
    systhread_cond_broadcast(w.done);
    systhread_mutex_unlock(w.lock);
    if (quit) return nullptr;
  }
}

// Queues a request; a full queue refuses it, or, with room_wait, is waited on until the
// worker has taken one.
t_max_err enqueue(t_asyncfile_params *p, bool room_wait = false) {
  Worker &w = worker();
  if (!p || !w.running.load()) return -1;
  if (w.quitting.load() && p->type != ASYNCFILE_QUIT) return -1;
  bool wait = (p->flags & ASYNCFILE_WAIT) != 0;
  // The worker waiting for itself would never finish.
  if (wait && systhread_self() == w.thread.load()) return -1;
  systhread_mutex_lock(w.lock);
  if (room_wait)
    while (w.count >= kSlots) systhread_cond_wait(w.done, w.lock);
  if (w.count >= kSlots) {
    systhread_mutex_unlock(w.lock);
    return -1;
  }
  w.ring[(w.head + w.count) % kSlots] = p;
  w.count++;
  uint64_t ticket = w.queued++;
  systhread_cond_signal(w.wake);
  if (wait)
    while (w.completed <= ticket) systhread_cond_wait(w.done, w.lock);
  systhread_mutex_unlock(w.lock);
  return 0;
}

// A waiting request of the given type: its result, or -1 when it could not be queued.
t_max_err run_waiting(t_asyncfile_handle *h, t_atom_long type, t_atom_long *position, bool room_wait = false) {
  t_asyncfile_params p{};
  p.handle = h;
  p.type = type;
  p.flags = ASYNCFILE_WAIT;
  p.position = *position;
  if (enqueue(&p, room_wait)) return -1;
  *position = p.position;
  return p.result;
}

void asyncfile_quit(void *) {
  Worker &w = worker();
  std::lock_guard<std::mutex> g(start_lock());
  w.quitting = true;
  if (!w.running.load()) return;
  t_asyncfile_params p{};
  p.type = ASYNCFILE_QUIT;
  p.flags = ASYNCFILE_WAIT;
  enqueue(&p);
  systhread_join(w.thread.load(), nullptr);
  w.running = false;
  w.thread = 0;
  systhread_cond_free(w.wake);
  systhread_cond_free(w.done);
  systhread_mutex_free(w.lock);
  w.lock = nullptr;
  w.wake = w.done = nullptr;
}

}  // namespace

extern "C" {

void asyncfile_init(void) {
  Worker &w = worker();
  std::lock_guard<std::mutex> g(start_lock());
  if (w.running.load() || w.quitting.load()) return;
  static bool reported = false;
  systhread_mutex_new(&w.lock, 0);
  systhread_cond_new(&w.wake, 0);
  systhread_cond_new(&w.done, 0);
  w.head = w.count = 0;
  w.queued = w.completed = 0;
  w.running = true;  // before the thread, which may at once take a request
  t_systhread thread = 0;
  t_atom_long err = systhread_create(threadproc, nullptr, 0, 0, 0, &thread);
  w.thread = thread;
  if (err) {
    w.running = false;
    systhread_cond_free(w.wake);
    systhread_cond_free(w.done);
    systhread_mutex_free(w.lock);
    w.lock = nullptr;
    w.wake = w.done = nullptr;
    if (!reported) error("asyncfile thread could not be created: %d", (int)err);
    reported = true;
    return;
  }
  quittask_install((method)asyncfile_quit, nullptr);
}

void asyncfile_reset(void) {
  asyncfile_quit(nullptr);
  quittask_remove((method)asyncfile_quit);
  worker().quitting = false;
}

t_max_err asyncfile_create(const char *name, short path, t_atom_long permission, t_fourcc type,
                           t_asyncfile_handle **handle, t_atom_long user) {
  if (!handle) return -1;
  *handle = nullptr;
  asyncfile_init();
  auto *h = reinterpret_cast<t_asyncfile_handle *>(sysmem_newptrclear(sizeof(t_asyncfile_handle)));
  if (!h) return -1;
  h->user = user;
  h->permission = permission;
  short err = permission == PATH_WRITE_PERM || permission == PATH_RW_PERM
                  ? path_createsysfile(name, path, type, &h->file)
                  : path_opensysfile(name, path, &h->file, (short)permission);
  if (err) {
    sysmem_freeptr(h);
    return err;
  }
  *handle = h;
  return 0;
}

t_max_err asyncfile_close(t_asyncfile_handle *h) {
  if (!h) return -1;
  if (h->file) {
    t_atom_long unused = 0;
    // The close goes behind the handle's queued requests, waiting for room in a full queue.
    // Without a worker (none started, or after quit) nothing is queued on the handle, and the
    // file is closed here rather than left open.
    if (run_waiting(h, ASYNCFILE_CLOSE, &unused, true) == -1 && h->file && !worker().running.load()) {
      sysfile_close(h->file);
      h->file = nullptr;
    }
  }
  sysmem_freeptr(h);
  return 0;
}

t_max_err asyncfile_read(t_asyncfile_params *p) {
  if (!p) return -1;
  p->type = ASYNCFILE_READ;
  return enqueue(p);
}

t_max_err asyncfile_write(t_asyncfile_params *p) {
  if (!p) return -1;
  p->type = ASYNCFILE_WRITE;
  return enqueue(p);
}

t_max_err asyncfile_seteof(t_asyncfile_handle *h, t_atom_long length) {
  return run_waiting(h, ASYNCFILE_SETEOF, &length);
}

t_max_err asyncfile_geteof(t_asyncfile_handle *h, t_atom_long *length) {
  t_atom_long len = 0;
  t_max_err err = run_waiting(h, ASYNCFILE_GETEOF, &len);
  if (length) *length = len;
  return err;
}

t_asyncfile_params *asyncfile_params_new(void) {
  return reinterpret_cast<t_asyncfile_params *>(sysmem_newptrclear(sizeof(t_asyncfile_params)));
}

void asyncfile_params_free(t_asyncfile_params *p) { sysmem_freeptr(p); }

void asyncfile_params_default(t_asyncfile_params *p) {
  if (p) std::memset(p, 0, sizeof *p);
}

asyncfile_callback asyncfile_callback_new(asyncfile_callback fn) { return fn; }

}  // extern "C"
