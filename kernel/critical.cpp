// Critical sections: recursive locks behind handles, with the kernel lock's two fixed handle values.
#include "kel/kel_critical.h"

#include <mutex>
#include <new>
#include <vector>

struct kel_critical {
  std::recursive_mutex mutex;
};

t_critical kel_kernel_lock = nullptr;
t_critical kel_clock_lock = nullptr;
volatile char kel_overdrive = 0;

namespace {

// Which real lock a handle stands for: null means the kernel lock only while overdrive is on.
kel_critical *resolve(t_critical x) {
  if (x == KEL_CRITICAL_KERNEL) return kel_kernel_lock;
  if (!x) return __atomic_load_n(&kel_overdrive, __ATOMIC_ACQUIRE) ? kel_kernel_lock : nullptr;
  return x;
}

// What each null-handle enter of this thread took, so that its exit releases exactly that,
// even when overdrive was switched on or off in between.
thread_local std::vector<kel_critical *> null_taken;

}  // namespace

extern "C" {

t_critical critical_new(t_critical *x) {
  if (x) *x = nullptr;
  t_critical c = new (std::nothrow) kel_critical;
  if (x) *x = c;
  return c;
}

t_atom_long critical_enter(t_critical x) {
  kel_critical *c = resolve(x);
  if (c) c->mutex.lock();
  if (!x) null_taken.push_back(c);
  return 0;
}

t_atom_long critical_exit(t_critical x) {
  kel_critical *c;
  if (!x) {
    if (null_taken.empty()) return 0;  // an exit without its enter releases nothing
    c = null_taken.back();
    null_taken.pop_back();
  } else {
    c = resolve(x);
  }
  if (c) c->mutex.unlock();
  return 0;
}

t_atom_long critical_tryenter(t_critical x) {
  kel_critical *c = resolve(x);
  if (c && !c->mutex.try_lock()) return 1;
  if (!x) null_taken.push_back(c);
  return 0;
}

void critical_free(t_critical x) {
  if (!x || x == KEL_CRITICAL_KERNEL) return;
  delete x;
}

void critical_init(void) {
  if (kel_kernel_lock) return;
  critical_new(&kel_kernel_lock);
  critical_new(&kel_clock_lock);
}

}  // extern "C"
