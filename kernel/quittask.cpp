// Quit tasks: functions run once when the program quits, newest first.
#include "kel/kel_class.h"
#include "kel/kel_pool.h"
#include "kernel_internal.h"

namespace {

struct QuitTask {
  QuitTask *next;
  method fn;
  void *arg;
};

QuitTask *quit_tasks = nullptr;

void remove_first(method m, bool match_arg, void *a) {
  for (QuitTask **p = &quit_tasks; *p; p = &(*p)->next) {
    if ((*p)->fn == m && (!match_arg || (*p)->arg == a)) {
      QuitTask *t = *p;
      *p = t->next;
      kel_freebytes(t, sizeof *t);
      return;
    }
  }
}

}  // namespace

extern "C" {

void quittask_install(method m, void *a) {
  auto *t = (QuitTask *)kel_getbytes(sizeof(QuitTask));
  if (!t) return;
  t->fn = m;
  t->arg = a;
  t->next = quit_tasks;
  quit_tasks = t;
}

void quittask_remove(method m) { remove_first(m, false, nullptr); }
void quittask_remove2(method m, void *a) { remove_first(m, true, a); }

void quittask_runall(void) {
  // Each task is unlinked before it runs, so a task that installs or removes others is safe.
  while (QuitTask *t = quit_tasks) {
    quit_tasks = t->next;
    method fn = t->fn;
    void *arg = t->arg;
    kel_freebytes(t, sizeof *t);
    if (fn) fn(arg);
  }
}

}  // extern "C"
