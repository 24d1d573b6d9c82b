// The patcher layer's private interfaces: what the program's start-up and the tests call and
// externals never do. C linkage, as the definitions sit in extern "C" blocks.
#pragma once

#include "kel/kel_draw.h"

extern "C" {

// Loads the runtime's patterns from the system pattern list (start-up, after the resources).
void patterns_init(void);

}  // extern "C"
