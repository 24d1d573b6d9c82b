// The print object: every message it receives becomes one console line led by its name.
#include <string>

#include "kernel/atom_internal.h"
#include "kernel/kernel_internal.h"
#include "objects/objects_internal.h"

namespace {

struct Print {
  t_object ob;
  t_atom name;  // a symbol, long or float
};
t_messlist *print_class = nullptr;

// The name written as text, as the console writes an atom.
std::string print_name(const Print *x) {
  if (x->name.a_type == A_SYM) return x->name.a_w.w_sym ? x->name.a_w.w_sym->s_name : "";
  char buf[64];
  atom_sprint(&x->name, buf, sizeof buf);
  return buf;
}

void *print_bang(Print *x) { return post("%s: bang", print_name(x).c_str()), nullptr; }
void *print_int(Print *x, t_atom_long n) { return post("%s: %ld", print_name(x).c_str(), (long)(int32_t)n), nullptr; }
void *print_float(Print *x, double f) { return post("%s: %f", print_name(x).c_str(), f), nullptr; }
void *print_list(Print *x, t_symbol *, long argc, t_atom *argv) {
  post("%s: ", print_name(x).c_str());
  post_atoms((short)argc, argv);
  return nullptr;
}
void *print_anything(Print *x, t_symbol *s, long argc, t_atom *argv) {
  post("%s: %s ", print_name(x).c_str(), s ? s->s_name : "");
  post_atoms((short)argc, argv);
  return nullptr;
}
// Shows the console window: the window layer gives the console object its "vis".
void *print_dblclick(Print *) {
  t_object *c = console_object();
  if (c && zgetfn(c, gensym("vis"))) typedmess(c, gensym("vis"), 0, nullptr);
  return nullptr;
}

void *print_new(t_symbol *, long argc, t_atom *argv) {
  if (!print_class) {
    objclass_begin("print");
    setup(&print_class, (method)print_new, nullptr, sizeof(Print), nullptr, A_GIMME, 0);
    addbang((method)print_bang);
    addint((method)print_int);
    addfloat((method)print_float);
    addmess((method)print_list, "list", A_GIMME, 0);
    addmess((method)print_anything, "anything", A_GIMME, 0);
    addmess((method)print_dblclick, "dblclick", A_CANT, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&print_class);
    if (!print_class) return nullptr;
  }
  auto *x = (Print *)newobject(print_class);
  if (!x) return nullptr;
  if (argc > 0 && (argv[0].a_type == A_SYM || argv[0].a_type == A_LONG || argv[0].a_type == A_FLOAT)) {
    x->name = argv[0];
  } else {
    x->name.a_type = A_SYM;
    x->name.a_w.w_sym = gensym("print");
  }
  return x;
}

}  // namespace

void objects_print_init(void) { object_maker_addcreator(gensym("print"), (method)print_new, A_GIMME, 0); }
