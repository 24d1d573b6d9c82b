/* hmb.unpack: splits a list, or a message with arguments, over a row of outlets, each element
   sent as the type it has (an int, a float, or a symbol as a message of its own), from the
   last element to the first. A dumpout outlet at the right reports each element that has no
   outlet and the end of every split ("done"). A char array attribute, "triggers", is kept for
   the patch to set and read; nothing else consults it.

   The box keeps the data of the matrix library's box wrapper (its dumpout) and answers the
   wrapper's attribute messages itself: "triggers <values>" sets the array and "gettriggers"
   sends "triggers <values>" out of the dumpout, as the library's wrapped boxes do. */
#include <stdint.h>
#include <stdio.h>

#include "humbrel/humbrel_lib.h"
#include "kel/kel.h"
#include "zeklib.h"

#define HMB_UNPACK_MAXOUTLETS 250
#define HMB_UNPACK_MAXTRIGGERS 250

/* The wrapper data of a box of the matrix library: where its dumpout goes. */
typedef struct hmb_unpack_wrapper {
  void *dumpout;
} t_hmb_unpack_wrapper;

typedef struct hmb_unpack {
  t_object ob;
  t_hmb_unpack_wrapper wrap;
  void *outlets[HMB_UNPACK_MAXOUTLETS]; /* entry 0 is the leftmost */
  int16_t outlet_count;
  unsigned char triggers[HMB_UNPACK_MAXTRIGGERS];
  t_atom_long triggers_count;
} t_hmb_unpack;

static t_messlist *hmb_unpack_class;
static t_symbol *hmb_unpack_sym_nooutlet, *hmb_unpack_sym_badatom, *hmb_unpack_sym_triggers;

static void hmb_unpack_dumpout(t_hmb_unpack *x, t_symbol *s, short argc, t_atom *argv) {
  if (x->wrap.dumpout) outlet_anything(x->wrap.dumpout, s, argc, argv);
}

/* A report is one symbol, "error" and its text, sent without arguments. */
static void hmb_unpack_report(t_hmb_unpack *x, t_symbol *report) { hmb_unpack_dumpout(x, report, 0, 0); }

/* Sends atom i out of data outlet i + shift, the last element first. */
static void hmb_unpack_split(t_hmb_unpack *x, short n, const t_atom *argv, int shift) {
  for (int i = n - 1; i >= 0; i--) {
    if (i + shift > x->outlet_count - 1) {
      hmb_unpack_report(x, hmb_unpack_sym_nooutlet);
      continue;
    }
    void *out = x->outlets[i + shift];
    const t_atom *a = argv + i;
    switch (a->a_type) {
      case A_LONG: outlet_int(out, a->a_w.w_long); break;
      case A_FLOAT: outlet_float(out, a->a_w.w_float); break;
      case A_SYM: outlet_anything(out, a->a_w.w_sym, 0, 0); break;
      default: hmb_unpack_report(x, hmb_unpack_sym_badatom); break;
    }
  }
}

/* A count the message carries is taken as 16 bits; a message without its atoms has none. */
static short hmb_unpack_count(intptr_t argc, const t_atom *argv) {
  short n = (short)argc;
  return n > 0 && argv ? n : 0;
}

static void *hmb_unpack_list(t_hmb_unpack *x, t_symbol *s, intptr_t argc, t_atom *argv) {
  (void)s;
  hmb_unpack_split(x, hmb_unpack_count(argc, argv), argv, 0);
  hmb_unpack_dumpout(x, humbrel_glob_sym_done, 0, 0);
  return 0;
}

/* The arguments go to the outlets right of the first, then the selector leaves the first as a
   message of its own. A box without data outlets has nowhere to send the selector: it is
   reported like an element that has no outlet. */
static void *hmb_unpack_anything(t_hmb_unpack *x, t_symbol *s, intptr_t argc, t_atom *argv) {
  hmb_unpack_split(x, hmb_unpack_count(argc, argv), argv, 1);
  if (x->outlet_count > 0) outlet_anything(x->outlets[0], s, 0, 0);
  else hmb_unpack_report(x, hmb_unpack_sym_nooutlet);
  hmb_unpack_dumpout(x, humbrel_glob_sym_done, 0, 0);
  return 0;
}

/* The attribute: at most 250 values, each kept in a byte as the library's char attributes keep
   them. */
static void *hmb_unpack_triggers(t_hmb_unpack *x, t_symbol *s, intptr_t argc, t_atom *argv) {
  (void)s;
  t_atom_long n = argc > 0 && argv ? (t_atom_long)argc : 0;
  if (n > HMB_UNPACK_MAXTRIGGERS) n = HMB_UNPACK_MAXTRIGGERS;
  for (t_atom_long i = 0; i < n; i++) x->triggers[i] = (unsigned char)zek_atom_getlong(argv + i);
  x->triggers_count = n;
  return 0;
}

static void *hmb_unpack_gettriggers(t_hmb_unpack *x) {
  t_atom a[HMB_UNPACK_MAXTRIGGERS];
  for (t_atom_long i = 0; i < x->triggers_count; i++) zek_atom_setlong(a + i, x->triggers[i]);
  hmb_unpack_dumpout(x, hmb_unpack_sym_triggers, (short)x->triggers_count, a);
  return 0;
}

static void *hmb_unpack_assist(t_hmb_unpack *x, void *box, intptr_t msg, intptr_t arg, char *dst) {
  (void)x;
  (void)box;
  if (!dst) return 0;
  if (msg == 1) snprintf(dst, 256, "Input");
  else if (arg == 0) snprintf(dst, 256, "Output");
  else if (arg == 1) snprintf(dst, 256, "Attribute Stuff");
  return 0;
}

/* The first argument, when it is a whole number, gives the data outlets (its low 16 bits);
   otherwise there are two. A negative count makes none, and at most 250 are made. */
static void *hmb_unpack_new(t_symbol *s, intptr_t argc, t_atom *argv) {
  (void)s;
  t_hmb_unpack *x = (t_hmb_unpack *)newobject(hmb_unpack_class);
  if (!x) return 0;
  int16_t count = 2;
  if (argc > 0 && argv && argv[0].a_type == A_LONG) count = (int16_t)argv[0].a_w.w_long;
  if (count < 0) count = 0;
  if (count > HMB_UNPACK_MAXOUTLETS) {
    error("hmb.unpack: outlets limited to %d", HMB_UNPACK_MAXOUTLETS);
    count = HMB_UNPACK_MAXOUTLETS;
  }
  /* Each new outlet becomes the leftmost: the dumpout first, then the data outlets from the
     last to the first. */
  x->wrap.dumpout = outlet_new(x, 0);
  for (int i = count - 1; i >= 0; i--) x->outlets[i] = outlet_new(x, 0);
  x->outlet_count = count;
  x->triggers_count = 0;
  return x;
}

__attribute__((visibility("default"))) int main(void) {
  setup(&hmb_unpack_class, (method)hmb_unpack_new, 0, (short)sizeof(t_hmb_unpack), 0, A_GIMME, 0);
  hmb_unpack_sym_nooutlet = gensym("error not enough outlets for list");
  hmb_unpack_sym_badatom = gensym("error unrecognised atom for list element");
  hmb_unpack_sym_triggers = gensym("triggers");
  addmess((method)hmb_unpack_assist, "assist", A_CANT, 0);
  addmess((method)hmb_unpack_list, "list", A_GIMME, 0);
  addmess((method)hmb_unpack_anything, "anything", A_GIMME, 0);
  addmess((method)hmb_unpack_triggers, "triggers", A_GIMME, 0);
  addmess((method)hmb_unpack_gettriggers, "gettriggers", 0);
  humbrel_init();
  return 0;
}
