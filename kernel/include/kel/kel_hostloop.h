/* The calls by which a host that runs its own event loop, or an external that runs a modal
   dialog, keeps the runtime going. */
#ifndef KEL_HOSTLOOP_H
#define KEL_HOSTLOOP_H
#include "kel_types.h"
KEL_BEGIN_C

/* The idle work of one pass of the host's loop: pass and event serial numbers, logical time,
   the queue, the memory pools' spare arenas. */
void plug_preevent(short flag);
/* A key for the key objects: modifiers, then 255 as the key code, then the character's low 8
   bits. 1 when there is a key object, else 0. */
t_atom_long plug_dokey(t_atom_long character, t_atom_long ignored, t_atom_long modifiers);
/* One visit of the event timer; then, when wait is non-zero and the event mask is not 0,
   waits for one event of that mask (at most the sleep setting) and dispatches it. */
void dialog_poll(t_atom_long ignored, short wait, short mask);
/* The pass serial number: it grows by one with every visit of the event timer and every
   plug_preevent, so an object can do a piece of work at most once a pass. */
uint32_t serialno(void);

KEL_END_C
#endif
