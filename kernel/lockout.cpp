// The lockout flag: raised while kernel code changes shared lists, so a tick waits for it.
#include "kel/kel_kernel.h"

namespace {
volatile short lockout_flag = 0;
}

extern "C" {

short lockout_set(short n) {
  short old = lockout_flag;
  lockout_flag = n;
  return old;
}

short lockout_get(void) { return lockout_flag; }

}  // extern "C"
