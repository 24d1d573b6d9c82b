// The atomarray class: an object owning a copy of an atom list, passed around as one object.
#include <cstring>

#include "atom_internal.h"
#include "kel/kel_class.h"
#include "kel/kel_obex.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"

namespace {

t_class *atomarray_class = nullptr;

// Blocks handed to callers are freed by them with freebytes, whose size is 16 bits: a list
// holds no more atoms than such a block.
constexpr t_atom_long kMaxAtoms = 32767 / (t_atom_long)sizeof(t_atom);

t_atom *copy_block(t_atom_long n, const t_atom *av) {
  // The limit keeps the byte count below within a short. With atoms of 16 bytes it would be 2047
  // atoms, or 32752 bytes. A longer list gives null, never a shortened copy.
  if (n <= 0 || n > kMaxAtoms) return nullptr;
  auto *block = (t_atom *)getbytes((short)(n * (t_atom_long)sizeof(t_atom)));
  if (block && av) std::memcpy(block, av, (size_t)n * sizeof(t_atom));
  return block;
}

// The size to free is computed from ac, so ac must always be the count av was allocated with. Both
// are reset together, which makes a second release harmless.
void release(t_atomarray *x) {
  if (x->av) freebytes(x->av, (short)(x->ac * (t_atom_long)sizeof(t_atom)));
  x->av = nullptr;
  x->ac = 0;
}

void atomarray_free(t_atomarray *x) { release(x); }

}  // namespace

void atomarray_init() {
  // atomarray_new calls this as well, so the class exists before the first object whatever the
  // start-up order; later calls return here.
  if (atomarray_class) return;
  t_class *c = class_new("atomarray", (method)atomarray_new, (method)atomarray_free, sizeof(t_atomarray), nullptr,
                         A_CANT, 0);
  struct {
    const char *name;
    method fn;
  } methods[] = {
      {"setatoms", (method)atomarray_setatoms},   {"setvalueof", (method)atomarray_setatoms},
      {"getatoms", (method)atomarray_getatoms},   {"copyatoms", (method)atomarray_copyatoms},
      {"getvalueof", (method)atomarray_copyatoms}, {"getindex", (method)atomarray_getindex},
      {"duplicate", (method)atomarray_duplicate},
  };
  // The value messages share functions with the atom messages: setvalueof replaces the list, and
  // getvalueof hands out a copy, not the object's own block.
  for (auto &m : methods) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  class_register(_sym_nobox, c);
  atomarray_class = c;
}

extern "C" {

t_atomarray *atomarray_new(t_atom_long ac, const t_atom *av) {
  atomarray_init();
  auto *x = (t_atomarray *)object_alloc(atomarray_class);
  if (!x) return nullptr;
  x->av = copy_block(ac, av);
  // An empty or too long list still gives an object, with ac 0 and av null, so the count never
  // promises atoms that are not there.
  x->ac = x->av ? ac : 0;
  return x;
}

t_max_err atomarray_setatoms(t_atomarray *x, t_atom_long ac, const t_atom *av) {
  if (!x) return KEL_ERR_GENERIC;
  // The old list goes first: if the copy then fails, the object is left empty and does not keep
  // its former atoms.
  release(x);
  if (ac <= 0) return KEL_ERR_NONE;
  x->av = copy_block(ac, av);
  if (!x->av) return KEL_ERR_GENERIC;
  x->ac = ac;
  return KEL_ERR_NONE;
}

// Lends the object's own block: the caller must not free it, and it is gone after the next
// setatoms or when the object is freed.
t_max_err atomarray_getatoms(t_atomarray *x, t_atom_long *ac, t_atom **av) {
  if (!x || !ac || !av) return KEL_ERR_GENERIC;
  *ac = x->ac;
  *av = x->av;
  return KEL_ERR_NONE;
}

t_max_err atomarray_copyatoms(t_atomarray *x, t_atom_long *ac, t_atom **av) {
  if (!x || !ac || !av) return KEL_ERR_GENERIC;
  // Both are read before being written, so the caller must set them. A count and a buffer mean
  // "fill this": with 5 atoms stored and room for 3, 3 are copied and *ac stays 3; with room for
  // 8, *ac becomes 5. Otherwise a new block is made, which the caller frees.
  if (*ac && *av) {
    t_atom_long n = *ac < x->ac ? *ac : x->ac;
    if (n > 0) std::memcpy(*av, x->av, (size_t)n * sizeof(t_atom));
    *ac = n;
    return KEL_ERR_NONE;
  }
  *ac = 0;
  *av = nullptr;
  if (!x->ac) return KEL_ERR_NONE;
  t_atom *block = copy_block(x->ac, x->av);
  if (!block) return KEL_ERR_GENERIC;
  *av = block;
  *ac = x->ac;
  return KEL_ERR_NONE;
}

t_max_err atomarray_getindex(t_atomarray *x, t_atom_long index, t_atom *av) {
  if (!x || !av || index < 0 || index >= x->ac) return KEL_ERR_GENERIC;
  *av = x->av[index];
  return KEL_ERR_NONE;
}

// The copy has its own block, but symbols and objects in it are the same pointers.
t_atomarray *atomarray_duplicate(t_atomarray *x) { return x ? atomarray_new(x->ac, x->av) : nullptr; }

}  // extern "C"
