// A number box whose value the scheduler sets on the timer thread (overdrive) while the main
// thread draws it: the value is read and written under the kernel lock.
#include <atomic>
#include <cstring>
#include <thread>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "shell/ui/number.h"
#include "thread_test.h"

namespace {

KEL_THREAD_TEST(NumberBoxThreads, ValueSetOnTheTimerThreadReadsWhole) {
  number_classinit();
  const std::string text = "#N vpatcher 40 40 440 340;\n#P number 20 30 60 9 0 0 0 3;\n#P pop;\n";
  t_patcher *p = patcher_loadtext(text.data(), t_atom_long(text.size()));
  ASSERT_NE(p, nullptr);
  auto *x = (t_number *)patcher_boxat(p, 0);
  ASSERT_NE(x, nullptr);
  sched_setoverdrive(1);
  std::atomic<bool> done{false};
  std::thread timer([&] {
    for (t_atom_long i = 0; i < 2000; i++) {
      t_atom a;
      atom_setlong(&a, i % 2 ? -1 : 1000000);
      critical_enter(kel_kernel_lock);
      typedmess((t_object *)x, gensym("set"), 1, &a);
      critical_exit(kel_kernel_lock);
    }
    done = true;
  });
  // Read at least once: on a loaded machine the other thread may be done before the first read.
  int seen = 0;
  do {
    char shown[32];
    number_text(x, shown, sizeof shown);
    EXPECT_TRUE(!std::strcmp(shown, "-1") || !std::strcmp(shown, "1000000") || !std::strcmp(shown, "0")) << shown;
    seen++;
  } while (!done);
  timer.join();
  sched_setoverdrive(0);
  while (qelem_run()) {
  }
  EXPECT_GT(seen, 0);
  freeobject((t_object *)p);
}

}  // namespace
