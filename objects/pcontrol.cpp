// pcontrol: opens, closes, enables and disables the subpatchers its outlet is connected to, and
// loads patcher documents by name. Every message waits for the main thread's queue.
#include "kel/kel.h"
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"

namespace {

struct Pcontrol {
  t_object ob;
  t_outlet *out;
};

t_messlist *pcontrol_class = nullptr;

// Sends a message to every patcher that receives the outlet through one of its inlets, with the
// lockout flag raised and restored.
void to_patchers(Pcontrol *x, const char *message, short kind, void *a, void *b) {
  const short saved = lockout_set(1);
  outlet_varmess_toclass(x->out, b, gensym("patcher"), gensym(message), kind, a, nullptr);
  lockout_set(saved);
}

void pcontrol_doenable(Pcontrol *x, t_symbol *, short argc, t_atom *argv) {
  const intptr_t on = argc > 0 && atom_tolong(argv) != 0 ? 1 : 0;
  const intptr_t recurse = argc > 1 ? atom_tolong(argv + 1) : 0;
  to_patchers(x, "setrock", 2, (void *)on, (void *)recurse);
}
void pcontrol_doopen(Pcontrol *x, t_symbol *, short, t_atom *) { to_patchers(x, "dblclick", 0, nullptr, nullptr); }
void pcontrol_doclose(Pcontrol *x, t_symbol *, short, t_atom *) { to_patchers(x, "wclose", 0, nullptr, nullptr); }

// A first atom that is a symbol names the document; the rest are its creation arguments. The
// lockout flag is raised for the load and put back as it was.
void load(short argc, t_atom *argv, bool front) {
  if (argc < 1 || argv[0].a_type != A_SYM) return;
  const short saved = lockout_set(1);
  short err = 0;
  loader_loadbyname(argv[0].a_w.w_sym->s_name, (short)(argc - 1), argv + 1, front, &err);
  lockout_set(saved);
}
void pcontrol_doload(Pcontrol *, t_symbol *, short argc, t_atom *argv) { load(argc, argv, true); }
void pcontrol_doshroud(Pcontrol *, t_symbol *, short argc, t_atom *argv) { load(argc, argv, false); }
void pcontrol_dohelp(Pcontrol *, t_symbol *, short, t_atom *) { lockout_set(0); }

template <auto Work>
void *later(Pcontrol *x, t_symbol *s, long argc, t_atom *argv) {
  defer_low(x, (method)Work, s, (short)argc, argv);
  return nullptr;
}

void *pcontrol_enable(Pcontrol *x, t_atom_long on, t_atom_long recurse) {
  t_atom a[2];
  atom_setlong(a, on);
  atom_setlong(a + 1, recurse);
  defer_low(x, (method)pcontrol_doenable, gensym("enable"), 2, a);
  return nullptr;
}

void *pcontrol_help(Pcontrol *x, t_symbol *) {
  defer_low(x, (method)pcontrol_dohelp, gensym("help"), 0, nullptr);
  return nullptr;
}

void *pcontrol_new(void) {
  if (!pcontrol_class) {
    objclass_begin("pcontrol");
    setup(&pcontrol_class, (method)pcontrol_new, nullptr, sizeof(Pcontrol), nullptr, 0);
    addmess((method)pcontrol_enable, "enable", A_LONG, A_DEFLONG, 0);
    addmess((method)later<pcontrol_doopen>, "open", A_GIMME, 0);
    addmess((method)later<pcontrol_doclose>, "close", A_GIMME, 0);
    addmess((method)later<pcontrol_doload>, "load", A_GIMME, 0);
    addmess((method)later<pcontrol_doshroud>, "shroud", A_GIMME, 0);
    addmess((method)pcontrol_help, "help", A_DEFSYM, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&pcontrol_class);
    if (!pcontrol_class) return nullptr;
  }
  auto *x = (Pcontrol *)newobject(pcontrol_class);
  if (!x) return nullptr;
  x->out = (t_outlet *)outlet_new(x, nullptr);
  return x;
}

}  // namespace

void objects_pcontrol_init(void) { object_maker_addcreator(gensym("pcontrol"), (method)pcontrol_new, 0); }
