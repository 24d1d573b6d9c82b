// Clocks and their lists: the global clock list and those of scheduler objects, each sorted by
// due time, clocks of equal times in the order they were set. Every list change holds the
// clock lock; clock functions run outside it.
#include <atomic>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_critical.h"
#include "kel/kel_kernel.h"
#include "kel/kel_sched.h"
#include "kernel_internal.h"

namespace {

constexpr intptr_t kIdle = -1;
constexpr intptr_t kListed = 0;

t_clock *global_head = nullptr;
// The last clock of the global list, or null when it is empty: a clock due no earlier than it
// (a metro setting itself again, the commonest insert) goes to the end without a walk.
t_clock *global_tail = nullptr;
// The due time of the global list's head (HUGE_VAL while it is empty), written under the clock
// lock and read without it by the event timer's thread to know how long it may sleep.
std::atomic<double> global_head_due{HUGE_VAL};
std::atomic<t_scheduler *> current_scheduler{nullptr};
std::atomic<void (*)(void *, t_clock *)> setclock_unset{nullptr};

// The clocks made for each scheduler object, waiting or idle, so that a scheduler being freed
// lets go of all of them: they belong to the global scheduler from then on, and never to the
// next owner of its memory. Changed under the clock lock.
std::unordered_map<t_scheduler *, std::unordered_set<t_clock *>> &scheduler_clocks() {
  static auto *clocks = new std::unordered_map<t_scheduler *, std::unordered_set<t_clock *>>;
  return *clocks;
}

// A clock's list head: its scheduler's, or the global one.
t_clock **head_of(t_clock *c) { return c->c_sched ? &c->c_sched->s_head : &global_head; }

// Raises lockout and holds the clock lock for one list change.
struct ListChange {
  short saved;
  ListChange() : saved(lockout_set(1)) { critical_enter(kel_clock_lock); }
  ~ListChange() {
    critical_exit(kel_clock_lock);
    lockout_set(saved);
  }
};

void note_head_locked() { global_head_due.store(global_head ? global_head->c_due : HUGE_VAL); }

void unlink_locked(t_clock *c) {
  t_clock **head = head_of(c), *prev = nullptr;
  for (t_clock **p = head; *p; prev = *p, p = &(*p)->c_next)
    if (*p == c) {
      *p = c->c_next;
      if (head == &global_head) {
        if (global_tail == c) global_tail = prev;
        note_head_locked();
      }
      break;
    }
  c->c_next = nullptr;
}

// Forgets every clock of a list at once; each is idle afterwards.
void empty_locked(t_clock **head) {
  for (t_clock *c = *head; c;) {
    t_clock *next = c->c_next;
    c->c_next = nullptr;
    c->c_state = kIdle;
    c = next;
  }
  *head = nullptr;
  if (head == &global_head) {
    global_tail = nullptr;
    note_head_locked();
  }
}

// A clock being freed leaves its list, and its scheduler forgets it.
void *clock_free(t_clock *c) {
  ListChange change;
  clock_unset(c);
  if (c->c_sched) {
    auto &clocks = scheduler_clocks();
    if (auto it = clocks.find(c->c_sched); it != clocks.end()) it->second.erase(c);
  }
  return nullptr;
}

t_class *clock_class() {
  static t_class *c = kernel_smallclass("clock", (method)clock_free, sizeof(t_clock));
  return c;
}

void *scheduler_free(t_scheduler *s) {
  t_scheduler *expected = s;
  current_scheduler.compare_exchange_strong(expected, nullptr);
  ListChange change;
  empty_locked(&s->s_head);
  auto &clocks = scheduler_clocks();
  if (auto it = clocks.find(s); it != clocks.end()) {
    for (t_clock *c : it->second) c->c_sched = nullptr;
    clocks.erase(it);
  }
  return nullptr;
}

t_class *scheduler_class() {
  static t_class *c = kernel_smallclass("scheduler", (method)scheduler_free, sizeof(t_scheduler));
  return c;
}

// The time that delays count from: the current scheduler's, else the logical time.
double now_for(t_scheduler *s) { return s ? s->s_time : sched_logicaltime(); }

}  // namespace

bool clocklist_takedue(double logical, t_duecall *out) {
  ListChange change;
  t_clock *c = global_head;
  if (!c || c->c_due > logical) return false;
  *out = {c->c_fn, c->c_owner, c->c_due, c->c_logical};
  global_head = c->c_next;
  if (global_tail == c) global_tail = nullptr;
  note_head_locked();
  c->c_next = nullptr;
  c->c_state = kIdle;
  return true;
}

double clocklist_headdue(void) { return global_head_due.load(); }

void clocklist_empty(void) {
  ListChange change;
  empty_locked(&global_head);
}

std::vector<t_clock> clocklist_snapshot(void) {
  ListChange change;
  std::vector<t_clock> out;
  for (t_clock *c = global_head; c; c = c->c_next) out.push_back(*c);
  return out;
}

void sched_setsetclockunset(void (*unset)(void *setclock, t_clock *c)) { setclock_unset.store(unset); }

extern "C" {

t_clock *clock_new(void *owner, method fn) {
  auto *c = (t_clock *)object_alloc(clock_class());
  if (!c) return nullptr;
  c->c_owner = owner;
  c->c_fn = fn;
  c->c_state = kIdle;
  c->c_sched = nullptr;
  if (current_scheduler.load()) {
    // Read again under the lock: a scheduler being freed clears the setting before it takes
    // the lock, so the clock is either known to it in time or made for the global one.
    ListChange change;
    if ((c->c_sched = current_scheduler.load())) scheduler_clocks()[c->c_sched].insert(c);
  }
  return c;
}

void clock_insert(t_clock *c, double t, double offset) {
  if (!c) return;
  bool new_head = false;
  {
    ListChange change;
    if (c->c_state != kIdle) clock_unset(c);
    double due = t + offset;
    t_clock **head = head_of(c);
    t_clock **p = head;
    if (head == &global_head && global_tail && global_tail->c_due <= due) p = &global_tail->c_next;
    while (*p && (*p)->c_due <= due) p = &(*p)->c_next;
    c->c_next = *p;
    *p = c;
    if (head == &global_head && !c->c_next) global_tail = c;
    c->c_state = kListed;
    c->c_due = due;
    c->c_logical = t;
    if (head == &global_head && global_head == c) {
      note_head_locked();
      new_head = true;
    }
  }
  // Due before every other clock: the event timer's thread may be asleep until a later one.
  if (new_head) eventtimer_wake();
}

void clock_unset(t_clock *c) {
  if (!c) return;
  ListChange change;
  if (c->c_state == kIdle) return;
  if (c->c_state != kListed) {
    if (auto unset = setclock_unset.load()) unset((void *)c->c_state, c);
  } else {
    unlink_locked(c);
  }
  c->c_state = kIdle;
}

void clock_xunset(t_clock *c) { clock_unset(c); }
void clock_fset2(t_clock *c, double t, double offset) { clock_insert(c, t, offset); }
void clock_fset(t_clock *c, double t) { clock_insert(c, t, 0); }
void clock_fdelay2(t_clock *c, double delay, double offset) {
  if (!c) return;
  ListChange change;  // the clock lock is recursive: the insert takes it again
  clock_insert(c, now_for(c->c_sched) + delay, offset);
}
void clock_fdelay(t_clock *c, double delay) { clock_fdelay2(c, delay, 0); }
void clock_delay(t_clock *c, t_atom_long delay) { clock_fdelay(c, delay < 0 ? 0 : delay); }
void clock_xdelay(t_clock *c, t_atom_long delay) { clock_delay(c, delay); }
void clock_set(t_clock *c, t_atom_long time) { clock_fset(c, (double)time); }
void clock_xset(t_clock *c, t_atom_long time) { clock_set(c, time); }

void clock_getftime(double *time) {
  if (time) *time = now_for(current_scheduler.load());
}

// A double beyond the 32-bit range keeps the low 32 bits of its truncation.
t_atom_long gettime(void) {
  double t;
  clock_getftime(&t);
  return (t_atom_long)(uint32_t)(int64_t)t;
}
t_atom_long getschedtime(void) { return gettime(); }
t_atom_long getexttime(void) { return 0; }
int16_t clock_getextfmt(void) { return 0; }

t_scheduler *scheduler_new(void) {
  auto *s = (t_scheduler *)object_alloc(scheduler_class());
  return s;
}

t_scheduler *scheduler_set(t_scheduler *s) { return current_scheduler.exchange(s); }

// Accepted and without effect: a scheduler object's clocks wait in its list until they are
// unset or the scheduler is freed.
void scheduler_run(t_scheduler *s, double time) {
  (void)s;
  (void)time;
}

}  // extern "C"
