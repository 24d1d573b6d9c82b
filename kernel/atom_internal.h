// Kernel-internal atom operations: values without parsing, error texts, dollar parsing and the
// atombuf operations the boxes use.
#pragma once

#include <cstddef>

#include "kel/kel_atom.h"

// A long's value, a float truncated toward zero (beyond the 32-bit range the low 32 bits of the
// truncation to 64 bits; not-a-number and the infinities give 0); 0 for anything else. Nothing
// is parsed. Inline: the message paths of the built-in objects read their atoms through it.
inline t_atom_long atom_tolong(const t_atom *a) {
  return a->a_type == A_LONG ? a->a_w.w_long : a->a_type == A_FLOAT ? atom_float2long(a->a_w.w_float) : 0;
}
// A long's or a float's value; 0 for anything else.
inline double atom_todouble(const t_atom *a) {
  return a->a_type == A_LONG ? (double)a->a_w.w_long : a->a_type == A_FLOAT ? a->a_w.w_float : 0.0;
}
// The text of an atom for error lines: symbols as 'name, floats as ?; a buffer of the thread.
const char *atom_errortext(const t_atom *a);
// Appends the atom's text and a blank (none after a dollar symbol) to s, holding size bytes.
void atom_appendtext(char *s, size_t size, const t_atom *a);
// Writes the atom's text into buf (size bytes); types without text leave it unchanged.
void atom_sprint(const t_atom *a, char *buf, size_t size);
// The float text of the text form: "%f" without trailing zeros, with the 9/0 rounding rule.
void float_totext(double value, char *out, size_t size);
// The display text of an argument: a long in decimal, a float in its text form, a symbol's name.
void atom_argtext(const t_atom *a, char *out, size_t size);
// A symbol "$..." becomes a $n atom or a dollar symbol when it spells one; else it is unescaped.
void atom_parsedollar(t_atom *a);
// A symbol that spells a separator, a dollar or an escape becomes what it spells.
void atom_convertsymbol(t_atom *a);

// The atombuf operations of the message, comment and object boxes.
void atombuf_set(t_atombuf **x, t_atom_long n, const t_atom *av);
void atombuf_prepend(t_atombuf **x, t_atom_long n, const t_atom *av);
void atombuf_append(t_atombuf **x, t_atom_long n, const t_atom *av);
void atombuf_convertsymbols(t_atombuf *x, t_atom_long first, t_atom_long n);
short atombuf_classify(const t_atombuf *x);
short atombuf_equal(const t_atombuf *x, t_atom_long n, const t_atom *av);
// One atom in saving form: separators and dollars as the symbols that spell them, symbols
// escaped; false for an atom that has no saving form.
bool atom_savingform(t_atom *d, const t_atom *a);
// Writes the atombuf's atoms in saving form: only longs, floats and symbols.
void atombuf_saveatoms(t_atom *dst, const t_atombuf *x);
// The box line: #P [hidden] [user] word a b c d atoms..., into the message buffer.
struct binbuf;
short atombuf_savebox(const t_atombuf *x, struct binbuf *b, t_symbol *word, short a, short bb, short c,
                      t_atom_long d, short hidden, short user);
// Evaluates the atombuf's messages with the atoms as $ arguments (at most 19).
void *atombuf_eval(const t_atombuf *x, t_atom_long n, const t_atom *av, void *receiver);

// Registers the atomarray class (object-system start-up).
void atomarray_init();
