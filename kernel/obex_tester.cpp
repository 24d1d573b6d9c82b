// The diagnostic class obex_tester: one method of each argument form and one attribute of
// each kind, each reporting on the console what reached it.
#include <cstddef>

#include "kel/kel_atom.h"
#include "kel/kel_attr.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_obex.h"
#include "kel/kel_symbol.h"
#include "objsys_internal.h"

namespace {

// Builds a class for trying out dispatch and attributes: its methods and the custom accessors of
// attrchar post a line when they are reached. obex_tester_classinit gives each method an
// argument-type code, from which typed dispatch decides how the arguments arrive. Attributes read
// and write the fields through their offsets, so an attribute's type and size have to match its
// field. object_alloc fills the obex field, through the offset the class declares.
struct t_obex_tester {
  t_object ob;
  void *obex;
  char attrchar;
  t_atom_long attrint;
  float attrfloat;
  t_symbol *attrsym;
  t_atom_long attrintarray[4];
};

t_class *tester_class = nullptr;

void *tester_new(t_symbol *, long ac, t_atom *av) {
  auto *x = (t_obex_tester *)object_alloc(tester_class);
  if (!x) return nullptr;
  x->attrchar = 0;
  x->attrint = 0;
  x->attrfloat = 0;
  x->attrsym = _sym_nothing;
  // Counts the plain arguments ahead of the first attribute argument; with none, attrsym keeps its
  // default.
  if (attr_args_offset(ac, av) > 0) atom_arg_getsym(&x->attrsym, 0, ac, av);
  for (int i = 0; i < 4; i++) x->attrintarray[i] = 10 * i;
  // Last, so that attribute arguments override the defaults, here 0, 10, 20, 30 for the array.
  attr_args_process(x, ac, av);
  return x;
}

void *tester_cant(t_obex_tester *) {
  post("obex tester CANT");
  return nullptr;
}
void *tester_gimme(t_obex_tester *, t_symbol *, long ac, t_atom *) {
  post("obex tester gimme: ac %d", (int)ac);
  return nullptr;
}
void *tester_gimmeback(t_obex_tester *, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  t_atom_long v = ac > 0 ? atom_getlong(av) : 0;
  post("obex tester gimmeback av = %d", (int)v);
  // The square wraps at 32 bits: 7 gives 49, 65536 gives 0. Without arguments the answer is -1.
  atom_setlong(rv, ac > 0 ? (t_atom_long)((uint32_t)v * (uint32_t)v) : -1);
  return nullptr;
}
void *tester_bang(t_obex_tester *) {
  post("obex tester bang");
  return nullptr;
}
void *tester_int(t_obex_tester *, long n) {
  post("obex tester int %d", (int)n);
  return nullptr;
}
void *tester_float(t_obex_tester *, double f) {
  post("obex tester float %f", f);
  return nullptr;
}
void *tester_symbol(t_obex_tester *, t_symbol *s) {
  post("obex tester symbol %s", s->s_name);
  return nullptr;
}
void *tester_anything(t_obex_tester *, t_symbol *s, long, t_atom *) {
  post("obex tester anything: %s", s->s_name);
  return nullptr;
}

// Posts, then leaves the work to the default getter, so the value is the same as without a custom
// one.
t_max_err attrchar_get(t_obex_tester *x, t_attr_offset *a, t_atom_long *ac, t_atom **av) {
  post("attrchar custom getter");
  return attr_offset_defaultget((char *)x, a, ac, av);
}
t_max_err attrchar_set(t_obex_tester *x, t_attr_offset *a, t_atom_long ac, t_atom *av) {
  post("attrchar custom setter");
  return attr_offset_defaultset((char *)x, a, ac, av);
}

}  // namespace

void obex_tester_classinit(void) {
  if (tester_class) return;
  // No free function: the obex is the one thing an instance owns, and freeobject frees that.
  t_class *c = class_new("obex_tester", (method)tester_new, nullptr, sizeof(t_obex_tester), nullptr, A_GIMME, 0);
  if (!c) return;
  class_obexoffset_set(c, offsetof(t_obex_tester, obex));
  // Typed calls refuse this one with an error code; object_method reaches it, as it passes raw
  // words without looking at the types.
  class_addmethod(c, (method)tester_cant, "cant", A_CANT, 0);
  class_addmethod(c, (method)tester_gimme, "gimme", A_GIMME, 0);
  class_addmethod(c, (method)tester_gimmeback, "gimmeback", A_GIMMEBACK, 0);
  class_addmethod(c, (method)tester_bang, "bang", 0);
  class_addmethod(c, (method)tester_int, "int", A_DEFLONG, 0);
  class_addmethod(c, (method)tester_float, "float", A_DEFFLOAT, 0);
  class_addmethod(c, (method)tester_symbol, "symbol", A_DEFSYM, 0);
  class_addmethod(c, (method)tester_anything, "anything", A_GIMME, 0);
  class_addattr(c, attr_offset_new("attrchar", _sym_char, 0, (method)attrchar_get, (method)attrchar_set,
                                   offsetof(t_obex_tester, attrchar)));
  class_addattr(c, attr_offset_new("attrint", _sym_long, 0, nullptr, nullptr, offsetof(t_obex_tester, attrint)));
  class_addattr(c,
                attr_offset_new("attrfloat", _sym_float32, 0, nullptr, nullptr, offsetof(t_obex_tester, attrfloat)));
  class_addattr(c, attr_offset_new("attrsym", _sym_symbol, 0, nullptr, nullptr, offsetof(t_obex_tester, attrsym)));
  class_addattr(c, attr_offset_array_new("attrintarray", _sym_long, 4, 0, nullptr, nullptr, 0,
                                         offsetof(t_obex_tester, attrintarray)));
  class_register(_sym_nobox, c);
  // Set last: a class that could not be made leaves it null, and a later call tries again.
  tester_class = c;
}
