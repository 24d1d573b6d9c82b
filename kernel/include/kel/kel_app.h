/* The running program as externals see it. */
#ifndef KEL_APP_H
#define KEL_APP_H
#include "kel_types.h"
KEL_BEGIN_C

/* The runtime's 16-bit version word: 0x454, with bit 0x4000 set in a standalone application. */
short kelversion(void);
/* The "noloadbangdisable" switch: while it is set, holding Ctrl and Shift no longer keeps
   loadbang from firing. */
void noloadbangdisable_set(short on);
short noloadbangdisable_get(void);

KEL_END_C
#endif
