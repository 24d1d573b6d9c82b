// Start-up of the patcher layer: its classes and the object maker bound to #N.
#include "patcher/patcher_internal.h"

void patcher_init(void) { objectmaker_init(); }
