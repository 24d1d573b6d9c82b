/* The running program as externals see it. */
#ifndef KEL_APP_H
#define KEL_APP_H
#include "kel_types.h"
#include "toolbox/types.h"
KEL_BEGIN_C

/* The runtime's 16-bit version word: 0x454, with bit 0x4000 set in a standalone application. */
short kelversion(void);
/* The "noloadbangdisable" switch: while it is set, holding Ctrl and Shift no longer keeps
   loadbang from firing. */
void noloadbangdisable_set(short on);
short noloadbangdisable_get(void);

/* The process as the program started: the command line's arguments (after the program's
   name, joined by blanks, as given), the program file's full name. The instance, frame and
   client handles of other systems have no counterpart here: windows are the Toolbox's, so
   the three answer null. */
void *main_get_instance(void);
void *main_get_frame(void);
void *main_get_client(void);
const char *main_get_commandline(void);
const char *main_get_appfilename(void);

/* System information. sysinfo_query stores 0 in *result, then the Gestalt answer for the
   selector (-1 answered for 'qtim' when no media layer is there to answer it) and answers the
   error code. The system code of sysinfo_get_osversion is 1 (the newest the table knows),
   with 0 in the second word, so that externals that check for a supported system run. */
short sysinfo_query(uint32_t selector, int32_t *result);
void sysinfo_get_osversion(short *code, short *second);
short sysinfo_iswinxp(void);
short sysinfo_iswin2k(void);
short sysinfo_is_supported_os(void);

/* Handles made and resized as the runtime's own: the memory monitor's reserve is never given
   up for them. growhandle answers -1 for a negative size (the handle is left alone), 1 when
   the Memory Manager could not resize it, else 0. */
Handle newhandle(t_atom_long size);
short growhandle(Handle h, t_atom_long size);

KEL_END_C
#endif
