/* say: an example external. When its patch has loaded it posts its arguments on the console
   and sends a bang out of its outlet; a bang in does the same. */
#include <stdio.h>

#include "kel/kel.h"

typedef struct say {
  t_object ob;
  char text[256];
  void *out;
} t_say;

static t_messlist *say_class;

static void *say_bang(t_say *x) {
  post("%s", x->text);
  outlet_bang(x->out);
  return 0;
}

static void *say_new(t_symbol *s, long argc, t_atom *argv) {
  t_say *x = (t_say *)newobject(say_class);
  size_t n = 0;
  (void)s;
  if (!x) return 0;
  x->text[0] = 0;
  for (long i = 0; i < argc && n < sizeof x->text; i++) {
    const char *sep = i ? " " : "";
    if (argv[i].a_type == A_SYM)
      n += (size_t)snprintf(x->text + n, sizeof x->text - n, "%s%s", sep, argv[i].a_w.w_sym->s_name);
    else if (argv[i].a_type == A_LONG)
      n += (size_t)snprintf(x->text + n, sizeof x->text - n, "%s%d", sep, (int)argv[i].a_w.w_long);
    else if (argv[i].a_type == A_FLOAT)
      n += (size_t)snprintf(x->text + n, sizeof x->text - n, "%s%g", sep, (double)argv[i].a_w.w_float);
  }
  x->out = bangout(x);
  return x;
}

int main(void) {
  setup(&say_class, (method)say_new, 0, (short)sizeof(t_say), 0, A_GIMME, 0);
  addmess((method)say_bang, "loadbang", 0);
  addbang((method)say_bang);
  return 0;
}
