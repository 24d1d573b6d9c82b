// Attribute objects: a value held in the attribute itself (attribute), at an offset in the
// owning object (attr_offset) or as an array there (attr_offset_array); their default
// accessors, the accessors that run through filters, and the methods common to the three.
#include <algorithm>
#include <cstring>

#include "kernel_internal.h"
#include "kel/kel_atom.h"
#include "kel/kel_attr.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_notify.h"
#include "kel/kel_obex.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"
#include "objsys_internal.h"

// The three classes are null until attribute_classinit has run, and the constructors below
// allocate from them, so it has to run before the first attribute is made.
t_class *attribute_class = nullptr;
t_class *attr_offset_class = nullptr;
t_class *attr_offset_array_class = nullptr;

namespace {

// The most atoms that one filtered set passes on: of 300 atoms, the filter and the setter see the
// first 256.
constexpr t_atom_long kFilterCopy = 256;

// Values live at arbitrary offsets inside owners: they are copied, never read in place.
template <class T> T load(const void *p) {
  T v;
  // memcpy has no alignment requirement, unlike a read through a cast pointer, so a field may
  // start at any byte.
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T> void store(void *p, T v) { std::memcpy(p, &v, sizeof v); }

// The count rule of getters: the caller's array when both places are set, else a new one.
t_max_err deliver(t_symbol *type, const char *base, t_atom_long n, t_atom_long *ac, t_atom **av) {
  // Both places are read as well as written, so the caller must initialise them. A non-zero count
  // with a non-null array means "use my array"; any other combination gets a new array, which then
  // belongs to the caller.
  if (!ac || !av) return KEL_ERR_INVALID_PTR;
  if (n < 0) n = 0;
  if (*ac && *av) {
    // The incoming count is the room in the caller's array: with room for 4 and 10 values, 4 are
    // written and the count stays 4.
    n = std::min(n, *ac);
  } else if (n == 0) {
    *av = nullptr;
  } else if (!(*av = (t_atom *)kel_getbytes((size_t)n * sizeof(t_atom)))) {
    *ac = 0;
    return KEL_ERR_OUT_OF_MEM;
  }
  long size = attr_typesize(type);
  // A null base still yields n atoms, each a long 0, because the null is handed on to
  // attr_value_toatom.
  for (t_atom_long i = 0; i < n; i++) attr_value_toatom(type, base ? base + i * size : nullptr, &(*av)[i]);
  *ac = n;
  return KEL_ERR_NONE;
}

// The owner isn't needed, since the value lives in the attribute itself and is shared by whatever
// objects use that attribute.
t_max_err attribute_defaultget(void *, t_attribute *a, t_atom_long *ac, t_atom **av) {
  if (!a) return KEL_ERR_INVALID_PTR;
  return deliver(a->c.type, (const char *)a->data, a->size, ac, av);
}

t_max_err attribute_defaultset(void *, t_attribute *a, t_atom_long ac, t_atom *av) {
  if (!a) return KEL_ERR_INVALID_PTR;
  // An empty set is a success that keeps the old value, unlike in attr_offset_array_defaultset,
  // where it empties the array.
  if (ac <= 0 || !av) return KEL_ERR_NONE;
  long size = attr_typesize(a->c.type);
  // The block is freed with the size it was allocated with, so a->size must still be the old count
  // here. Both fields are then reset before the new allocation, so that a failure leaves an empty
  // attribute and not a count without memory.
  if (a->data) kel_freebytes(a->data, (size_t)a->size * size);
  a->data = nullptr;
  a->size = 0;
  if (size) {
    a->data = kel_getbytes((size_t)ac * size);
    if (!a->data) return KEL_ERR_OUT_OF_MEM;
  }
  // With an unknown type the count is kept but there is no data, and the getter then delivers that
  // many zeros.
  a->size = ac;
  for (t_atom_long i = 0; i < ac && size; i++) attr_value_fromatom(a->c.type, (char *)a->data + i * size, &av[i]);
  return KEL_ERR_NONE;
}

}  // namespace

// The owner comes in as a char pointer so that the offset counts bytes. The count handed to
// deliver is 1, as this kind of attribute holds a single value.
t_max_err attr_offset_defaultget(char *x, t_attr_offset *a, t_atom_long *ac, t_atom **av) {
  if (!a || !x) return KEL_ERR_INVALID_PTR;
  return deliver(a->c.type, x + a->offset, 1, ac, av);
}

t_max_err attr_offset_defaultset(char *x, t_attr_offset *a, t_atom_long ac, t_atom *av) {
  if (!a || !x) return KEL_ERR_INVALID_PTR;
  // Only the first atom is used; further ones are ignored, and an empty list leaves the field as
  // it was.
  if (ac > 0 && av) attr_value_fromatom(a->c.type, x + a->offset, av);
  return KEL_ERR_NONE;
}

namespace {

t_max_err attr_offset_array_defaultget(char *x, t_attr_offset_array *a, t_atom_long *ac, t_atom **av) {
  if (!a || !x) return KEL_ERR_INVALID_PTR;
  // An offsetcount of 0 means that the owner has no count field, and the full size is used.
  // Otherwise the owner's live count is cut to the size: a count of 12 in an array of 8 gives 8.
  // deliver turns a negative count into 0.
  t_atom_long n = a->offsetcount ? std::min(load<t_atom_long>(x + a->offsetcount), a->size) : a->size;
  return deliver(a->c.type, x + a->offset, n, ac, av);
}

t_max_err attr_offset_array_defaultset(char *x, t_attr_offset_array *a, t_atom_long ac, t_atom *av) {
  if (!a || !x) return KEL_ERR_INVALID_PTR;
  long size = attr_typesize(a->c.type);
  // Atoms beyond the array's size are dropped, and a null list counts as empty.
  t_atom_long n = av ? std::clamp(ac, (t_atom_long)0, a->size) : 0;
  for (t_atom_long i = 0; i < n; i++) attr_value_fromatom(a->c.type, x + a->offset + i * size, &av[i]);
  // With a count field the elements past n keep their old bytes, because the getter stops at the
  // count. Without one the getter returns the whole array, so the tail is zeroed: two float32
  // values set in an array of 4 clear the last 8 bytes. Arrays of atoms are left out of this
  // clearing.
  if (a->offsetcount)
    store<t_atom_long>(x + a->offsetcount, n);
  else if (a->c.type != _sym_atom && size)
    std::memset(x + a->offset + n * size, 0, (size_t)(a->size - n) * size);
  return KEL_ERR_NONE;
}

// The accessors that run through the attribute's filters.
t_max_err filtering_get(void *x, t_attr_common *a, t_atom_long *ac, t_atom **av) {
  if (!a || !a->filterget) return KEL_ERR_INVALID_PTR;
  // The getter must run first: it fills the array and sets the count that the filter works on. The
  // filter then changes that array in place, so a custom getter has to deliver atoms that may be
  // overwritten. Its own result is dropped and the getter's is returned.
  auto result = ((attr_getter)a->get)(x, a, ac, av);
  if (ac && av) object_method(a->filterget, _sym_filter, (void *)(intptr_t)*ac, *av, x, a);
  return result;
}

t_max_err filtering_set(void *x, t_attr_common *a, t_atom_long ac, t_atom *av) {
  if (!a || !a->filterset) return KEL_ERR_INVALID_PTR;
  // Filters write into the atoms they are given, so they get a copy and the caller's list stays as
  // it was. Only the first n entries are initialised.
  t_atom copy[kFilterCopy];
  // Only what the copy holds goes on to the filter and the setter.
  t_atom_long n = av ? std::clamp(ac, (t_atom_long)0, kFilterCopy) : 0;
  if (n) std::memcpy(copy, av, (size_t)n * sizeof(t_atom));
  object_method(a->filterset, _sym_filter, (void *)(intptr_t)n, copy, x, a);
  // The setter runs even when n is 0, with a non-null pointer, so it has to go by the count and
  // not by the pointer.
  return ((attr_setter)a->set)(x, a, n, copy);
}

// Methods common to the three classes.
void *attr_getname(t_attr_common *a) { return a ? a->name : _sym_nothing; }
void *attr_gettype(t_attr_common *a) { return a ? a->type : _sym_nothing; }

// The choice is made at each lookup, by whether a filter is present now. A caller that keeps the
// returned function across a change of filters goes on using the earlier choice.
void *attr_getmethod(t_attr_common *a, t_symbol *s) {
  if (!a) return nullptr;
  if (s == _sym_get) return a->filterget ? (void *)filtering_get : (void *)a->get;
  if (s == _sym_set) return a->filterset ? (void *)filtering_set : (void *)a->set;
  return nullptr;
}

void *attr_getmethodtype(t_attr_common *a, t_symbol *s) {
  if (!a || (s != _sym_get && s != _sym_set)) return (void *)(intptr_t)A_GIMME;
  // The getter's type bits start at bit 16 and the setter's at bit 24. The cast to unsigned keeps
  // a set top bit from being smeared down by the shift.
  uint32_t f = (uint32_t)a->flags >> (s == _sym_get ? 16 : 24);
  // The bits are tested in the order 8, 2, 4, 1 and the first one found decides. Flags of
  // 0x02000000 asked for "set" shift down to 2 and give 66; higher bits left over after a "get"
  // shift aren't looked at.
  t_atom_long type = (f & 8) ? 68 : (f & 2) ? 66 : (f & 4) ? 67 : (f & 1) ? 65 : A_GIMME;
  return (void *)(intptr_t)type;
}

// The flags forbid, the methods ask for permission, so the answer is 1 when the bit is clear. A
// null attribute gives 0.
void *attr_flagclear(t_attr_common *a, t_atom_long bit) {
  return (void *)(intptr_t)(a && !(a->flags & bit) ? 1 : 0);
}
void *attr_canget(t_attr_common *a) { return attr_flagclear(a, ATTR_GET_OPAQUE); }
void *attr_canset(t_attr_common *a) { return attr_flagclear(a, ATTR_SET_OPAQUE); }
void *attr_usercanget(t_attr_common *a) { return attr_flagclear(a, ATTR_GET_OPAQUE_USER); }
void *attr_usercanset(t_attr_common *a) { return attr_flagclear(a, ATTR_SET_OPAQUE_USER); }

// A filter replaced is freed: the attribute owns its filters (it frees them with itself).
void *install_filter(t_attr_common *a, t_object **place, t_object *filter) {
  if (!a) return (void *)(intptr_t)KEL_ERR_INVALID_PTR;
  // A null filter is allowed and removes the present one. A refused filter is left alone, neither
  // stored nor freed, so the caller still has to dispose of it.
  if (filter) {
    method m = object_getmethod(filter, _sym_filter);
    if (!m || m == (method)nullfn) return (void *)(intptr_t)KEL_ERR_GENERIC;
  }
  t_object *old = *place;
  *place = filter;
  // The new filter is in place before the old one is freed, so the attribute doesn't point at a
  // dying object during the free. Installing the same filter again must not free it, hence the
  // comparison.
  if (old && old != filter && object_isvalid(old)) freeobject(old);
  return (void *)(intptr_t)KEL_ERR_NONE;
}
void *attr_filterget(t_attr_common *a, t_object *f) { return install_filter(a, a ? &a->filterget : nullptr, f); }
void *attr_filterset(t_attr_common *a, t_object *f) { return install_filter(a, a ? &a->filterset : nullptr, f); }

// Goes through attr_getmethod, so filters apply to this path too. The accessor's error code is
// dropped and null is returned either way.
void *attr_get(t_attr_common *a, void *owner, t_atom_long *ac, t_atom **av) {
  if (auto m = (attr_getter)attr_getmethod(a, _sym_get)) m(owner, a, ac, av);
  return nullptr;
}

void *attr_set(t_attr_common *a, void *owner, t_atom_long ac, t_atom *av) {
  if (auto m = (attr_setter)attr_getmethod(a, _sym_set)) m(owner, a, ac, av);
  return nullptr;
}

// "register" registers the attribute itself under a name.
void *attr_register(t_attr_common *a, t_symbol *name_space, t_symbol *name) {
  return object_register(name_space, name, a);
}

// Serves directly as the free method of the two offset classes, which own nothing but their
// filters, and as the first step of attribute_free.
void free_filters(t_attr_common *a) {
  for (t_object *f : {a->filterget, a->filterset})
    if (f && f->o_messlist && object_isvalid(f)) freeobject(f);
  a->filterget = a->filterset = nullptr;
}

void attribute_free(t_attribute *a) {
  free_filters(&a->c);
  // The byte count has to equal that of the allocation, so the type must not change while the
  // attribute holds data.
  if (a->data) kel_freebytes(a->data, (size_t)a->size * attr_typesize(a->c.type));
  a->data = nullptr;
}

void *attribute_getsize(t_attribute *a) { return (void *)(intptr_t)(a ? a->size : 0); }

// The offset is taken as given, without a range check against the owner, and takes effect at the
// next default get or set.
void *offset_set(t_attr_offset *a, t_atom_long v) {
  if (!a) return (void *)(intptr_t)KEL_ERR_INVALID_PTR;
  a->offset = v;
  return nullptr;
}
void *offset_get(t_attr_offset *a) { return (void *)(intptr_t)(a ? a->offset : 0); }

void *array_offset_set(t_attr_offset_array *a, t_atom_long v) {
  if (!a) return (void *)(intptr_t)KEL_ERR_INVALID_PTR;
  a->offset = v;
  return nullptr;
}
void *array_offset_get(t_attr_offset_array *a) { return (void *)(intptr_t)(a ? a->offset : 0); }
void *array_offsetcount_set(t_attr_offset_array *a, t_atom_long v) {
  if (!a) return (void *)(intptr_t)KEL_ERR_INVALID_PTR;
  a->offsetcount = v;
  return nullptr;
}
void *array_offsetcount_get(t_attr_offset_array *a) { return (void *)(intptr_t)(a ? a->offsetcount : 0); }
void *array_size_set(t_attr_offset_array *a, t_atom_long v) {
  if (!a) return (void *)(intptr_t)KEL_ERR_INVALID_PTR;
  // This moves only the limit, not any memory. The owner's array must really have this many
  // elements, since the default accessors have no other bound.
  a->size = v < 0 ? 0 : v;
  return nullptr;
}
void *array_size_get(t_attr_offset_array *a) { return (void *)(intptr_t)(a ? a->size : 0); }

void fill_common(t_attr_common *a, const char *name, t_symbol *type, t_atom_long flags, method get, method set) {
  a->name = gensym(name ? name : "");
  a->type = type ? type : _sym_nothing;
  a->flags = flags;
  a->get = get;
  a->set = set;
}

struct Entry {
  const char *name;
  method fn;
};

// Creates a class, gives it the shared methods and then its own, and registers it last, when its
// table is complete. A failure returns null before any method is added.
t_class *make_class(const char *name, method mnew, method mfree, long size, std::initializer_list<Entry> own) {
  t_class *c = class_new(name, mnew, mfree, size, nullptr, A_CANT, 0);
  if (!c) return nullptr;
  // The shared methods take a t_attr_common pointer, so each of the three structs must keep that
  // part at its start.
  const Entry common[] = {
      {"getname", (method)attr_getname},       {"gettype", (method)attr_gettype},
      {"getmethod", (method)attr_getmethod},   {"getmethodtype", (method)attr_getmethodtype},
      {"canget", (method)attr_canget},         {"canset", (method)attr_canset},
      {"usercanget", (method)attr_usercanget}, {"usercanset", (method)attr_usercanset},
      {"filterget", (method)attr_filterget},   {"filterset", (method)attr_filterset},
      {"get", (method)attr_get},               {"getvalueof", (method)attr_get},
      {"set", (method)attr_set},               {"setvalueof", (method)attr_set},
      {"register", (method)attr_register},     {"class_attribute", (method)method_true},
  };
  for (const Entry &e : common) class_addmethod(c, e.fn, e.name, A_CANT, 0);
  for (const Entry &e : own) class_addmethod(c, e.fn, e.name, A_CANT, 0);
  class_register(_sym_nobox, c);
  return c;
}

}  // namespace

// Bytes per element, used for allocation and for stepping through arrays, so it must agree with
// what the two converters below read and write. 0 means unknown, and the callers treat it as "no
// storage".
long attr_typesize(t_symbol *type) {
  if (type == _sym_char) return 1;
  if (type == _sym_long || type == _sym_float32) return 4;
  if (type == _sym_float64) return 8;
  if (type == _sym_symbol || type == _sym_pointer || type == _sym_object) return sizeof(void *);
  if (type == _sym_atom) return sizeof(t_atom);
  post("zek.attribute: unknown type");
  return 0;
}

void attr_value_toatom(t_symbol *type, const void *p, t_atom *out) {
  if (!p) {
    atom_setlong(out, 0);
  } else if (type == _sym_char) {
    // Chars are read as unsigned: a byte of 0xC8 gives 200, not -56.
    atom_setlong(out, load<unsigned char>(p));
  } else if (type == _sym_long) {
    atom_setlong(out, load<t_atom_long>(p));
  } else if (type == _sym_float32) {
    atom_setfloat(out, load<float>(p));
  } else if (type == _sym_float64) {
    atom_setfloat(out, load<double>(p));
  } else if (type == _sym_symbol) {
    atom_setsym(out, load<t_symbol *>(p));
  } else if (type == _sym_pointer || type == _sym_object) {
    atom_setobj(out, load<void *>(p));
  } else if (type == _sym_atom) {
    std::memcpy(out, p, sizeof(t_atom));
  } else {
    // An unknown type still sets the atom, so that deliver doesn't hand out uninitialised entries.
    atom_setlong(out, 0);
  }
}

// The mirror of attr_value_toatom; a new type needs a branch in both and a size in attr_typesize.
// Char values keep their low byte, so 300 is stored as 44, and an unknown type writes nothing.
void attr_value_fromatom(t_symbol *type, void *p, const t_atom *a) {
  if (type == _sym_char)
    store<unsigned char>(p, (unsigned char)atom_getlong(a));
  else if (type == _sym_long)
    store<t_atom_long>(p, atom_getlong(a));
  else if (type == _sym_float32)
    store<float>(p, atom_getfloat(a));
  else if (type == _sym_float64)
    store<double>(p, atom_getfloat(a));
  else if (type == _sym_symbol)
    store<t_symbol *>(p, atom_getsym(a));
  else if (type == _sym_pointer || type == _sym_object)
    store<void *>(p, atom_getobj(a));
  else if (type == _sym_atom)
    std::memcpy(p, a, sizeof(t_atom));
}

void attribute_classinit(void) {
  if (attribute_class) return;
  attribute_class = make_class("attribute", (method)attribute_new, (method)attribute_free, sizeof(t_attribute),
                               {{"getsize", (method)attribute_getsize}});
  attr_offset_class = make_class("attr_offset", (method)attr_offset_new, (method)free_filters, sizeof(t_attr_offset),
                                 {{"getsize", (method)method_true},
                                  {"offset", (method)offset_set},
                                  {"getoffset", (method)offset_get}});
  attr_offset_array_class = make_class(
      "attr_offset_array", (method)attr_offset_array_new, (method)free_filters, sizeof(t_attr_offset_array),
      {{"offset", (method)array_offset_set},
       {"getoffset", (method)array_offset_get},
       {"offsetcount", (method)array_offsetcount_set},
       {"getoffsetcount", (method)array_offsetcount_get},
       {"size", (method)array_size_set},
       {"getsize", (method)array_size_get}});
  // This has to come after attr_offset_class exists, because the clip filter's fields are
  // themselves published as attr_offset attributes.
  attr_filter_classinit();
}

extern "C" {

t_object *attribute_new(const char *name, t_symbol *type, t_atom_long flags, method mget, method mset) {
  auto *a = (t_attribute *)object_alloc(attribute_class);
  if (!a) return nullptr;
  fill_common(&a->c, name, type, flags, mget ? mget : (method)attribute_defaultget,
              mset ? mset : (method)attribute_defaultset);
  long size = attr_typesize(a->c.type);
  a->size = 1;
  // A new attribute reads as one zero value, not as an empty list, because its single element is
  // cleared here.
  if (size && (a->data = kel_getbytes((size_t)size))) std::memset(a->data, 0, (size_t)size);
  // If the memory can't be had, the attribute is still returned, but with a count of 0 to match
  // its missing data.
  if (size && !a->data) a->size = 0;
  return (t_object *)a;
}

// The offset is in bytes from the start of the owner. A null getter or setter selects the default
// one, each independently of the other, so custom and default accessors can be mixed.
t_object *attr_offset_new(const char *name, t_symbol *type, t_atom_long flags, method mget, method mset,
                          t_atom_long offset) {
  auto *a = (t_attr_offset *)object_alloc(attr_offset_class);
  if (!a) return nullptr;
  fill_common(&a->c, name, type, flags, mget ? mget : (method)attr_offset_defaultget,
              mset ? mset : (method)attr_offset_defaultset);
  a->offset = offset;
  return (t_object *)a;
}

// The size comes before the flags, and the count field's offset before the array's. All four have
// the same type, so the compiler won't notice if two are swapped.
t_object *attr_offset_array_new(const char *name, t_symbol *type, t_atom_long size, t_atom_long flags,
                                method mget, method mset, t_atom_long offsetcount, t_atom_long offset) {
  auto *a = (t_attr_offset_array *)object_alloc(attr_offset_array_class);
  if (!a) return nullptr;
  fill_common(&a->c, name, type, flags, mget ? mget : (method)attr_offset_array_defaultget,
              mset ? mset : (method)attr_offset_array_defaultset);
  a->size = size < 0 ? 0 : size;
  a->offsetcount = offsetcount;
  a->offset = offset;
  return (t_object *)a;
}

}  // extern "C"
