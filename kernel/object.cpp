// Objects: allocation, the generic call object_method, typed calls, values and freeing.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_critical.h"
#include "kel/kel_dispatch.h"
#include "kel/kel_hashtab.h"
#include "kel/kel_kernel.h"
#include "kel/kel_obex.h"
#include "kel/kel_pool.h"
#include "kel/kel_registry.h"
#include "kel/kel_symbol.h"
#include "kernel_internal.h"
#include "objsys_internal.h"

namespace {

// Makes, calls and frees objects, asking object_isvalid before an object handed in is read.
// object_method collects its arguments into 16 words and picks the function by the kind of the
// receiver's class, while object_method_typed passes atoms and goes by the type codes of the
// message entry. freeobject undoes object_alloc in a fixed order, ending with the memory block.
// This depth is counted per thread: nested frees share the lock that the outermost one took.
thread_local long freeing_depth = 0;
// One thread may set it while another frees. The release store pairs with the acquire load in
// freeobject, so the hook sees what was written before it was set.
std::atomic<void (*)(void *)> freed_hook{nullptr};

// The functions of the matrix extension's library object, looked up until found.
method zek_method = nullptr;
method zek_getmethod = nullptr;

// Leaves the pointers null while the library's object is not there; callers then go on with the
// ordinary lookup, and the next call tries again.
void zek_lookup() {
  if (zek_method && zek_getmethod) return;
  t_object *lib = _sym_zekra ? _sym_zekra->s_thing : nullptr;
  if (!lib || !object_isvalid(lib)) return;
  zek_method = zgetfn(lib, gensym("exp_zek_object_method"));
  zek_getmethod = zgetfn(lib, gensym("exp_zek_object_getmethod"));
}

// For an obex class the order is: class method, attribute accessor, the object a decorator method
// supplies, and the default getvalueof. The first match wins, and no match gives null.
void *object_method_words(void *x, t_symbol *s, void **w) {
  if (!s) {
    post("warning: trying to call NULL method");
    return nullptr;
  }
  // A freed or foreign pointer is refused like a null one: nothing is read through it.
  if (!x || !object_isvalid(x) || !((t_object *)x)->o_messlist) {
    post("warning: method %s called on invalid object", s->s_name);
    return nullptr;
  }
  t_object *ob = (t_object *)x;
  uint32_t kind = messlist_kind(ob->o_messlist);
  if (kind == KEL_CLASSKIND_OBEX) {
    t_class *c = messlist_class(ob->o_messlist);
    if (t_messlist *m = class_mess(c, s)) return m->m_fun ? words_call(m->m_fun, x, w) : nullptr;
    void *attr = nullptr;
    t_atom_long get = 0;
    if (method m = object_attr_method(x, s, &attr, &get)) {
      // An accessor takes the attribute between the object and the arguments, so the words move up
      // by one: w[0] becomes its third argument and w[15] drops out.
      void *aw[16] = {attr, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14]};
      void *result = words_call(m, x, aw);
      if (!get) object_notify(x, _sym_attr_modified, attr);
      return result;
    }
    if (t_messlist *d = class_mess(c, _sym_decorator)) {
      void *other = ((void *(*)(void *, t_symbol *))d->m_fun)(x, s);
      if (other) return object_method_words(other, s, w);
    }
    if (s == _sym_getvalueof) return object_default_getvalueof(x, (t_atom_long *)w[0], (t_atom **)w[1]);
    return nullptr;
  }
  if (kind == KEL_CLASSKIND_ZEK) {
    zek_lookup();
    if (zek_method) {
      void *zw[16] = {s, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14]};
      return words_call(zek_method, x, zw);
    }
  }
  if (s == _sym_free) {
    freeobject(x);
    return nullptr;
  }
  if (method m = zgetfn(x, s)) return words_call(m, x, w);
  return nullptr;
}

}  // namespace

// Never less than the header, so that a class that declares too small a size cannot have its
// header written past its block.
size_t object_bytes(const t_class *c) {
  size_t header = c->c_noheader ? sizeof(t_tinyobject) : sizeof(t_object);
  return (size_t)c->c_size > header ? (size_t)c->c_size : header;
}

void words_read(va_list ap, void *w[16]) {
  for (int i = 0; i < 16; i++) w[i] = va_arg(ap, void *);
}

void *words_call(method m, void *x, void *const w[16]) {
  typedef void *(*method16)(void *, void *, void *, void *, void *, void *, void *, void *, void *, void *, void *,
                            void *, void *, void *, void *, void *, void *);
  return ((method16)m)(x, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13],
                       w[14], w[15]);
}

extern "C" {

long freeobject_depth(void) { return freeing_depth; }

void object_setfreedhook(void (*hook)(void *x)) { freed_hook.store(hook, std::memory_order_release); }

t_object *object_alloc(t_class *c) {
  if (!c || !c->c_messlist) return nullptr;
  size_t bytes = object_bytes(c);
  auto *x = (t_object *)kel_getbytes(bytes);
  if (!x) return nullptr;
  // Cleared whole: no field of a new object holds leftovers of an earlier one.
  std::memset(x, 0, bytes);
  x->o_messlist = c->c_messlist + 1;
  x->o_magic = KEL_MAGIC;
  // Before the obex is set: object_obex_set finds the slot through object_class, which refuses a
  // pointer that is not yet valid.
  object_live_add(x);
  // The slot has to lie inside the block. With 8-byte pointers, offset 40 needs at least 48 bytes;
  // a smaller object gets no obex.
  if (c->c_obexoffset > 0 && (size_t)c->c_obexoffset + sizeof(void *) <= bytes) {
    t_hashtab *obex = hashtab_new(13);
    object_obex_set(x, obex);
    if (obex && (c->c_flags & CLASS_FLAG_BOX)) {
      object_obex_store(x, _sym_P, _sym_P->s_thing);
      object_obex_store(x, _sym_B, _sym_B->s_thing);
    }
  }
  return x;
}

void *(object_new)(t_symbol *name_space, t_symbol *classname, ...) {
  void *w[17] = {};  // the 16 words and a null past them
  va_list ap;
  va_start(ap, classname);
  words_read(ap, w);
  va_end(ap);
  t_class *c = class_findbyname(name_space, classname);
  if (!c || !c->c_newmess || !c->c_newmess->c_fun) return nullptr;
  // The creator takes the words without an object: the first word goes where an object would.
  return words_call(c->c_newmess->c_fun, w[0], w + 1);
}

void *object_new_typed(t_symbol *name_space, t_symbol *classname, t_atom_long ac, t_atom *av) {
  t_class *c = class_findbyname(name_space, classname);
  if (!c || !c->c_newmess || !object_maker) return nullptr;
  auto *entry = (t_messlist *)c->c_newmess;
  // An A_CANT creator does not take atoms, so the class's typed wrapper, if it has one, stands in.
  if (entry->m_type[0] == A_CANT)
    if (t_messlist *wrapper = class_typedwrapper_get(c, _sym_new)) entry = wrapper;
  return typedmess_call(object_maker, entry, classname, (short)ac, av);
}

void *(object_method)(void *x, t_symbol *s, ...) {
  void *w[16];
  va_list ap;
  va_start(ap, s);
  words_read(ap, w);
  va_end(ap);
  return object_method_words(x, s, w);
}

// Searches without calling, and asks no decorator. For an attribute the accessor comes back alone,
// so the caller has to know the attribute to pass with it.
method object_getmethod(void *x, t_symbol *s) {
  if (!x || !object_isvalid(x) || !((t_object *)x)->o_messlist) return (method)nullfn;
  t_object *ob = (t_object *)x;
  uint32_t kind = messlist_kind(ob->o_messlist);
  if (kind == KEL_CLASSKIND_OBEX) {
    method m = class_method(messlist_class(ob->o_messlist), s);
    if (m != (method)nullfn) return m;
    void *attr = nullptr;
    t_atom_long get = 0;
    m = object_attr_method(x, s, &attr, &get);
    return m ? m : (method)nullfn;
  }
  if (kind == KEL_CLASSKIND_ZEK) {
    zek_lookup();
    if (zek_getmethod) return (method)((void *(*)(void *, t_symbol *))zek_getmethod)(x, s);
  }
  if (s == _sym_free) return (method)freeobject;
  return zgetfn(x, s);
}

// The first type code decides the call: A_GIMME gets the atoms as an array, A_GIMMEBACK also gets
// rv and returns the error code, and the rest have their atoms unpacked by typedmess_call. rv is
// emptied first, so a refused call leaves it at A_NOTHING.
t_max_err object_method_typedfun(void *x, t_messlist *mp, t_symbol *s, t_atom_long ac, t_atom *av, t_atom *rv) {
  if (rv) {
    rv->a_type = A_NOTHING;
    rv->a_w.w_obj = nullptr;
  }
  if (!mp) return KEL_ERR_GENERIC;
  int first = (unsigned char)mp->m_type[0];
  if (first == A_GIMME || (first >= 65 && first <= 68)) {
    ((method_gimme)mp->m_fun)(x, s, ac, av);
    return KEL_ERR_NONE;
  }
  if (first == A_CANT) return KEL_ERR_GENERIC;
  if (first == A_GIMMEBACK) {
    if (!rv) return KEL_ERR_GENERIC;
    return (t_max_err)(intptr_t)((method_gimmeback)mp->m_fun)(x, s, ac, av, rv);
  }
  typedmess_call(x, mp, s, (short)ac, av);
  return KEL_ERR_NONE;
}

t_max_err object_method_typed(void *x, t_symbol *s, t_atom_long ac, t_atom *av, t_atom *rv) {
  return object_method_typedfun(x, typedmess_lookup(x, s), s, ac, av, rv);
}

t_max_err object_getvalueof(void *x, t_atom_long *ac, t_atom **av) {
  if (!ac || !av) return KEL_ERR_INVALID_PTR;
  return (t_max_err)(intptr_t)object_method(x, _sym_getvalueof, ac, av);
}

t_max_err object_setvalueof(void *x, t_atom_long ac, t_atom *av) {
  if (!ac || !av) return KEL_ERR_INVALID_PTR;
  // Widened to a pointer-sized word, because object_method reads each argument as one.
  return (t_max_err)(intptr_t)object_method(x, _sym_setvalueof, (void *)(intptr_t)ac, av);
}

void *object_default_getvalueof(void *x, t_atom_long *ac, t_atom **av) {
  if (!ac || !av) return (void *)(intptr_t)KEL_ERR_INVALID_PTR;
  // An atom the caller supplies is reused; otherwise one is allocated, and freeing it falls to the
  // caller.
  if (!*ac || !*av) {
    *av = (t_atom *)kel_getbytes(sizeof(t_atom));
    if (!*av) return nullptr;
  }
  char text[256];
  std::snprintf(text, sizeof text, "object (%s)", object_classname(x)->s_name);
  *ac = 1;
  (*av)->a_type = A_SYM;
  (*av)->a_w.w_sym = gensym(text);
  return nullptr;
}

t_max_err object_free(void *x) {
  if (!object_isvalid(x) || !((t_object *)x)->o_messlist) return KEL_ERR_INVALID_PTR;
  freeobject(x);
  return KEL_ERR_NONE;
}

void freeobject(void *x) {
  if (!object_isvalid(x)) {
    post("freeobject: %lx: bad object", (unsigned long)(uintptr_t)x);
    return;
  }
  auto *ob = (t_object *)x;
  t_class *c = messlist_class(ob->o_messlist);
  // The null handle stands for the kernel lock while overdrive is on; its exit releases
  // exactly what its enter took, even when overdrive changed in between.
  lockout_raise();
  if (++freeing_depth == 1) critical_enter(nullptr);
  auto leave = [&] {
    if (--freeing_depth == 0) critical_exit(nullptr);
    lockout_lower();
  };
  // Nonzero ends the free here with the memory untouched; the lock and the lockout still have to
  // be given back.
  if (object_unregister(x)) {
    leave();
    return;
  }
  registry_client_freed(x);
  // Runs while the obex and the inlets and outlets are still there, so the class's function may
  // use them.
  if (c && c->c_freefun) ((void *(*)(void *))c->c_freefun)(x);
  // Needs a valid object, so it comes before the magic number is cleared.
  if (messlist_kind(ob->o_messlist) == KEL_CLASSKIND_OBEX) object_obex_free(x);
  leave();
  if (c && !c->c_noheader) {
    // Each outlet and inlet unlinks itself from its owner when freed.
    while (void *o = ob->o_outlet) {
      freeobject(o);
      // If the free left the head of the list unchanged, stopping here avoids freeing the same
      // pointer for ever.
      if (ob->o_outlet == o) break;
    }
    while (void *i = ob->o_inlet) {
      freeobject(i);
      if (ob->o_inlet == i) break;
    }
  }
  __atomic_store_n(&ob->o_magic, 0, __ATOMIC_RELEASE);  // a validity test may read it meanwhile
  // The hook runs with the magic number cleared but the memory not yet given back.
  if (void (*hook)(void *) = freed_hook.load(std::memory_order_acquire)) hook(x);
  // Before the memory goes: the allocator could hand the address to a new object, whose entry
  // would then be the one removed.
  object_live_remove(x);
  // Every object has at least its header block, also one of a class of size 0.
  if (c) kel_freebytes(x, object_bytes(c));
}

t_symbol *object_classname(void *x) {
  t_class *c = object_class(x);
  return c ? c->c_sym : _sym_nothing;
}

t_atom_long object_classname_compare(void *x, t_symbol *name) {
  if (!name) return 0;
  // gensym gives one symbol per name, so comparing pointers compares names.
  return object_classname(x) == name;
}

// Asks the registry first: a stale or foreign pointer is never read.
t_class *object_class(void *x) {
  if (!object_isvalid(x) || !((t_object *)x)->o_messlist) return nullptr;
  return messlist_class(((t_object *)x)->o_messlist);
}

}  // extern "C"
