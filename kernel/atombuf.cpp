// Atom buffers: the counted block of atoms in which every box keeps its text.
#include <cstdio>
#include <cstring>
#include <string>

#include "atom_internal.h"
#include "binbuf_internal.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"
#include "kernel_internal.h"

namespace {

// Used for both allocating and freeing, so a_argc must not change during an atombuf's life; a text
// of another length needs a new atombuf.
size_t atombuf_bytes(t_atom_long n) { return offsetof(t_atombuf, a_argv) + (size_t)(n > 0 ? n : 0) * sizeof(t_atom); }

// A new atombuf of a + b atoms, copied from the two lists; the b atoms converted when asked.
t_atombuf *joined(t_atom_long na, const t_atom *a, t_atom_long nb, const t_atom *b) {
  t_atombuf *x = atombuf_new(na + nb, nullptr);
  if (!x) return nullptr;
  // An empty side may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (na) std::memcpy(x->a_argv, a, (size_t)na * sizeof(t_atom));
  if (nb) std::memcpy(x->a_argv + na, b, (size_t)nb * sizeof(t_atom));
  return x;
}

void replace(t_atombuf **x, t_atombuf *fresh, t_atom_long first, t_atom_long n) {
  // When memory ran out the box keeps its old text.
  if (!fresh) return;
  // The test on n matters: atombuf_convertsymbols takes first 0 with n 0 as the whole atombuf, so
  // prepending nothing would convert the old atoms a second time.
  if (n) atombuf_convertsymbols(fresh, first, n);
  // The old block is freed only after the new one has been filled, so the atoms passed to set,
  // prepend or append may lie inside the old atombuf.
  if (*x) atombuf_free(*x);
  *x = fresh;
}

}  // namespace

extern "C" {

t_atombuf *atombuf_new(t_atom_long n, const t_atom *av) {
  if (n < 0) n = 0;
  auto *x = (t_atombuf *)kel_getbytes(atombuf_bytes(n));
  if (!x) return nullptr;
  x->a_argc = n;
  if (av && n) std::memcpy(x->a_argv, av, (size_t)n * sizeof(t_atom));
  else if (n) std::memset(x->a_argv, 0, (size_t)n * sizeof(t_atom));
  return x;
}

t_max_err atombuf_free(t_atombuf *x) {
  if (x) kel_freebytes(x, atombuf_bytes(x->a_argc));
  return KEL_ERR_NONE;
}

}  // extern "C"

void atombuf_set(t_atombuf **x, t_atom_long n, const t_atom *av) {
  if (n < 0) n = 0;
  replace(x, atombuf_new(n, av), 0, n);
}

void atombuf_prepend(t_atombuf **x, t_atom_long n, const t_atom *av) {
  if (n < 0) n = 0;
  t_atom_long old = *x ? (*x)->a_argc : 0;
  replace(x, joined(n, av, old, *x ? (*x)->a_argv : nullptr), 0, n);
}

void atombuf_append(t_atombuf **x, t_atom_long n, const t_atom *av) {
  if (n < 0) n = 0;
  t_atom_long old = *x ? (*x)->a_argc : 0;
  // Only the new atoms, from index old on, are converted; the old ones already were when they came
  // in.
  replace(x, joined(old, *x ? (*x)->a_argv : nullptr, n, av), old, n);
}

void atom_parsedollar(t_atom *a) {
  const char *s = a->a_w.w_sym->s_name;
  // "$1" becomes A_DOLLAR with 1, and "$1abc" a dollar symbol holding "1abc" without its "$".
  // "$12", with a second digit 1 to 9, and "$abc" are neither and stay ordinary symbols, unescaped
  // below.
  if (s[0] == '$' && s[1] >= '1' && s[1] <= '9') {
    if (!s[2]) {
      a->a_type = A_DOLLAR;
      a->a_w.w_long = s[1] - '0';
      return;
    }
    if (s[2] < '1' || s[2] > '9') {
      t_symbol *rest = gensym(s + 1);
      binbuf_unescape(&rest);
      a->a_type = A_DOLLSYM;
      a->a_w.w_sym = rest;
      return;
    }
  }
  binbuf_unescape(&a->a_w.w_sym);
}

void atom_convertsymbol(t_atom *a) {
  if (a->a_type != A_SYM || !a->a_w.w_sym) return;
  const char *s = a->a_w.w_sym->s_name;
  // The first character decides. A separator or dollar with an escape before it does not start
  // with that character, so it takes the last branch and remains a symbol.
  if (s[0] == ';') a->a_type = A_SEMI;
  else if (s[0] == ',') a->a_type = A_COMMA;
  else if (s[0] == '$') atom_parsedollar(a);
  else binbuf_unescape(&a->a_w.w_sym);
}

void atombuf_convertsymbols(t_atombuf *x, t_atom_long first, t_atom_long n) {
  if (!x) return;
  if (!first && !n) n = x->a_argc;
  if (first < 0) first = 0;
  // Bounded by a_argc too, so a range reaching past the end is cut short.
  for (t_atom_long i = first; i < first + n && i < x->a_argc; i++) atom_convertsymbol(x->a_argv + i);
}

// Returns a set of bits: 1 when the first atom is the symbol patcher or p, 2 when a separator
// stands before the last atom. A separator at the very end does not count, so "bang ;" gives 0 and
// "bang ; bang" gives 2.
short atombuf_classify(const t_atombuf *x) {
  if (!x || x->a_argc <= 0) return 0;
  short kind = 0;
  const t_atom *a = x->a_argv;
  if (a->a_type == A_SYM && (a->a_w.w_sym == gensym("patcher") || a->a_w.w_sym == gensym("p"))) kind |= 1;
  for (t_atom_long i = 0; i < x->a_argc - 1; i++)
    if (a[i].a_type == A_SEMI || a[i].a_type == A_COMMA) {
      kind |= 2;
      break;
    }
  return kind;
}

short atombuf_equal(const t_atombuf *x, t_atom_long n, const t_atom *av) {
  if (!x || x->a_argc != n) return 0;
  for (t_atom_long i = 0; i < n; i++) {
    const t_atom &p = x->a_argv[i], &q = av[i];
    if (p.a_type != q.a_type) return 0;
    bool pointer = p.a_type == A_SYM || p.a_type == A_OBJ || p.a_type == A_DOLLSYM;
    // Symbols compare by pointer, which works because gensym gives one symbol per name. Numbers
    // compare by their 4 bytes, so 0.0 and -0.0 differ, and the type test above already told the
    // long 1 from the float 1.
    if (pointer ? p.a_w.w_obj != q.a_w.w_obj : std::memcmp(&p.a_w, &q.a_w, 4) != 0) return 0;
  }
  return 1;
}

// Reverses atom_convertsymbol: A_DOLLAR 1 is saved as the symbol "$1", and a symbol is escaped
// where needed so that it does not read back as a separator or dollar. On false, d has not been
// written.
bool atom_savingform(t_atom *d, const t_atom *a) {
  std::string escaped;
  char buf[64];
  switch (a->a_type) {
    case A_SYM:
      *d = *a;
      if (a->a_w.w_sym && binbuf_escape(a->a_w.w_sym->s_name, escaped)) d->a_w.w_sym = gensym(escaped.c_str());
      return true;
    case A_SEMI: atom_setsym(d, gensym(";")); return true;
    case A_COMMA: atom_setsym(d, gensym(",")); return true;
    case A_DOLLAR:
      std::snprintf(buf, sizeof buf, "$%d", a->a_w.w_long);
      atom_setsym(d, gensym(buf));
      return true;
    case A_DOLLSYM: {
      // "$" and the escaped name: it reads back as the same dollar symbol.
      std::string name = a->a_w.w_sym->s_name;
      if (binbuf_escape(a->a_w.w_sym->s_name, escaped)) name = escaped;
      atom_setsym(d, gensym(("$" + name).c_str()));
      return true;
    }
    case A_LONG:
    case A_FLOAT: *d = *a; return true;
    default: return false;
  }
}

void atombuf_saveatoms(t_atom *dst, const t_atombuf *x) {
  // dst must have room for a_argc atoms. An atom without a saving form is written as 0 and not
  // skipped, so the count and positions stay the same.
  for (t_atom_long i = 0; i < x->a_argc; i++)
    if (!atom_savingform(dst + i, x->a_argv + i)) atom_setlong(dst + i, 0);  // a box text never holds others
}
