// What the built-in object classes share: 32-bit arithmetic with defined results, the class
// builder step every lazily built class takes, and the layer's start-up.
#pragma once

#include <cstdint>

#include "kel/kel.h"
#include "kernel/atom_internal.h"
#include "kernel/inout_internal.h"

// Start-up of this layer (after the patcher layer): the creators of the built-in names are
// installed in the object maker and the operator classes are built.
void objects_init(void);

// ---- 32-bit integer arithmetic -------------------------------------------------------------
// Results wrap around modulo 2^32 instead of overflowing; division by 0 and the smallest int
// divided by -1 have defined results, so no input traps or is undefined.

inline int32_t i32_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t i32_sub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t i32_mul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
inline int32_t i32_neg(int32_t a) { return (int32_t)(0u - (uint32_t)a); }
inline int32_t i32_abs(int32_t a) { return a < 0 ? i32_neg(a) : a; }
// Truncating division: by 0 the dividend itself (as if by 1); INT32_MIN / -1 wraps to INT32_MIN.
inline int32_t i32_div(int32_t a, int32_t b) {
  if (b == 0) return a;
  if (b == -1) return i32_neg(a);
  return a / b;
}
// Remainder with the sign of the dividend: by 0 or by -1 it is 0.
inline int32_t i32_rem(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}
// Shifts by the count modulo 32; the right shift is arithmetic (the sign bit fills in).
inline int32_t i32_shl(int32_t a, int32_t n) { return (int32_t)((uint32_t)a << ((uint32_t)n & 31)); }
inline int32_t i32_shr(int32_t a, int32_t n) {
  const uint32_t k = (uint32_t)n & 31;
  const uint32_t u = (uint32_t)a >> k;
  return (int32_t)(a < 0 && k ? u | ~(~0u >> k) : u);
}
// A float as an int: truncated toward zero, beyond the 32-bit range the low 32 bits of the
// truncation to 64 bits; not-a-number and the infinities give 0.
inline int32_t f2i(double f) { return (int32_t)atom_float2long(f); }

// ---- Atoms ---------------------------------------------------------------------------------

// Whether an atom is a placeholder argument: a symbol of "#" and one digit.
inline bool atom_isplaceholder(const t_atom *a) {
  const char *n = a->a_type == A_SYM ? a->a_w.w_sym->s_name : nullptr;
  return n && n[0] == '#' && n[1] >= '0' && n[1] <= '9' && !n[2];
}
// Sends atoms as a message: none a bang; a symbol first that selector with the rest; one long
// "int", one float "float"; several starting with a number a list.
void *outlet_message(t_outlet *o, short argc, t_atom *argv);

// ---- Building classes ----------------------------------------------------------------------

// Opens the class builder for a built-in class of the given name; setup and the add calls
// follow, then class_end. The class's creator is the object maker's entry of its name.
void objclass_begin(const char *name);

// The creators of the built-in names, each installed by the file of its class or family.
void objects_operators_init(void);
void objects_int_init(void);
void objects_abs_init(void);
void objects_accum_init(void);
void objects_change_init(void);
void objects_random_init(void);
void objects_gate_init(void);
void objects_grab_init(void);
void objects_bangbang_init(void);
void objects_bag_init(void);
void objects_pack_init(void);
void objects_send_init(void);
void objects_receive_init(void);
void objects_value_init(void);
void objects_route_init(void);
void objects_messfilt_init(void);
void objects_select_init(void);
void objects_switch_init(void);
void objects_trigger_init(void);
void objects_unpack_init(void);
void objects_swap_init(void);
void objects_float_init(void);
void objects_stripnote_init(void);
void objects_sustain_init(void);
void objects_expr_init(void);
void objects_if_init(void);
void objects_table_init(void);
void objects_print_init(void);
void objects_error_init(void);
void objects_delay_init(void);
void objects_setclock_init(void);
void objects_metro_init(void);
void objects_line_init(void);
void objects_makenote_init(void);
void objects_pipe_init(void);
void objects_timer_init(void);
void objects_patcherevents_init(void);
void objects_key_init(void);
void objects_midiparse_init(void);
void objects_midiformat_init(void);
void objects_seq_init(void);
void objects_follow_init(void);
void objects_button_init(void);
void objects_pcontrol_init(void);
void objects_opened_init(void);
void objects_thispatcher_init(void);

// ---- Events from the shell -----------------------------------------------------------------
// The keyboard query that tells whether Ctrl and Shift are both held (loadbangs are then quiet
// unless the noloadbangdisable option is on); null: never held.
void loadbang_setkeystate(int (*held)(void));
void loadbang_setnodisable(bool on);
// A key pressed (up 0) or released (up 1), sent to every key or keyup object; answers how many
// objects there were.
int key_event(int up, t_atom_long modifiers, t_atom_long code, t_atom_long character);
// Whether an object is a named-bus hub.
bool bus_ishub(void *x);

// A document handed to the program (command line, drop, second instance) that is neither a
// patcher, an external nor a collective: every opened object whose filter is the type, or any
// type, takes it, newest first. False when none did.
bool opened_dispatch(FSSpec *folder, t_fourcc type);

// ---- Interface boxes ---------------------------------------------------------------------
struct patcher;
// A button box in the patcher at left, top, size pixels square, in box colour color (0-15);
// null while memory is low.
void *button_new(struct patcher *p, int16_t left, int16_t top, int16_t size, int16_t color);
// A button's disc diameter and lit flag; -1 for an object that is not a button.
int16_t button_diameter(t_object *x);
int16_t button_lit(t_object *x);
// The reader of the object maker's entries that name a patcher ("vbutton" and its siblings):
// atom 1 a symbol bound to a patcher ("getpatbox: bad patcher" otherwise), then x and y (both
// longs, else 50 and 50) and the size (else defsize); the maker gets (patcher, x, y, size,
// count of further atoms, further atoms).
// A patcher object as atom 1, as a document's "user" line hands it, counts as bound too.
void *getpatbox(t_atom *argv, short argc, method maker, short defsize);

// ---- Clock sources -------------------------------------------------------------------------
// A timing object runs on the scheduler (the empty name) or on the object bound to a name that
// answers "unset" (a setclock). The source is looked up on every use, so rebinding the name
// takes effect at the next use.
void *clocksource_find(t_symbol *name);
// Whether a "clock" message may choose the name: empty, or bound to a clock source.
bool clocksource_accepts(t_symbol *name);
// A "clock" message's choice: when the name is accepted, the source becomes it (null as the
// empty name) and the answer is true; otherwise the source stays.
bool clocksource_choose(t_symbol **source, t_symbol *name);
// A setclock's time as the timeline reads it: the scheduler's logical time for null, an inert
// setclock, an alias and interp mode; the external time for ext and smpte; else its time.
double setclock_time(void *s);
// Writes a name atom and a mode atom for each setclock, newest first, while fewer than count - 2
// atoms are written; count becomes the number written.
void setclock_listall(t_atom *argv, t_atom_long *count);
