// The run loop without windows: the event timer's visit (queue, scheduler pass) every event
// interval until quit; signals and "quit" to kel end it the same way.
#include <atomic>
#include <cmath>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "platsys/clock.h"
#include "platsys/signals.h"
#include "shell/shell_internal.h"

namespace {

std::atomic<int> quit_flag{0};
std::atomic<int (*)(void)> close_windows{nullptr};
// The next visit of the event timer; moved when the interval changes.
int64_t next_visit = 0;

int64_t interval_ns() {
  const t_atom_long ms = kel_settings.eventinterval > 0 ? kel_settings.eventinterval : 1;
  return (int64_t)ms * 1000000;
}

}  // namespace

void shell_setclosewindows(int (*closeall)(void)) { close_windows.store(closeall); }

void shell_quit(void) {
  if (int (*closeall)(void) = close_windows.load())
    if (!closeall()) return;
  quit_flag.store(1);
}

int shell_quitting(void) { return quit_flag.load(); }

void main_seteventtimer(void) { next_visit = platsys_monotonic_ns() + interval_ns(); }

void main_runloop(void) {
  main_seteventtimer();
  while (!quit_flag.load()) {
    platsys_sleep_until_ns(next_visit);
    // A late visit is one visit: missed periods are dropped, never caught up.
    const int64_t now = platsys_monotonic_ns();
    next_visit += interval_ns();
    if (next_visit <= now) next_visit = now + interval_ns();
    kel_doeventtimerproc();
    if (platsys_quitrequested()) shell_quit();
  }
}
