// A diagnostic description of an object: its attributes with types and values, then its
// messages with their argument types, as lines of symbols.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_internal.h"
#include "kel/kel_atom.h"
#include "kel/kel_attr.h"
#include "kel/kel_class.h"
#include "kel/kel_obex.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"

namespace {

// Describes an object as lines of text, made into symbols in the caller's array.
// object_obex_quickref sorts the attribute names and has attribute_line write each one with its
// value, then lists the class's messages with types_text. One count runs through both sections and
// stops at kMaxItems, so a long attribute list leaves less room for messages. Value and name
// arrays fetched on the way are freed here.
constexpr t_atom_long kMaxItems = 256;

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  // Longer text is cut at 1023 characters and still ends in a zero.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// For attrintarray of a new obex_tester, if it may be read and set, the line is "attrintarray [int
// array[4]] (val = 0 10 20 30)" after four spaces. Beyond four numbers the rest shows as "...".
std::string attribute_line(void *x, t_symbol *name, t_object *attr) {
  auto *type = (t_symbol *)object_method(attr, _sym_gettype);
  bool integer = type == _sym_char || type == _sym_long, real = type == _sym_float32 || type == _sym_float64;
  std::string line = format("    %s [%s", name->s_name, integer ? "int" : real ? "float" : type->s_name);
  auto size = (t_atom_long)(intptr_t)object_method(attr, _sym_getsize);
  line += size < 2 ? "]" : format(" array[%d]]", (int)size);
  bool canget = object_method(attr, _sym_usercanget), canset = object_method(attr, _sym_usercanset);
  if (canget) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(x, name, &ac, &av);
    if (av && ac > 0 && (integer || real)) {
      line += " (val =";
      for (t_atom_long i = 0; i < ac && i < 4; i++)
        line += integer ? format(" %d", (int)atom_getlong(&av[i])) : format(" %.2f", atom_getfloat(&av[i]));
      line += ac <= 4 ? ")" : " ...)";
    } else if (av && ac > 0 && type == _sym_symbol) {
      t_symbol *s = atom_getsym(av);
      line += " (val =";
      line += s == _sym_nothing ? std::string(" <none>") : format(" %s", s->s_name);
      line += ac == 1 ? ")" : " ...)";
    }
    if (av) kel_freebytes(av, (size_t)ac * sizeof(t_atom));
  }
  if (canget && !canset) line += " (get)";
  if (!canget) line += canset ? " (set)" : " (get)";
  return line;
}

std::string types_text(const t_messlist *m) {
  static const char *const names[] = {nullptr, "int", "float", "symbol", nullptr, "int [0]", "float [0.0]",
                                      "symbol", "variable"};
  if (!m->m_type[0]) return "";
  std::string text = "[";
  bool first = true;
  for (int i = 0; i < 8 && m->m_type[i]; i++) {
    int code = (unsigned char)m->m_type[i];
    // Codes without a name leave no text and no comma; the range test has to come before the array
    // is read.
    if (code >= 9 || !names[code]) continue;
    if (!first) text += ", ";
    text += names[code];
    first = false;
  }
  return text + "]";
}

}  // namespace

// items needs room for kMaxItems symbols, since its size is not known here.
extern "C" void object_obex_quickref(void *x, t_atom_long *numitems, t_symbol **items) {
  if (!numitems || !items) return;
  t_atom_long n = 0;
  t_atom_long ac = 0;
  t_symbol **names = nullptr;
  object_attr_getnames(x, &ac, &names);
  if (ac > 0 && names) {
    items[n++] = _sym_nothing;
    items[n++] = gensym("Attributes:");
    symbolarray_sort(ac, names);
    for (t_atom_long i = 0; i < ac && n < kMaxItems; i++)
      if (t_object *attr = object_attr_get(x, names[i])) items[n++] = gensym(attribute_line(x, names[i], attr).c_str());
  }
  if (names) kel_freebytes(names, (size_t)ac * sizeof(t_symbol *));
  t_class *c = object_class(x);
  std::vector<t_symbol *> lines;
  // Entry 0 is passed over; objects too point at entry 1 (see object_alloc).
  for (const t_messlist *m = c && c->c_messlist ? c->c_messlist + 1 : nullptr; m && m->m_sym; m++) {
    if (m->m_type[0] == A_CANT || !std::strcmp(m->m_sym->s_name, "assist") || !std::strcmp(m->m_sym->s_name, "preset"))
      continue;
    lines.push_back(gensym(format("    %s %s", m->m_sym->s_name, types_text(m).c_str()).c_str()));
  }
  // The blank line and the heading take two slots. At n = 254 they fill the array and no message
  // follows; at 255 the section is left out.
  if (n < kMaxItems - 1) {
    items[n++] = _sym_nothing;
    items[n++] = gensym("Messages:");
    symbolarray_sort((t_atom_long)lines.size(), lines.data());
    for (size_t i = 0; i < lines.size() && n < kMaxItems; i++) items[n++] = lines[i];
  }
  *numitems = n;
}
