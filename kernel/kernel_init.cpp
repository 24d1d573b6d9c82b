// Kernel start-up, in its order: the main thread recorded, the locks, the symbol table, the
// pools, the console, the object system with its class name spaces, atoms, message buffers,
// inlets, outlets and proxies, the scheduler's symbols and the deferred calls' symbol. The object
// maker belongs to the patcher layer, which starts after the kernel.
#include "atom_internal.h"
#include "binbuf_internal.h"
#include "inout_internal.h"
#include "kel/kel.h"
#include "kernel_internal.h"
#include "platform/toolbox/host_internal.h"

volatile char kel_verbose = 0;

namespace {

// The Toolbox layer's console lines (the texts of its dialogs) reach the console here.
void toolbox_console(int is_error, const char *line) {
  if (is_error)
    error("%s", line);
  else
    post("%s", line);
}

}  // namespace

extern "C" void kel_kernel_init(void) {
  static bool started = false;
  if (started) return;
  started = true;
  systhread_init();
  critical_init();
  symbol_init();
  mempool_init();
  console_init();
  tb_set_console_hook(toolbox_console);
  obex_init();
  atomarray_init();
  binbuf_init();
  inout_init();
  proxy_init();
  proxy_publish();
  sched_init();
  defer_init();
}
