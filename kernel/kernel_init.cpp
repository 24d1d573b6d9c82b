// Kernel start-up, in its order: the main thread recorded, the locks, the symbol table, the
// pools, the console, the object system with its class name spaces, the object maker, the
// scheduler's symbols and the deferred calls' symbol.
#include "atom_internal.h"
#include "binbuf_internal.h"
#include "inout_internal.h"
#include "kel/kel.h"
#include "kernel_internal.h"

volatile char kel_verbose = 0;

extern "C" void kel_kernel_init(void) {
  static bool started = false;
  if (started) return;
  started = true;
  systhread_init();
  critical_init();
  symbol_init();
  mempool_init();
  console_init();
  obex_init();
  atomarray_init();
  binbuf_init();
  inout_init();
  proxy_init();
  proxy_publish();
  object_maker_init();
  sched_init();
  defer_init();
}
