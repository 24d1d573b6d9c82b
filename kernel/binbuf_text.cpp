// The text form of message buffers and atom buffers: reading text into atoms, writing atoms as
// text, and the checks by which the loader recognises documents and tables.
#include <cstdio>
#include <cstring>
#include <string>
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

// Converts between text and atoms for message buffers and atom buffers. Reading takes atoms from
// readatom and, for a message buffer, hands them to binbuf_addatoms in batches of up to kChunk.
// Writing sends each atom through a TextWriter, which decides on the blank before it from the atom
// written last, and then copies the finished string into the caller's handle. The document and
// table checks walk a buffer from its start with binbuf_getatom.
constexpr int kChunk = 256;

// The text of one atom, appended to out; the blank before it is the caller's.
void append_atom(std::string &out, const t_atom &a, double value) {
  char buf[64];
  std::string escaped;
  switch (a.a_type) {
    case A_LONG:
      std::snprintf(buf, sizeof buf, "%d", a.a_w.w_long);
      out += buf;
      break;
    case A_FLOAT:
      // The float comes from value, not from the atom, because a message buffer stores floats as
      // 8-byte doubles and the atom's own field would lose digits.
      float_totext(value, buf, sizeof buf);
      out += buf;
      break;
    case A_SYM: {
      const char *name = a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
      // Escaping comes before quoting; the other way round, the added quotes would be escaped as
      // if they were part of the name.
      std::string text = binbuf_escape(name, escaped) ? escaped : std::string(name);
      binbuf_quote(text);
      out += text;
      break;
    }
    case A_OBJ:
      out += '(';
      out += object_classname(a.a_w.w_obj)->s_name;
      out += ')';
      break;
    case A_SEMI: out += ";\r\n"; break;
    case A_COMMA: out += ','; break;
    case A_DOLLAR:
      std::snprintf(buf, sizeof buf, "$%d", a.a_w.w_long);
      out += buf;
      break;
    case A_DOLLSYM: {
      // Not quoted (a quoted text is no dollar symbol on reading): white space is escaped.
      out += '$';
      std::string name = binbuf_escape(a.a_w.w_sym->s_name, escaped) ? escaped : std::string(a.a_w.w_sym->s_name);
      for (char c : name) {
        // The range from tab to carriage return also covers newline, vertical tab and form feed.
        if (c == ' ' || (c >= '\t' && c <= '\r')) out += '\\';
        out += c;
      }
      break;
    }
    default: out += "???"; break;
  }
}

struct TextWriter {
  std::string out;
  bool first = true;
  bool after_semi = false;
  void add(const t_atom &a, double value) {
    bool separator = a.a_type == A_SEMI || a.a_type == A_COMMA;
    // The atoms 1, comma, foo, semicolon, bar give "1, foo;", a line break and "bar": no blank
    // goes before a separator or at the start of a line.
    if (!first && !after_semi && !separator) out += ' ';
    append_atom(out, a, value);
    first = false;
    after_semi = a.a_type == A_SEMI;
  }
  // The text into the handle, sized to it exactly; 1 (handle of 1 byte, length 0) when it
  // cannot grow.
  short finish(char **h, t_atom_long *size) {
    SetHandleSize(h, (Size)out.size());
    if (MemError() || out.size() > 0x7fffffff) {
      SetHandleSize(h, 1);
      *size = 0;
      return 1;
    }
    if (!out.empty()) std::memcpy(*h, out.data(), out.size());
    *size = (t_atom_long)out.size();
    return 0;
  }
};

}  // namespace

// With clear set, the text replaces the contents; without it, the atoms are appended and
// separators become plain symbols.
short binbuf_parsetext(t_binbuf *x, char **text, t_atom_long size, short clear) {
  if (clear) {
    binbuf_clear(x);
    // Room for a type byte per four characters of text ahead, so that the value area is
    // rarely moved while the text is read.
    t_atom_long reserve = (size / 4 + 3) & ~3;
    // For 1000 characters the reserve is 252 bytes. It is skipped when the type area is already
    // that large or the text is extremely long.
    if (reserve > x->b_valoffset && reserve < 0x20000000) {
      SetHandleSize(x->b_handle, reserve);
      // The value area is still empty here, so its start and its end move together. If the resize
      // fails, the buffer keeps its old layout and grows as atoms arrive.
      if (!MemError()) x->b_valoffset = x->b_end = reserve;
    }
  }
  binbuf_growfailed_clear();
  char token[4096];
  t_atom atoms[kChunk];
  t_atom_long cursor = 0;
  int n = 0;
  t_symbol *semi = clear ? nullptr : gensym(";"), *comma = clear ? nullptr : gensym(",");
  for (;;) {
    // readatom fills the next free slot directly. There is always one, because a full batch is
    // flushed below before the next read.
    bool more = readatom(token, text, &cursor, size, atoms + n);
    if (more) {
      t_atom &a = atoms[n++];
      if (!clear && (a.a_type == A_SEMI || a.a_type == A_COMMA)) atom_setsym(&a, a.a_type == A_SEMI ? semi : comma);
    }
    // Flushes a full batch, or what is left once the text has ended.
    if (n == kChunk || (!more && n)) {
      binbuf_addatoms(x, n, atoms, 1, 1);
      n = 0;
      if (binbuf_growfailed()) {
        // Clearing also drops the atoms that the buffer held before an appending call.
        binbuf_clear(x);
        return 1;
      }
    }
    if (!more) {
      if (clear && !x->b_count) binbuf_clear(x);  // an empty text leaves an empty buffer
      return 0;
    }
  }
}

extern "C" {

short binbuf_text(t_binbuf *x, char **text, t_atom_long size) { return binbuf_parsetext(x, text, size, 1); }
short binbuf_addtext(t_binbuf *x, char **text, t_atom_long size) { return binbuf_parsetext(x, text, size, 0); }

short binbuf_totext(t_binbuf *x, char **h, t_atom_long *size) {
  TextWriter w;
  w.out.reserve((size_t)x->b_end * 2);
  const char *b = *x->b_handle;
  // Type bytes run from the start of the handle and values from b_valoffset; v moves on by each
  // atom's value size, so the two walks stay in step.
  const char *v = b + x->b_valoffset;
  for (t_atom_long i = 0; i < x->b_count; i++) {
    t_atom a{};
    a.a_type = (int16_t)b[i];
    double value = 0;
    int vs = binbuf_valuesize(a.a_type);
    if (a.a_type == A_FLOAT) std::memcpy(&value, v, 8);
    else if (vs == 8) std::memcpy(&a.a_w.w_sym, v, sizeof(void *));
    else if (vs == 4) std::memcpy(&a.a_w.w_long, v, 4);
    // An unknown type writes "???" and takes no value bytes.
    bool known = a.a_type == A_LONG || a.a_type == A_FLOAT || a.a_type == A_SYM || a.a_type == A_OBJ ||
                 a.a_type == A_SEMI || a.a_type == A_COMMA || a.a_type == A_DOLLAR || a.a_type == A_DOLLSYM;
    if (known) v += vs;
    w.add(a, value);
  }
  return w.finish(h, size);
}

void atombuf_text(t_atombuf **x, char **text, t_atom_long size) {
  // The old atom buffer is freed before reading, so *x must be null or a valid one on entry.
  if (*x) atombuf_free(*x);
  *x = nullptr;
  char token[4096];
  std::vector<t_atom> atoms;
  t_atom a;
  t_atom_long cursor = 0;
  while (readatom(token, text, &cursor, size, &a)) atoms.push_back(a);
  *x = atombuf_new((t_atom_long)atoms.size(), atoms.data());
}

short atombuf_totext(t_atombuf *x, char **h, t_atom_long *size) {
  SignedByte state = HGetState(h);
  // A locked block cannot be moved, which could make the resize in finish fail. The lock is put
  // back afterwards, whether or not finish succeeded.
  if (state & kHandleLockedBit) HUnlock(h);
  TextWriter w;
  // A null atom buffer gives an empty text.
  for (t_atom_long i = 0; x && i < x->a_argc; i++) w.add(x->a_argv[i], x->a_argv[i].a_w.w_float);
  short r = w.finish(h, size);
  if (state & kHandleLockedBit) HLock(h);
  return r;
}

}  // extern "C"

short binbuf_isloadable(t_binbuf *x) {
  // Only the first atom decides: it must be one of four symbols, so an empty buffer or one that
  // starts with a number is refused.
  t_atom_long t = 0, v = 0;
  t_atom a;
  if (binbuf_getatom(x, &t, &v, &a) || a.a_type != A_SYM) return 0;
  t_symbol *s = a.a_w.w_sym;
  return s == _sym_kel || s == _sym_N || s == _sym_new || s == gensym("table");
}

namespace {

short make_table(const std::vector<t_atom_long> &values, char ***h, t_atom_long *count) {
  // The new handle passes to the caller. If it cannot be made, *h and *count are left as they
  // were.
  Handle block = NewHandle((Size)(values.size() * sizeof(t_atom_long)));
  if (!block) return 1;
  if (!values.empty()) std::memcpy(*block, values.data(), values.size() * sizeof(t_atom_long));
  *h = block;
  *count = (t_atom_long)values.size();
  return 0;
}

}  // namespace

short binbuf_gettable(t_binbuf *x, char ***h, t_atom_long *count, t_symbol *s) {
  t_atom_long t = 0, v = 0;
  t_atom a;
  if (binbuf_getatom(x, &t, &v, &a) || a.a_type != A_SYM || a.a_w.w_sym != s) return 1;
  std::vector<t_atom_long> values;
  while (!binbuf_getatom(x, &t, &v, &a)) {
    // The first atom that is not a long ends the table, but the values before it are kept and the
    // call succeeds: 1 2 foo 3 after the name gives 1 and 2.
    if (a.a_type != A_LONG) {
      post_warning("extra baggage after table");
      break;
    }
    values.push_back(a.a_w.w_long);
  }
  return make_table(values, h, count);
}
