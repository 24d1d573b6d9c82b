/* hmb.change: passes a message on only when it differs from the last one, and bangs its right
   outlet when it repeats. Meant for symbols; any message is accepted.

   A repeat is the same selector with the same arguments. The arguments are compared by
   value against a copy of the last ones: senders reuse one atom array for messages of
   different contents (a message box after "set"), and a message without arguments comes with
   whatever array pointer its sender had at hand, so the array's address tells neither. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "humbrel/humbrel_lib.h"
#include "kel/kel.h"
#include "kel/kel_sysmem.h"

typedef struct hmb_change {
  t_object ob;
  void *out;     /* left: the messages that changed */
  void *repeat;  /* right: a bang for each repeat */
  t_symbol *last_selector; /* null until the first message */
  int16_t last_count;
  t_atom *last_atoms;      /* a copy of the last arguments, last_capacity atoms large */
  long last_capacity;
} t_hmb_change;

static t_messlist *hmb_change_class;

static int hmb_change_atom_equal(const t_atom *a, const t_atom *b) {
  if (a->a_type != b->a_type) return 0;
  switch (a->a_type) {
    case A_LONG: return a->a_w.w_long == b->a_w.w_long;
    case A_FLOAT: return a->a_w.w_float == b->a_w.w_float;
    case A_SYM: return a->a_w.w_sym == b->a_w.w_sym;
    default: return a->a_w.w_obj == b->a_w.w_obj;
  }
}

static int hmb_change_repeats(const t_hmb_change *x, t_symbol *s, short argc, const t_atom *argv) {
  if (!x->last_selector || s != x->last_selector || argc != x->last_count) return 0;
  for (short i = 0; i < argc; i++)
    if (!hmb_change_atom_equal(argv + i, x->last_atoms + i)) return 0;
  return 1;
}

/* Keeps the message as the last one. When no room can be had for its arguments nothing is
   kept, so the next message passes whatever it is. */
static void hmb_change_remember(t_hmb_change *x, t_symbol *s, short argc, const t_atom *argv) {
  if (argc > x->last_capacity) {
    t_atom *more = (t_atom *)sysmem_newptr((t_atom_long)(argc * (long)sizeof(t_atom)));
    if (!more) {
      x->last_selector = 0;
      return;
    }
    sysmem_freeptr(x->last_atoms);
    x->last_atoms = more;
    x->last_capacity = argc;
  }
  if (argc > 0) memcpy(x->last_atoms, argv, (size_t)argc * sizeof(t_atom));
  x->last_selector = s;
  x->last_count = argc;
}

static void *hmb_change_anything(t_hmb_change *x, t_symbol *s, intptr_t argc, t_atom *argv) {
  short n = (short)argc;
  if (n < 0 || (n > 0 && !argv)) n = 0;
  if (hmb_change_repeats(x, s, n, argv)) {
    outlet_bang(x->repeat);
    return 0;
  }
  /* Kept before it goes out: what the message sets off may send this object the next one. */
  hmb_change_remember(x, s, n, argv);
  outlet_anything(x->out, s, n, argv);
  return 0;
}

/* Numbers, bangs and lists go through the same filter under their own selectors: the object
   accepts any message. */
static void *hmb_change_bang(t_hmb_change *x) { return hmb_change_anything(x, gensym("bang"), 0, 0); }
static void *hmb_change_int(t_hmb_change *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  return hmb_change_anything(x, gensym("int"), 1, &a);
}
static void *hmb_change_float(t_hmb_change *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  return hmb_change_anything(x, gensym("float"), 1, &a);
}
static void *hmb_change_list(t_hmb_change *x, t_symbol *s, intptr_t argc, t_atom *argv) {
  (void)s;
  return hmb_change_anything(x, gensym("list"), argc, argv);
}

static void *hmb_change_assist(t_hmb_change *x, void *box, intptr_t msg, intptr_t arg, char *dst) {
  (void)x;
  (void)box;
  if (!dst) return 0;
  if (msg == 1) snprintf(dst, 256, "Symbol Input");
  else if (arg == 0) snprintf(dst, 256, "Repetition Filtered Output");
  else snprintf(dst, 256, "(bang) symbol the same as the last symbol");
  return 0;
}

static void *hmb_change_new(void) {
  t_hmb_change *x = (t_hmb_change *)newobject(hmb_change_class);
  if (!x) return 0;
  x->repeat = bangout(x);
  x->out = outlet_new(x, 0);
  x->last_selector = 0;
  x->last_count = 0;
  x->last_atoms = 0;
  x->last_capacity = 0;
  return x;
}

static void hmb_change_free(t_hmb_change *x) { sysmem_freeptr(x->last_atoms); }

__attribute__((visibility("default"))) int main(void) {
  setup(&hmb_change_class, (method)hmb_change_new, (method)hmb_change_free, (short)sizeof(t_hmb_change), 0, 0);
  addmess((method)hmb_change_assist, "assist", A_CANT, 0);
  addmess((method)hmb_change_anything, "anything", A_GIMME, 0);
  addbang((method)hmb_change_bang);
  addint((method)hmb_change_int);
  addfloat((method)hmb_change_float);
  addmess((method)hmb_change_list, "list", A_GIMME, 0);
  humbrel_init();
  return 0;
}
