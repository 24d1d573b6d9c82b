// Interrupt and terminate signals: the handler only sets a flag that the run loop reads, as
// nothing else is safe inside a signal handler.
#include "platsys/signals.h"

#include <pthread.h>
#include <signal.h>

#include <cstring>

namespace {

volatile sig_atomic_t quit_requested = 0;

extern "C" void on_quit_signal(int) { quit_requested = 1; }

}  // namespace

void platsys_catchquitsignals(void) {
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
