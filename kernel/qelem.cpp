// Queue elements: calls handed to the main thread through one queue, each element queued at
// most once, drained at most queuethrottle elements per visit.
#include <atomic>

#include "kel/kel_class.h"
#include "kel/kel_critical.h"
#include "kel/kel_kernel.h"
#include "kel/kel_qelem.h"
#include "kel/kel_sched.h"
#include "kernel_internal.h"

namespace {

// A queue: its head, and the link the next element goes into (the head while empty).
struct Queue {
  t_qelem *head = nullptr;
  t_qelem **tail = &head;
};

Queue main_queue;
Queue idle_queue;  // drained like the main queue; nothing is ever put in it
// Whether the main queue holds an element, written under the queue lock and read without it
// by the event timer's thread.
std::atomic<bool> main_pending{false};
std::atomic<char> indrain{0};

// The queue lock, made on first use; without one, the null handle's rule applies.
t_critical lock_handle() {
  static t_critical lock = [] {
    t_critical c = nullptr;
    critical_new(&c);
    return c;
  }();
  return lock;
}

// Raises lockout and holds the queue lock while the queue changes.
struct QueueChange {
  short saved;
  t_critical lock;
  QueueChange() : saved(lockout_set(1)), lock(lock_handle()) { critical_enter(lock); }
  ~QueueChange() {
    critical_exit(lock);
    lockout_set(saved);
  }
};

void note_pending_locked(Queue &q) {
  if (&q == &main_queue) main_pending.store(q.head != nullptr);
}

void remove_locked(Queue &q, t_qelem *e) {
  for (t_qelem **p = &q.head; *p; p = &(*p)->q_next)
    if (*p == e) {
      *p = e->q_next;
      if (q.tail == &e->q_next) q.tail = p;
      break;
    }
  e->q_next = nullptr;
  e->q_queued = 0;
  note_pending_locked(q);
}

void append_locked(Queue &q, t_qelem *e) {
  e->q_next = nullptr;
  *q.tail = e;
  q.tail = &e->q_next;
  e->q_queued = 1;
  note_pending_locked(q);
}

void push_front_locked(Queue &q, t_qelem *e) {
  e->q_next = q.head;
  q.head = e;
  if (q.tail == &q.head) q.tail = &e->q_next;
  e->q_queued = 1;
  note_pending_locked(q);
}

t_class *qelem_class() {
  static t_class *c = kernel_smallclass("", (method)qelem_unset, sizeof(t_qelem));
  return c;
}

t_atom_long drain(Queue &q) {
  evnum_incr();
  char was = indrain.exchange(1);
  t_atom_long ran = 0;
  t_atom_long throttle = sched_queuethrottle();
  while (ran < throttle) {
    method fn;
    void *arg;
    {
      QueueChange change;
      t_qelem *e = q.head;
      if (!e) break;
      remove_locked(q, e);
      fn = e->q_fn;  // read under the lock: another thread may free the element next
      arg = e->q_arg;
    }
    // Run with the lock left and lockout put back, so the function may queue work itself.
    if (fn) ((void *(*)(void *))fn)(arg);
    ran++;
  }
  indrain.store(was);
  return ran > 0;
}

}  // namespace

char qelem_setindrain(char on) { return indrain.exchange(on); }

bool qelem_pending(void) { return main_pending.load(); }

extern "C" {

t_qelem *qelem_new(void *arg, method fn) {
  lock_handle();
  auto *q = (t_qelem *)object_alloc(qelem_class());
  if (!q) return nullptr;
  q->q_arg = arg;
  q->q_fn = fn;
  return q;
}

// Each queuing wakes the event timer's thread, whose visit runs the queue.
void qelem_set(t_qelem *q) {
  if (!q) return;
  {
    QueueChange change;
    if (q->q_queued) return;
    append_locked(main_queue, q);
  }
  eventtimer_wake();
}

void qelem_front(t_qelem *q) {
  if (!q) return;
  {
    QueueChange change;
    if (q->q_queued) remove_locked(main_queue, q);
    push_front_locked(main_queue, q);
  }
  eventtimer_wake();
}

void qelem_unset(t_qelem *q) {
  if (!q) return;
  QueueChange change;
  if (q->q_queued) remove_locked(main_queue, q);
}

// The class's free function unsets the element first.
void qelem_free(t_qelem *q) {
  if (q) freeobject(q);
}

t_atom_long qelem_run(void) { return drain(main_queue); }

t_atom_long sched_idledequeue(void) { return drain(idle_queue); }

}  // extern "C"
