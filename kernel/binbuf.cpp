// Message buffers: the compiled form of messages (type bytes, then a packed value area) in one
// growable handle, and the operations that fill, read and edit it.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "atom_internal.h"
#include "binbuf_internal.h"
#include "kel/kel_binbuf.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_obex.h"
#include "kel/kel_symbol.h"
#include "toolbox/memory.h"

namespace {

// Each buffer of this class keeps one handle with b_count type bytes, a zero byte, spare bytes up
// to b_valoffset, and then the values, packed in the order of their types up to b_end. Values have
// different widths, so an atom can be found only by walking both areas together from a known
// position.
t_class *binbuf_class = nullptr;
// Set when a handle can't grow and kept until it is cleared, so a caller can check once after a
// run of additions. Each thread sees only its own failures.
thread_local bool grow_failed = false;

constexpr int kMaxMessage = 256;

void binbuf_free(t_binbuf *x) {
  if (x->b_handle) DisposeHandle(x->b_handle);
  x->b_handle = nullptr;
}

// Separators, dollars and escapes spelled as symbols become what they spell, in a copy: the
// caller's atoms are left as they were.
std::vector<t_atom> converted(short argc, const t_atom *argv) {
  // A negative count is treated as 0 and gives an empty list.
  std::vector<t_atom> out(argv, argv + (argc > 0 ? argc : 0));
  for (t_atom &a : out) atom_convertsymbol(&a);
  return out;
}

void binbuf_setmess(t_binbuf *x, t_symbol *s, long argc, t_atom *argv) { binbuf_set(x, s, (short)argc, argv); }
void binbuf_appendmess(t_binbuf *x, t_symbol *s, long argc, t_atom *argv) { binbuf_append(x, s, (short)argc, argv); }

// The pointer is good only until the handle is resized, since the block may move. Fetch it again
// after each SetHandleSize.
char *bytes(t_binbuf *x) { return *x->b_handle; }

// The head of a box line: #P [hidden] [user] word a b c d.
std::vector<t_atom> box_line(t_symbol *word, short a, short b, short c, t_atom_long d, short hidden, short user) {
  std::vector<t_atom> line;
  t_atom at;
  auto sym = [&](t_symbol *s) { atom_setsym(&at, s), line.push_back(at); };
  auto num = [&](t_atom_long v) { atom_setlong(&at, v), line.push_back(at); };
  sym(_sym_P);
  if (hidden) sym(gensym("hidden"));
  if (user) sym(gensym("user"));
  sym(word);
  num(a), num(b), num(c), num(d);
  return line;
}

// The count is capped before the cast, because a larger one would turn negative as a short and
// binbuf_insert would then add nothing.
short insert_line(t_binbuf *x, const std::vector<t_atom> &line) {
  return binbuf_insert(x, nullptr, (short)(line.size() > 32767 ? 32767 : line.size()), (t_atom *)line.data());
}

}  // namespace

void binbuf_init() {
  static std::once_flag once;
  // Threads that arrive during the first call wait until the class is complete; later calls cost
  // only the check.
  std::call_once(once, [] {
    t_class *c = class_new("binbuf", (method)binbuf_new, (method)binbuf_free, sizeof(t_binbuf), nullptr, 0);
    c->c_noheader = 1;
    class_addmethod(c, (method)binbuf_setmess, "set", A_GIMME, 0);
    class_addmethod(c, (method)binbuf_appendmess, "append", A_GIMME, 0);
    class_register(_sym_nobox, c);
    binbuf_class = c;
  });
}

bool binbuf_growfailed() { return grow_failed; }
void binbuf_growfailed_clear() { grow_failed = false; }

// Bytes that an atom takes in the value area. Separators are fully described by their type byte
// and take none, and floats take 8 because they are stored as doubles. Writing and reading both
// step by this function, so a change here alters the layout for both.
int binbuf_valuesize(int type) {
  switch (type) {
    case A_SEMI:
    case A_COMMA: return 0;
    case A_FLOAT: return 8;
    case A_SYM:
    case A_OBJ:
    case A_DOLLSYM: return (int)sizeof(void *);
    default: return 4;
  }
}

// Adds n atoms at the end, returning 0 or -1. With grow, the type area gets spare room so that
// later additions needn't move the values. With check, the handle is resized only when it is too
// small; without it, the handle is set to the exact new end.
short binbuf_addatoms(t_binbuf *x, t_atom_long n, const t_atom *av, short grow, short check) {
  if (n <= 0) return 0;
  t_atom_long c = 0;
  for (t_atom_long i = 0; i < n; i++) c += binbuf_valuesize(av[i].a_type);
  // Where the values must start at the least: the old and new type bytes plus the closing zero,
  // rounded up to a multiple of 4. Five atoms in an empty buffer need 6 bytes, so 8.
  t_atom_long t = (x->b_count + n + 1 + 3) & ~3;
  t_atom_long e = x->b_end + c;
  t_atom_long s = 0;
  if (t > x->b_valoffset) {
    // A quarter more, kept a multiple of 4: 40 becomes 48.
    if (grow) t += (t / 4) & ~3;
    s = t - x->b_valoffset;
    e += s;
  } else {
    t = x->b_valoffset;
  }
  Size present = GetHandleSize(x->b_handle);
  if (!check || e >= present) {
    // A reader (check) grows the handle by half again, so that it is resized rarely; bytes
    // past the end are unused.
    Size ahead = check && e > present && e < 0x40000000 ? e + e / 2 : e;
    SetHandleSize(x->b_handle, ahead);
    // If the larger size can't be had, the exact one is tried before giving up. With a handle of
    // 80 bytes and an end of 100, a reader asks for 150 first and then for 100.
    if (MemError() && ahead != e) SetHandleSize(x->b_handle, e);
    // Nothing in the record has been changed yet, so after a failure the buffer still holds its
    // earlier atoms.
    if (MemError()) {
      post_warning("couldn't grow binbuf to %d", e);
      grow_failed = true;
      return -1;
    }
  }
  char *h = bytes(x);
  // The values move up before any type byte is written, because the new type bytes may land where
  // the old values were. The two ranges can overlap, hence memmove.
  if (s > 0) std::memmove(h + t, h + x->b_valoffset, (size_t)(x->b_end - x->b_valoffset));
  x->b_valoffset = t;
  // e already counts both the shift and the new values, so stepping back by c gives the end of the
  // old values.
  char *v = h + e - c;
  for (t_atom_long i = 0; i < n; i++) {
    const t_atom &a = av[i];
    h[x->b_count + i] = (char)a.a_type;
    switch (binbuf_valuesize(a.a_type)) {
      case 0: break;
      case 8:
        if (a.a_type == A_FLOAT) {
          double d = a.a_w.w_float;
          std::memcpy(v, &d, 8);
        } else {
          // Symbols and objects are stored as plain pointers, so the bytes have a meaning only
          // within the running process.
          std::memcpy(v, &a.a_w.w_sym, sizeof(void *));
        }
        v += 8;
        break;
      default:
        std::memcpy(v, &a.a_w.w_long, 4);
        v += 4;
        break;
    }
  }
  x->b_end = e;
  x->b_count += n;
  // binbuf_getatom also stops at a zero type byte; the 1 added in the computation of t reserves
  // the room for it.
  h[x->b_count] = 0;
  return 0;
}

void binbuf_clear(t_binbuf *x) {
  x->b_count = 0;
  x->b_valoffset = 4;
  x->b_end = 4;
  SetHandleSize(x->b_handle, 4);
  (*x->b_handle)[0] = 0;
}

// Works in chunks so that the atoms fit on the stack: 300 numbers go in as 128, 128 and 44. If a
// chunk fails, those before it stay in the buffer.
void binbuf_addlongs(t_atom_long n, t_binbuf *x, const t_atom_long *longs) {
  t_atom chunk[128];
  for (t_atom_long done = 0; done < n;) {
    t_atom_long k = n - done < 128 ? n - done : 128;
    for (t_atom_long i = 0; i < k; i++) atom_setlong(chunk + i, longs[done + i]);
    if (binbuf_addatoms(x, k, chunk, 1, 0)) return;
    done += k;
  }
}

short binbuf_getlong(t_binbuf *x, t_atom_long *typeoffset, t_atom_long *valoffset, t_atom_long *l) {
  t_atom a;
  // An atom of another type also gives 1, but the offsets have then already moved past it, while
  // at the end of the buffer they stay put.
  if (binbuf_getatom(x, typeoffset, valoffset, &a) || a.a_type != A_LONG) return 1;
  *l = a.a_w.w_long;
  return 0;
}

// Copies what follows a position into a new buffer. t and v are the type and value offsets of that
// position, and n is the number of atoms before it; all three must describe the same place, as
// only the ranges of t and v are checked.
t_binbuf *binbuf_copytail(t_binbuf *x, t_atom_long t, t_atom_long v, t_atom_long n) {
  if (!x || t < 0 || t > x->b_count || v < 0 || v > x->b_end - x->b_valoffset) return nullptr;
  binbuf_init();
  auto *y = (t_binbuf *)object_alloc(binbuf_class);
  if (!y) return nullptr;
  t_atom_long types = x->b_valoffset - t;
  // Rounding down and adding 4 leaves at least one byte after the copied types: 6 gives 8, and 8
  // gives 12. The handle starts out cleared, so that gap is zero.
  t_atom_long vo = (types & ~3) + 4;
  t_atom_long values = x->b_end - x->b_valoffset - v;
  y->b_handle = NewHandleClear(vo + values);
  if (!y->b_handle) {
    freeobject(y);
    return nullptr;
  }
  std::memcpy(*y->b_handle, bytes(x) + t, (size_t)types);
  std::memcpy(*y->b_handle + vo, bytes(x) + x->b_valoffset + v, (size_t)values);
  y->b_valoffset = vo;
  y->b_count = x->b_count - n;
  y->b_end = vo + values;
  return y;
}

extern "C" {

t_binbuf *binbuf_new(void) {
  binbuf_init();
  auto *x = (t_binbuf *)object_alloc(binbuf_class);
  if (!x) return nullptr;
  x->b_handle = NewHandleClear(4);
  if (!x->b_handle) {
    freeobject(x);
    return nullptr;
  }
  x->b_valoffset = 4;
  x->b_end = 4;
  return x;
}

short binbuf_insert(t_binbuf *x, t_symbol *, short argc, t_atom *argv) {
  if (argc <= 0) return 0;
  if (argc > kMaxMessage) {
    post_warning("message too long");
    argc = kMaxMessage;
  }
  t_atom atoms[kMaxMessage];
  // The atoms are rewritten below, so this works on a copy and the caller's list stays as it was.
  std::memcpy(atoms, argv, (size_t)argc * sizeof(t_atom));
  // Documents write the $ arguments of box text as #1, #2: they turn back into dollars here.
  for (short i = 0; i < argc; i++) {
    t_atom &a = atoms[i];
    if (a.a_type != A_SYM || !a.a_w.w_sym) continue;
    const char *s = a.a_w.w_sym->s_name;
    // Only one digit after the # counts: #1 becomes dollar 1, #1foo becomes the dollar symbol
    // 1foo, and #12 stays an ordinary symbol.
    if (s[0] != '#' || s[1] < '0' || s[1] > '9') continue;
    if (!s[2]) {
      a.a_type = A_DOLLAR;
      a.a_w.w_long = s[1] - '0';
    } else if (s[2] < '0' || s[2] > '9') {
      a.a_type = A_DOLLSYM;
      a.a_w.w_sym = gensym(s + 1);
    }
  }
  short body = binbuf_addatoms(x, argc, atoms, 1, 0);
  t_atom semi{};
  semi.a_type = A_SEMI;
  // The separator is added even if the body failed, and a failure of either gives -1.
  short end = binbuf_addatoms(x, 1, &semi, 1, 0);
  return body || end ? -1 : 0;
}

short binbuf_set(t_binbuf *x, t_symbol *, short argc, t_atom *argv) {
  std::vector<t_atom> atoms = converted(argc, argv);
  binbuf_clear(x);
  // The contents are replaced as a whole, so no spare type room is asked for, unlike in
  // binbuf_append.
  return binbuf_addatoms(x, (t_atom_long)atoms.size(), atoms.data(), 0, 0);
}

short binbuf_append(t_binbuf *x, t_symbol *, short argc, t_atom *argv) {
  std::vector<t_atom> atoms = converted(argc, argv);
  return binbuf_addatoms(x, (t_atom_long)atoms.size(), atoms.data(), 1, 0);
}

// Reads one atom and moves both offsets on. Start a walk with both at 0 and pass them back
// unchanged; valoffset counts from the start of the values, not of the handle. At the end the atom
// is A_NOTHING, the offsets don't move and the result is 1.
short binbuf_getatom(t_binbuf *x, t_atom_long *typeoffset, t_atom_long *valoffset, t_atom *a) {
  t_atom_long t = *typeoffset;
  const char *h = bytes(x);
  // Cleared first, because separators have no stored value and would otherwise leave an old one in
  // the atom.
  a->a_w.w_obj = nullptr;
  if (t < 0 || t >= x->b_count || !h[t]) {
    a->a_type = A_NOTHING;
    return 1;
  }
  int type = h[t];
  const char *v = h + x->b_valoffset + *valoffset;
  a->a_type = (int16_t)type;
  int size = binbuf_valuesize(type);
  if (type == A_FLOAT) {
    double d;
    std::memcpy(&d, v, 8);
    a->a_w.w_float = (float)d;
  } else if (size == 8) {
    std::memcpy(&a->a_w.w_sym, v, sizeof(void *));
  } else if (size == 4) {
    std::memcpy(&a->a_w.w_long, v, 4);
  }
  *typeoffset = t + 1;
  *valoffset += size;
  return 0;
}

// The new end is taken from the buffer's end, not from its handle's size: a handle sized
// ahead by a reader holds unused bytes past the end, which must not become values.
void binbuf_delete(t_binbuf *x, t_atom_long a, t_atom_long b, t_atom_long c, t_atom_long d) {
  // a..b are type positions and c..d the value bytes of the same atoms, both without their upper
  // end. The ranges are checked but not whether they belong together, so take them from one walk
  // with binbuf_getatom.
  t_atom_long values = x->b_end - x->b_valoffset;
  if (a < 0 || b < a || b > x->b_count || c < 0 || d < c || d > values) {
    post_checkfailed("binbuf_delete");
    return;
  }
  char *h = bytes(x);
  std::memmove(h + a, h + b, (size_t)(x->b_valoffset - b));
  // The values move down by an even number of bytes only: deleting 3 atoms moves them by 2 and
  // leaves one more spare byte after the types.
  t_atom_long k = (b - a) & ~1;
  std::memmove(h + x->b_valoffset - k, h + x->b_valoffset, (size_t)values);
  x->b_valoffset -= k;
  // This closes the gap among the values themselves, and uses b_valoffset after it has been
  // lowered, so it must follow the move above.
  std::memmove(h + x->b_valoffset + c, h + x->b_valoffset + d, (size_t)(values - d));
  t_atom_long end = x->b_end - k - (d - c);
  x->b_end = end < 4 ? 4 : end;
  x->b_count -= b - a;
  SetHandleSize(x->b_handle, x->b_end);
  // The pointer is taken from the handle again here, since the resize may have moved the block.
  if (!x->b_count) (*x->b_handle)[0] = 0;
}

short binbuf_vinsert(t_binbuf *x, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  short r = binbuf_vainsert(x, fmt, ap);
  va_end(ap);
  return r;
}

short binbuf_savebox(t_binbuf *src, t_binbuf *dst, t_symbol *word, short a, short b, short c, t_atom_long d,
                     short hidden, short user) {
  std::vector<t_atom> line = box_line(word, a, b, c, d, hidden, user);
  t_atom at;
  t_atom_long t = 0, v = 0;
  int taken = 0;
  while (!binbuf_getatom(src, &t, &v, &at)) {
    // Counts the atoms read, not those written: the 257th ends the loop with a warning, and what
    // was gathered so far is still saved.
    if (taken++ == kMaxMessage) {
      post_warning("binbuf_savebox: buffer truncated");
      break;
    }
    t_atom saved;
    if (!atom_savingform(&saved, &at)) {
      post_checkfailed("binbuf_dump");
      // An atom that has no saving form is left out and the rest of the box is still written.
      continue;
    }
    line.push_back(saved);
  }
  return insert_line(dst, line);
}

}  // extern "C"

// Turns a format into atoms, one for each of the letters l, o, s and f; other characters are
// skipped and take no argument, so "s ll" reads three. Arguments must have exactly the types read
// below: an integer for l has to be passed as a t_atom_long. Returns the number of atoms filled,
// at most max.
short atoms_vformat(const char *fmt, va_list ap, t_atom *atoms, short max) {
  short n = 0;
  for (const char *p = fmt; p && *p; p++) {
    if (!std::strchr("losf", *p)) continue;
    if (n == max) {
      post_checkfailed("binbuf_vinsert: too many arguments");
      break;
    }
    t_atom *a = atoms + n++;
    switch (*p) {
      case 'l': atom_setlong(a, va_arg(ap, t_atom_long)); break;
      case 'o': atom_setobj(a, va_arg(ap, t_object *)); break;
      case 's': atom_setsym(a, va_arg(ap, t_symbol *)); break;
      // A float passed through the ellipsis arrives as a double, so that is what must be read.
      case 'f': atom_setfloat(a, va_arg(ap, double)); break;
    }
  }
  return n;
}

// Handles up to 32 arguments and leaves ap for the caller to end, as binbuf_vinsert does.
short binbuf_vainsert(t_binbuf *x, const char *fmt, va_list ap) {
  t_atom atoms[32];
  short n = atoms_vformat(fmt, ap, atoms, 32);
  return binbuf_insert(x, nullptr, n, atoms);
}

short atombuf_savebox(const t_atombuf *x, t_binbuf *b, t_symbol *word, short a, short bb, short c, t_atom_long d,
                      short hidden, short user) {
  std::vector<t_atom> line = box_line(word, a, bb, c, d, hidden, user);
  // A null atom buffer is allowed and gives a line with the head alone.
  t_atom_long n = x ? x->a_argc : 0;
  if (n > kMaxMessage) {
    post_warning("atombuf_savebox: buffer truncated");
    n = kMaxMessage;
  }
  t_atom at;
  for (t_atom_long i = 0; i < n; i++)
    if (atom_savingform(&at, x->a_argv + i)) line.push_back(at);
  return insert_line(b, line);
}
