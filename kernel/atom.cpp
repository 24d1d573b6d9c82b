// Atoms: the exported accessors, the argument accessors and the display texts.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "atom_internal.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_symbol.h"

namespace {

// The leading decimal number of a name, as "%ld" reads it; the low 32 bits of a longer one.
bool parse_long(const char *s, t_atom_long *out) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
  // Leading blanks have been skipped; one sign may follow, and then a digit is required. "12abc"
  // gives 12, while "-" or "abc" returns false and leaves *out as the caller set it.
  bool negative = false;
  if (*s == '-' || *s == '+') negative = *s++ == '-';
  if (*s < '0' || *s > '9') return false;
  uint32_t v = 0;
  // The sum is unsigned because signed overflow would be undefined; here it wraps modulo 2^32, so
  // "4294967297" leaves 1.
  for (; *s >= '0' && *s <= '9'; s++) v = v * 10u + (uint32_t)(*s - '0');
  *out = (t_atom_long)(negative ? 0u - v : v);
  return true;
}

// Unlike parse_long this takes whatever strtof takes, exponents included, and ignores text after
// the number: "1.5x" gives 1.5. With no number at the start, *out is not touched.
bool parse_float(const char *s, float *out) {
  char *end = nullptr;
  float f = std::strtof(s, &end);
  if (end == s) return false;
  *out = f;
  return true;
}

// Reads through the object pointer, so the object in the atom must still exist when its text is
// made.
const char *class_name(const t_atom *a) { return object_classname(a->a_w.w_obj)->s_name; }

// The display text of atom_string, or with quoting the error text of atom_errortext (symbols
// and objects after a quote, floats as '?').
void atom_text(const t_atom *a, char *buf, size_t size, bool quoting) {
  const char *q = quoting ? "'" : "";
  // A null atom is treated like A_NOTHING, so callers can print an argument that is not there and
  // get "(end)".
  switch (a ? (int)a->a_type : (int)A_NOTHING) {
    case A_NOTHING: std::snprintf(buf, size, "(end)"); break;
    case A_LONG: std::snprintf(buf, size, "%d", a->a_w.w_long); break;
    case A_FLOAT:
      if (quoting) std::snprintf(buf, size, "?");
      else std::snprintf(buf, size, "%.2f", (double)a->a_w.w_float);
      break;
    case A_SYM: std::snprintf(buf, size, "%s%s", q, a->a_w.w_sym ? a->a_w.w_sym->s_name : ""); break;
    case A_OBJ: std::snprintf(buf, size, "%s%s", q, class_name(a)); break;
    case A_SEMI: std::snprintf(buf, size, ";"); break;
    case A_COMMA: std::snprintf(buf, size, ","); break;
    case A_DOLLAR: std::snprintf(buf, size, "$%d", a->a_w.w_long); break;
    case A_DOLLSYM: std::snprintf(buf, size, "$%s", a->a_w.w_sym ? a->a_w.w_sym->s_name : ""); break;
    default: std::snprintf(buf, size, "?"); break;
  }
}

}  // namespace

extern "C" {

t_max_err atom_setlong(t_atom *a, t_atom_long b) {
  if (!a) return KEL_ERR_INVALID_PTR;
  a->a_type = A_LONG;
  a->a_w.w_long = b;
  return KEL_ERR_NONE;
}

t_max_err atom_setfloat(t_atom *a, double b) {
  if (!a) return KEL_ERR_INVALID_PTR;
  a->a_type = A_FLOAT;
  // The atom holds single precision: a double such as 0.1 comes back slightly changed.
  a->a_w.w_float = (float)b;
  return KEL_ERR_NONE;
}

t_max_err atom_setsym(t_atom *a, t_symbol *b) {
  if (!a) return KEL_ERR_INVALID_PTR;
  a->a_type = A_SYM;
  a->a_w.w_sym = b;
  return KEL_ERR_NONE;
}

t_max_err atom_setobj(t_atom *a, void *b) {
  if (!a) return KEL_ERR_INVALID_PTR;
  a->a_type = A_OBJ;
  a->a_w.w_obj = (t_object *)b;
  return KEL_ERR_NONE;
}

// The atom must not be null. A symbol is parsed as a number, so the symbol "12" gives 12; one that
// does not start with a number posts a warning and gives 0. Use atom_tolong where symbols must
// count as 0 without parsing or console output.
t_atom_long atom_getlong(const t_atom *a) {
  switch (a->a_type) {
    case A_LONG: return a->a_w.w_long;
    case A_FLOAT: return atom_float2long(a->a_w.w_float);
    case A_SYM: {
      t_atom_long v = 0;
      const char *name = a->a_w.w_sym ? a->a_w.w_sym->s_name : "";
      if (!parse_long(name, &v)) post_warning("%s: bad number", name);
      return v;
    }
    default: return 0;
  }
}

t_atom_float atom_getfloat(const t_atom *a) {
  switch (a->a_type) {
    case A_LONG: return (t_atom_float)a->a_w.w_long;
    case A_FLOAT: return a->a_w.w_float;
    case A_SYM: {
      float v = 0;
      const char *name = a->a_w.w_sym ? a->a_w.w_sym->s_name : "";
      if (!parse_float(name, &v)) post_warning("%s: bad number", name);
      return v;
    }
    default: return 0;
  }
}

t_symbol *atom_getsym(const t_atom *a) {
  // Falls back to _sym_nothing and not to null, for a null atom, another type or an empty symbol
  // pointer alike.
  return a && a->a_type == A_SYM && a->a_w.w_sym ? a->a_w.w_sym : _sym_nothing;
}

void *atom_getobj(const t_atom *a) { return a && a->a_type == A_OBJ ? a->a_w.w_obj : nullptr; }

// Maps a float 0..1 onto 0..255, truncating, so 0.5 gives 127 (from 127.5). A long is taken as
// already being in 0..255 and is only clamped: 300 gives 255, and the long 1 stays 1 while the
// float 1.0 gives 255.
t_atom_long atom_getcharfix(const t_atom *a) {
  if (!a) return 0;
  long v;
  if (a->a_type == A_LONG) v = a->a_w.w_long;
  else if (a->a_type == A_FLOAT) {
    double f = a->a_w.w_float * 255.0;
    // Not-a-number fails both comparisons below and would reach the cast to long, which is
    // undefined for it. The comparisons likewise keep infinities and huge values away from the
    // cast.
    if (std::isnan(f)) return 0;
    v = f >= 255.0 ? 255 : f <= 0.0 ? 0 : (long)f;
  } else return 0;
  return v < 0 ? 0 : v > 255 ? 255 : (t_atom_long)v;
}

// Shared test of the atom_arg_ accessors. When it fails they return an error without writing *c,
// so a caller can store a default first and ignore the result.
static bool arg_ok(const void *c, t_atom_long idx, t_atom_long ac, const t_atom *av) {
  return c && av && ac && idx >= 0 && idx < ac;
}

// Only the position is checked, not the type: a symbol argument that is no number still returns
// KEL_ERR_NONE, with 0 stored and a warning posted by atom_getlong.
t_max_err atom_arg_getlong(t_atom_long *c, t_atom_long idx, t_atom_long ac, const t_atom *av) {
  if (!arg_ok(c, idx, ac, av)) return KEL_ERR_GENERIC;
  *c = atom_getlong(av + idx);
  return KEL_ERR_NONE;
}

t_max_err atom_arg_getfloat(float *c, t_atom_long idx, t_atom_long ac, const t_atom *av) {
  if (!arg_ok(c, idx, ac, av)) return KEL_ERR_GENERIC;
  *c = atom_getfloat(av + idx);
  return KEL_ERR_NONE;
}

// The value passes through atom_getfloat, so the double carries no more than single precision.
t_max_err atom_arg_getdouble(double *c, t_atom_long idx, t_atom_long ac, const t_atom *av) {
  if (!arg_ok(c, idx, ac, av)) return KEL_ERR_GENERIC;
  *c = atom_getfloat(av + idx);
  return KEL_ERR_NONE;
}

t_max_err atom_arg_getsym(t_symbol **c, t_atom_long idx, t_atom_long ac, const t_atom *av) {
  if (!arg_ok(c, idx, ac, av)) return KEL_ERR_GENERIC;
  *c = atom_getsym(av + idx);
  return KEL_ERR_NONE;
}

// One buffer per thread: the timer thread and the main thread print atoms at the same time.
char *atom_string(const t_atom *a) {
  // The next call on the same thread overwrites the text, so two results cannot be used in one
  // print call; longer texts are cut at 2047 characters. atom_errortext has its own buffer, so one
  // result of each can be used together.
  static thread_local char buf[2048];
  atom_text(a, buf, sizeof buf, false);
  return buf;
}

void atoms_totext_n(char *s, size_t size, short n, const t_atom *a) {
  if (!s || !size) return;
  s[0] = 0;
  if (n <= 0 || !a) return;
  // Each append finds the end of s again, which is why s was made an empty string first. Text
  // beyond size is cut and stays terminated.
  for (short i = 0; i < n; i++) atom_appendtext(s, size, a + i);
  size_t len = std::strlen(s);
  // The appended atoms end in a blank that separates them from the next; after the last one it is
  // dropped, so the longs 1 and 2 give "1 2".
  if (len && s[len - 1] == ' ') s[len - 1] = 0;
}

void atoms_totext(char *s, short n, const t_atom *a) { atoms_totext_n(s, (size_t)-1 / 2, n, a); }

// Rewrites $ arguments as # symbols: A_DOLLAR 1 becomes the symbol "#1" and the dollar symbol
// "1abc" becomes "#1abc". Atoms of other types are left as they are. The text is built before the
// atom is overwritten, since it is read from that same atom.
void atom_dollartohash(t_atom *a) {
  if (!a) return;
  char buf[2048];
  if (a->a_type == A_DOLLAR) std::snprintf(buf, sizeof buf, "#%d", a->a_w.w_long);
  else if (a->a_type == A_DOLLSYM) std::snprintf(buf, sizeof buf, "#%s", a->a_w.w_sym->s_name);
  else return;
  a->a_type = A_SYM;
  a->a_w.w_sym = gensym(buf);
}

}  // extern "C"

const char *atom_errortext(const t_atom *a) {
  static thread_local char buf[256];
  atom_text(a, buf, sizeof buf, true);
  return buf;
}

void atom_appendtext(char *s, size_t size, const t_atom *a) {
  size_t len = std::strlen(s);
  // With only the terminator's byte left nothing can be added. Passing this test means room is at
  // least 2, so the subtraction below cannot wrap.
  if (len + 1 >= size) return;
  char *p = s + len;
  size_t room = size - len;
  switch (a->a_type) {
    case A_LONG: std::snprintf(p, room, "%d ", a->a_w.w_long); break;
    case A_FLOAT: std::snprintf(p, room, "%f ", (double)a->a_w.w_float); break;
    case A_SYM: std::snprintf(p, room, "%s ", a->a_w.w_sym ? a->a_w.w_sym->s_name : ""); break;
    case A_OBJ: std::snprintf(p, room, "%s ", class_name(a)); break;
    case A_DOLLAR: std::snprintf(p, room, "$%d ", a->a_w.w_long); break;
    case A_DOLLSYM: std::snprintf(p, room, "$%s", a->a_w.w_sym ? a->a_w.w_sym->s_name : ""); break;
    // Separators and other types add nothing, not even a blank.
    default: break;
  }
}

void atom_sprint(const t_atom *a, char *buf, size_t size) {
  if (!a || !buf || !size) return;
  switch (a->a_type) {
    case A_NOTHING: std::snprintf(buf, size, "None"); break;
    case A_LONG: std::snprintf(buf, size, "%d", a->a_w.w_long); break;
    case A_FLOAT: std::snprintf(buf, size, "%f", (double)a->a_w.w_float); break;
    case A_SYM: std::snprintf(buf, size, "%s", a->a_w.w_sym ? a->a_w.w_sym->s_name : ""); break;
    default: break;
  }
}

void atom_argtext(const t_atom *a, char *out, size_t size) {
  switch (a->a_type) {
    case A_LONG: std::snprintf(out, size, "%d", a->a_w.w_long); break;
    // float_totext keeps the decimal point, so 2.0 reads "2." and cannot be mistaken for the long
    // 2.
    case A_FLOAT: float_totext(a->a_w.w_float, out, size); break;
    case A_SYM: std::snprintf(out, size, "%s", a->a_w.w_sym ? a->a_w.w_sym->s_name : ""); break;
    // Goes through the thread's atom_string buffer, so an earlier atom_string result is lost here.
    default: std::snprintf(out, size, "%s", atom_string(a)); break;
  }
}
