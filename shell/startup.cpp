// Start-up of the runtime's layers, in their order: each lower layer before the ones above it.
#include "kel/kel.h"
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"

void kel_runtime_init(void) {
  kel_kernel_init();
  wind_init();
  patcher_init();
  objects_init();
}
