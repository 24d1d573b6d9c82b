/* kelprobe: a tiny external for the program's end-to-end tests. On loadbang it sends a bang out
   of its outlet; whatever it receives it posts as "<tag>: <message>", its tag being its first
   argument ("kelprobe" without one). "spin" posts "<tag>: spinning" and never returns: a patch
   stuck in an endless loop. "quittask" installs a quit task that posts "<tag>: quit task"; when
   the program then unloads the external it posts "kelprobe: unloaded", so that a test sees
   which came first. */
#include <stdio.h>
#include <string.h>

#include "kel/kel.h"

typedef struct kelprobe {
  t_object ob;
  t_symbol *tag;
  void *out;
} t_kelprobe;

static t_messlist *kelprobe_class;

static void kelprobe_print(t_kelprobe *x, t_symbol *s, long argc, t_atom *argv) {
  char line[512];
  size_t n = (size_t)snprintf(line, sizeof line, "%s: %s", x->tag->s_name, s ? s->s_name : "");
  for (long i = 0; i < argc && n < sizeof line; i++) {
    const t_atom *a = argv + i;
    if (a->a_type == A_LONG)
      n += (size_t)snprintf(line + n, sizeof line - n, " %d", (int)a->a_w.w_long);
    else if (a->a_type == A_FLOAT)
      n += (size_t)snprintf(line + n, sizeof line - n, " %g", (double)a->a_w.w_float);
    else if (a->a_type == A_SYM)
      n += (size_t)snprintf(line + n, sizeof line - n, " %s", a->a_w.w_sym->s_name);
  }
  post("%s", line);
}

static void *kelprobe_loadbang(t_kelprobe *x) {
  outlet_bang(x->out);
  return 0;
}
static void *kelprobe_bang(t_kelprobe *x) {
  kelprobe_print(x, gensym("bang"), 0, 0);
  return 0;
}
static void *kelprobe_int(t_kelprobe *x, t_atom_long v) {
  t_atom a;
  atom_setlong(&a, v);
  kelprobe_print(x, gensym("int"), 1, &a);
  return 0;
}
static void *kelprobe_anything(t_kelprobe *x, t_symbol *s, long argc, t_atom *argv) {
  kelprobe_print(x, s, argc, argv);
  return 0;
}

static void *kelprobe_spin(t_kelprobe *x) {
  volatile int forever = 1;
  kelprobe_print(x, gensym("spinning"), 0, 0);
  while (forever) {
  }
  return 0;
}

/* Runs after the patchers closed: it has only the tag, which lives as long as the program. */
static void kelprobe_quittask(t_symbol *tag) { post("%s: quit task", tag->s_name); }

static int kelprobe_tellsunload = 0;

static void *kelprobe_addquittask(t_kelprobe *x) {
  kelprobe_tellsunload = 1;
  quittask_install((method)kelprobe_quittask, x->tag);
  return 0;
}

__attribute__((destructor)) static void kelprobe_unloaded(void) {
  if (kelprobe_tellsunload) post("kelprobe: unloaded");
}

static void *kelprobe_new(t_symbol *s, long argc, t_atom *argv) {
  t_kelprobe *x = (t_kelprobe *)newobject(kelprobe_class);
  (void)s;
  if (!x) return 0;
  x->tag = argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : gensym("kelprobe");
  x->out = bangout(x);
  return x;
}

int main(void) {
  setup(&kelprobe_class, (method)kelprobe_new, 0, (short)sizeof(t_kelprobe), 0, A_GIMME, 0);
  addmess((method)kelprobe_loadbang, "loadbang", 0);
  addmess((method)kelprobe_spin, "spin", 0);
  addmess((method)kelprobe_addquittask, "quittask", 0);
  addbang((method)kelprobe_bang);
  addint((method)kelprobe_int);
  addmess((method)kelprobe_anything, "list", A_GIMME, 0);
  addmess((method)kelprobe_anything, "anything", A_GIMME, 0);
  return 0;
}
