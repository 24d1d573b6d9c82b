// Critical sections and the kernel lock's two fixed handle values.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <thread>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"

namespace {

long tryenter_from_other_thread(t_critical c) {
  long result = -1;
  std::thread t([&] {
    result = critical_tryenter(c);
    if (result == 0) critical_exit(c);
  });
  t.join();
  return result;
}

KEL_THREAD_TEST(Critical, NullHandleIsTheKernelLockOnlyInOverdrive) {
  ASSERT_EQ(kel_overdrive, 0);
  EXPECT_EQ(critical_enter(nullptr), 0);  // no lock taken
  EXPECT_EQ(tryenter_from_other_thread(KEL_CRITICAL_KERNEL), 0);
  EXPECT_EQ(critical_tryenter(nullptr), 0);
  critical_exit(nullptr);

  kel_overdrive = 1;
  critical_enter(nullptr);  // now the kernel lock
  EXPECT_EQ(tryenter_from_other_thread(KEL_CRITICAL_KERNEL), 1);
  critical_exit(nullptr);
  kel_overdrive = 0;
}

KEL_THREAD_TEST(Critical, NullHandleExitReleasesWhatItsEnterTook) {
  // Entered with overdrive off (nothing taken), left with it on: nothing is released.
  critical_enter(nullptr);
  kel_overdrive = 1;
  critical_exit(nullptr);
  EXPECT_EQ(tryenter_from_other_thread(KEL_CRITICAL_KERNEL), 0);
  // Entered with overdrive on (the kernel lock), left with it off: the kernel lock is released.
  critical_enter(nullptr);
  kel_overdrive = 0;
  EXPECT_EQ(tryenter_from_other_thread(KEL_CRITICAL_KERNEL), 1);
  critical_exit(nullptr);
  EXPECT_EQ(tryenter_from_other_thread(KEL_CRITICAL_KERNEL), 0);
  critical_exit(nullptr);  // an exit without an enter does nothing
}

KEL_THREAD_TEST(Critical, KernelHandleAndOwnLocks) {
  critical_enter(KEL_CRITICAL_KERNEL);
  EXPECT_EQ(tryenter_from_other_thread(KEL_CRITICAL_KERNEL), 1);
  // The holder may enter again.
  EXPECT_EQ(critical_tryenter(KEL_CRITICAL_KERNEL), 0);
  critical_exit(KEL_CRITICAL_KERNEL);
  critical_exit(KEL_CRITICAL_KERNEL);
  EXPECT_EQ(tryenter_from_other_thread(KEL_CRITICAL_KERNEL), 0);

  t_critical own = reinterpret_cast<t_critical>(0x1);
  EXPECT_NE(critical_new(&own), nullptr);
  critical_enter(own);
  EXPECT_EQ(tryenter_from_other_thread(own), 1);
  critical_exit(own);
  EXPECT_EQ(tryenter_from_other_thread(own), 0);
  critical_free(own);
  critical_free(nullptr);
}

// An object whose free function switches overdrive, as the timer driver may at any moment.
char overdrive_after_free = 0;
void *switch_overdrive(t_object *) {
  __atomic_store_n(&kel_overdrive, overdrive_after_free, __ATOMIC_RELEASE);
  return nullptr;
}

KEL_THREAD_TEST(Critical, FreeobjectReleasesWhatItTookWhenOverdriveChanges) {
  t_class *c = class_new("crittest_switch", nullptr, (method)switch_overdrive, sizeof(t_object), nullptr, 0);
  struct {
    const char *name;
    char before, after;
  } cases[] = {{"switched on while freeing", 0, 1}, {"switched off while freeing", 1, 0}};
  for (auto &k : cases) {
    // This thread holds the kernel lock once across the free, and holds it exactly once after.
    critical_enter(KEL_CRITICAL_KERNEL);
    kel_overdrive = k.before;
    overdrive_after_free = k.after;
    freeobject(object_alloc(c));
    kel_overdrive = 0;
    EXPECT_EQ(tryenter_from_other_thread(KEL_CRITICAL_KERNEL), 1) << k.name;
    critical_exit(KEL_CRITICAL_KERNEL);
    EXPECT_EQ(tryenter_from_other_thread(KEL_CRITICAL_KERNEL), 0) << k.name;
  }
}

}  // namespace
