// Kernel-internal message-buffer operations: escaping in the text form.
#pragma once

#include <cstdarg>
#include <string>

#include "kel/kel_types.h"

// The escaped text of a symbol's name into out; false (out untouched) when nothing needs it.
bool binbuf_escape(const char *text, std::string &out);
// Replaces the symbol by the one of its text without escaping backslashes, when it has any.
void binbuf_unescape(t_symbol **s);
// Wraps the text in double quotes when it holds white space.
void binbuf_quote(std::string &text);

struct binbuf;

// The one routine that writes atoms into a buffer's handle: grow widens the type area by a
// quarter when it fills; check resizes the handle only when it must grow. 0, or -1 with the
// warning and the calling thread's growth-failure flag set.
short binbuf_addatoms(struct binbuf *x, t_atom_long n, const t_atom *av, short grow, short check);
void binbuf_clear(struct binbuf *x);
// The growth-failure flag: per thread, cleared by a reader before it starts.
bool binbuf_growfailed();
void binbuf_growfailed_clear();
// Appends n longs as long atoms.
void binbuf_addlongs(t_atom_long n, struct binbuf *x, const t_atom_long *longs);
// The next atom when it is a long: 0 with the value, else 1 (the cursor advances either way).
short binbuf_getlong(struct binbuf *x, t_atom_long *typeoffset, t_atom_long *valoffset, t_atom_long *l);
// A new buffer holding the atoms from the cursor on; n is the count of atoms before it.
struct binbuf *binbuf_copytail(struct binbuf *x, t_atom_long typeoffset, t_atom_long valoffset, t_atom_long n);
// The text and document helpers of the loader.
short binbuf_parsetext(struct binbuf *x, char **text, t_atom_long size, short clear);
short atoms_fromtext(const char *text, t_atom *av, short capacity, short *count);
short binbuf_isloadable(struct binbuf *x);
short binbuf_gettable(struct binbuf *x, char ***h, t_atom_long *count, t_symbol *s);
// The byte size of an atom's value in the value area.
int binbuf_valuesize(int type);
void binbuf_init();
// The atoms of a value format ("losf"), at most max; binbuf_vinsert's core takes the values as
// a list (the preference writer's).
short atoms_vformat(const char *fmt, va_list ap, t_atom *atoms, short max);
short binbuf_vainsert(struct binbuf *x, const char *fmt, va_list ap);
// The routine behind binbuf_write (in the file layer).
short binbuf_writefile(const char *name, short path, struct binbuf *x, short binary);
