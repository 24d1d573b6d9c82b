// File watchers: a clock (which may fire on the timer thread) sets a queue element, whose task
// on the main thread compares the file's modification date with the one last seen and tells
// the owner through its "filechanged" method.
#include <cstring>

#include "files/files_internal.h"
#include "kel/kel_filedialog.h"
#include "kel/kel_qelem.h"
#include "kel/kel_sched.h"

struct filewatcher {
  t_object ob;
  void *owner;
  short path;
  char name[KEL_MAX_FILENAME];
  uint32_t date;
  t_clock *clock;
  t_qelem *qelem;
  short running;
};

namespace {

constexpr t_atom_long kInterval = 1500;  // ms between checks

t_class *watcher_class = nullptr;

void *watcher_free(void *ob) {
  auto *x = (t_filewatcher *)ob;
  filewatcher_stop(x);
  if (x->clock) freeobject(x->clock);
  if (x->qelem) qelem_free(x->qelem);
  return nullptr;
}

void *watcher_tick(void *ob, ...) {
  qelem_set(((t_filewatcher *)ob)->qelem);
  return nullptr;
}

void *watcher_check(void *ob, ...) {
  auto *x = (t_filewatcher *)ob;
  uint32_t date = 0;
  if (!path_getfilemoddate(x->name, x->path, &date) && date > x->date) {
    x->date = date;
    if (method m = getfn(x->owner, gensym("filechanged"))) m(x->owner, x->name, (intptr_t)x->path);
  }
  if (x->running) clock_delay(x->clock, kInterval);
  return nullptr;
}

}  // namespace

extern "C" {

t_filewatcher *filewatcher_new(void *owner, short path, const char *name) {
  if (!watcher_class) watcher_class = class_new("", nullptr, (method)watcher_free, sizeof(t_filewatcher), nullptr, 0);
  auto *x = (t_filewatcher *)object_alloc(watcher_class);
  if (!x) return nullptr;
  x->owner = owner;
  x->path = path;
  if (name) {
    std::strncpy(x->name, name, KEL_MAX_FILENAME - 1);
    x->name[KEL_MAX_FILENAME - 1] = 0;
  }
  x->clock = clock_new(x, (method)watcher_tick);
  x->qelem = qelem_new(x, (method)watcher_check);
  return x;
}

void filewatcher_start(t_filewatcher *x) {
  if (!x || x->path > 0) return;  // entries of collectives never change
  uint32_t date = 0;
  x->date = path_getfilemoddate(x->name, x->path, &date) ? 0 : date;
  x->running = 1;
  clock_delay(x->clock, 0);  // the first check follows at the next tick
}

void filewatcher_stop(t_filewatcher *x) {
  if (!x) return;
  x->running = 0;
  clock_unset(x->clock);
  qelem_unset(x->qelem);
}

}  // extern "C"
