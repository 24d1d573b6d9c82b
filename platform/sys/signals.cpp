// Interrupt and terminate signals, and the file-size signal. The quit signals' handler only
// raises a flag that the run loop reads and wakes a watchdog, as nothing else is safe inside a
// signal handler; the watchdog ends the process when the orderly quit has not ended in time,
// so a patch stuck in an endless loop cannot keep the program from stopping.
#include "platsys/signals.h"

#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

constexpr time_t kQuitGraceSeconds = 2;

volatile sig_atomic_t quit_requested = 0;
sem_t quit_signalled;

extern "C" void on_quit_signal(int) {
  // A second signal ends the process at once, as a quit that was asked for.
  if (quit_requested) _exit(0);
  quit_requested = 1;
  sem_post(&quit_signalled);
}

// Waits for the first quit signal, then gives the orderly quit its time.
void watchdog() {
  while (sem_wait(&quit_signalled) != 0 && errno == EINTR) {
  }
  struct timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += kQuitGraceSeconds;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
  _exit(0);
}

}  // namespace

void platsys_catchquitsignals(void) {
  static bool started = false;
  if (!started) {
    started = true;
    sem_init(&quit_signalled, 0, 0);
    // The watchdog takes no signal itself: they reach the threads that run the program.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    std::thread(watchdog).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A mask inherited from the parent would keep them from ever arriving; threads started
  // later take this thread's mask.
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGINT);
  sigaddset(&quit, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &quit, nullptr);
}

int platsys_quitrequested(void) { return quit_requested != 0; }

void platsys_ignorefilesizesignal(void) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGXFSZ, &sa, nullptr);
}
