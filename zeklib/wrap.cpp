// Box wrappers: a classic box class standing for an inner object of the library. Its record
// holds, directly after the object header, the wrapper data (the inner object and the dumpout
// outlet); every public method and attribute of the inner class becomes a message of the box.
#include <cstring>
#include <deque>
#include <string>

#include "kernel/kernel_internal.h"
#include "zeklib_internal.h"

namespace {

struct t_zek_obex {
  void *zekob;
  void *dumpout;
};

struct t_zek_classex {
  t_atom_long oboffset;
  void *zekclass;
};

t_zek_obex *data_of(void *x) {
  if (!x || !object_isvalid(x)) return nullptr;
  return *(t_zek_obex **)((char *)x + KEL_ZEK_OBEX_OFFSET);
}

void *inner_of(void *x) {
  t_zek_obex *d = data_of(x);
  return d && d->zekob && object_isvalid(d->zekob) ? d->zekob : nullptr;
}

void attr_set_now(void *x, t_symbol *s, intptr_t ac, t_atom *av) {
  if (void *inner = inner_of(x)) object_attr_setvalueof(inner, s, ac, av);
}

// Setting an attribute: on the main thread, where a setter may draw.
void *wrap_attr(void *x, t_symbol *s, intptr_t ac, t_atom *av) {
  if (systhread_ismainthread()) {
    attr_set_now(x, s, ac, av);
  } else {
    defer_low(x, (method)attr_set_now, s, (short)(ac > 0x7fff ? 0x7fff : ac), av);
  }
  return nullptr;
}

// "get<attribute>": the value goes out of the dumpout as "<attribute> values".
void *wrap_get(void *x, t_symbol *s, intptr_t, t_atom *) {
  void *inner = inner_of(x);
  if (!inner || std::strlen(s->s_name) < 4) return nullptr;
  t_symbol *name = gensym(s->s_name + 3);
  t_atom_long ac = 0;
  t_atom *av = nullptr;
  if (object_attr_getvalueof(inner, name, &ac, &av) != KEL_ERR_NONE) return nullptr;
  kel_zek_obex_dumpout(x, name, ac, av);
  if (av) kel_freebytes(av, sizeof(t_atom) * (size_t)ac);
  return nullptr;
}

void *wrap_method(void *x, t_symbol *s, intptr_t ac, t_atom *av) {
  if (void *inner = inner_of(x)) object_method_typed(inner, s, ac, av, nullptr);
  return nullptr;
}

}  // namespace

extern "C" {

void *kel_zek_classex_setup(t_atom_long oboffset) {
  // The wrapper data sits directly after the header in every wrapper.
  if (oboffset != (t_atom_long)KEL_ZEK_OBEX_OFFSET) {
    error("zeklib: wrapper data must follow the object header (offset %d)", (int)KEL_ZEK_OBEX_OFFSET);
    return nullptr;
  }
  // One per wrapper class, kept while the process runs.
  static std::deque<t_zek_classex> classes;
  classes.push_back(t_zek_classex{oboffset, nullptr});
  return &classes.back();
}

t_max_err kel_zek_classex_standard_wrap(void *classex, void *zekclass, t_atom_long) {
  auto *cx = (t_zek_classex *)classex;
  auto *c = (t_class *)zekclass;
  if (!cx || !c) return ZEK_ERR_GENERIC;
  cx->zekclass = c;
  // Entry 0 heads the table and the last ends it.
  for (int32_t i = 1; i < c->c_messcount - 1; i++) {
    const t_messlist &e = c->c_messlist[i];
    if (!e.m_sym || (unsigned char)e.m_type[0] == A_CANT || e.m_sym == _sym_free) continue;
    addmess_sym((method)wrap_method, e.m_sym, A_GIMME, 0);
  }
  if (c->c_attributes) {
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    if (hashtab_getkeys(c->c_attributes, &n, &names) == KEL_ERR_NONE && names) {
      for (t_atom_long i = 0; i < n; i++) {
        addmess_sym((method)wrap_attr, names[i], A_GIMME, 0);
        addmess_sym((method)wrap_get, gensym((std::string("get") + names[i]->s_name).c_str()), A_GIMME, 0);
      }
      kel_freebytes(names, (size_t)n * sizeof(t_symbol *));
    }
  }
  return KEL_ERR_NONE;
}

t_max_err kel_zek_classex_addattr(void *classex, void *attr) {
  if (!classex || !attr) return ZEK_ERR_GENERIC;
  auto *name = (t_symbol *)object_method(attr, _sym_getname);
  if (!name) return ZEK_ERR_GENERIC;
  addmess_sym((method)wrap_attr, name, A_GIMME, 0);
  addmess_sym((method)wrap_get, gensym((std::string("get") + name->s_name).c_str()), A_GIMME, 0);
  return KEL_ERR_NONE;
}

void *kel_zek_obex_new(void *boxclass, t_symbol *) {
  if (!boxclass) return nullptr;
  void *x = newobject((t_messlist *)boxclass);
  if (!x) return nullptr;
  auto *d = (t_zek_obex *)zek_getbytes(sizeof(t_zek_obex));
  if (!d) {
    freeobject(x);
    return nullptr;
  }
  *(t_zek_obex **)((char *)x + KEL_ZEK_OBEX_OFFSET) = d;
  return x;
}

void kel_zek_obex_free(void *x) {
  if (!x) return;
  auto **place = (t_zek_obex **)((char *)x + KEL_ZEK_OBEX_OFFSET);
  zek_freebytes(*place, sizeof(t_zek_obex));
  *place = nullptr;
}

void kel_zek_obex_zekob_set(void *x, void *zekob) {
  if (t_zek_obex *d = data_of(x)) d->zekob = zekob;
}
void *kel_zek_obex_zekob_get(void *x) {
  t_zek_obex *d = data_of(x);
  return d ? d->zekob : nullptr;
}
void kel_zek_obex_dumpout_set(void *x, void *outlet) {
  if (t_zek_obex *d = data_of(x)) d->dumpout = outlet;
}
void *kel_zek_obex_dumpout_get(void *x) {
  t_zek_obex *d = data_of(x);
  return d ? d->dumpout : nullptr;
}

void kel_zek_obex_dumpout(void *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
  t_zek_obex *d = data_of(x);
  if (!d || !d->dumpout || !s) return;
  outlet_anything((t_outlet *)d->dumpout, s, (short)(argc > 0x7fff ? 0x7fff : argc), argv);
}

t_atom_long kel_zek_attr_args_offset(short ac, t_atom *av) { return attr_args_offset(ac, av); }

void kel_zek_attr_args(void *x, short ac, t_atom *av) {
  // Groups "@name value ..." from left to right, each set on the inner object.
  t_atom_long i = attr_args_offset(ac, av);
  while (i < ac) {
    t_symbol *name = atom_getsym(av + i);
    t_atom_long j = i + 1;
    while (j < ac && !(av[j].a_type == A_SYM && av[j].a_w.w_sym->s_name[0] == '@')) j++;
    if (name->s_name[0] == '@' && name->s_name[1]) attr_set_now(x, gensym(name->s_name + 1), j - i - 1, av + i + 1);
    i = j;
  }
}

void kel_ob3d_setup(void) {}

t_max_err kel_zek_ob3d_attach(void *, void *zekob, void *outlet) {
  if (!zekob) return ZEK_ERR_GENERIC;
  zek_ob3d_outlet_set(zekob, outlet);
  return KEL_ERR_NONE;
}

t_max_err kel_zek_ob3d_detach(void *, void *zekob) {
  if (!zekob) return ZEK_ERR_GENERIC;
  zek_ob3d_outlet_set(zekob, nullptr);
  return KEL_ERR_NONE;
}

void kel_zek_ob3d_assist(void *, void *, t_atom_long io, t_atom_long index, char *text) {
  if (!text) return;
  if (io == 1) std::strcpy(text, "messages to this 3d object");
  else std::strcpy(text, index == 0 ? "matrix output" : "dumpout");
}

}  // extern "C"
