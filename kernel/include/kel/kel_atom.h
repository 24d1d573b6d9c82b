/* Atoms: accessors, display texts, atom buffers (box texts) and the atomarray class. */
#ifndef KEL_ATOM_H
#define KEL_ATOM_H
#include "kel_types.h"
KEL_BEGIN_C

/* A float becomes a long by truncation toward zero; beyond the 32-bit range the low 32 bits
   of its truncation to 64 bits are kept. */
t_atom_long atom_float2long(double f);

/* Setters: 0, or -2 for a null atom. */
t_max_err atom_setlong(t_atom *a, t_atom_long b);
t_max_err atom_setfloat(t_atom *a, double b);
t_max_err atom_setsym(t_atom *a, t_symbol *b);
t_max_err atom_setobj(t_atom *a, void *b);

/* Getters. A symbol is read as a number (a name that gives none: 0 and a warning). */
t_atom_long atom_getlong(const t_atom *a);
t_atom_float atom_getfloat(const t_atom *a);
t_symbol *atom_getsym(const t_atom *a);   /* the empty symbol for anything but a symbol */
void *atom_getobj(const t_atom *a);
t_atom_long atom_getcharfix(const t_atom *a); /* 0..255; a float counts 1.0 as 255 */

/* argv[index] through the getters: 0, or -1 (nothing stored) for a bad index or pointer. */
t_max_err atom_arg_getlong(t_atom_long *c, t_atom_long idx, t_atom_long ac, const t_atom *av);
t_max_err atom_arg_getfloat(float *c, t_atom_long idx, t_atom_long ac, const t_atom *av);
t_max_err atom_arg_getdouble(double *c, t_atom_long idx, t_atom_long ac, const t_atom *av);
t_max_err atom_arg_getsym(t_symbol **c, t_atom_long idx, t_atom_long ac, const t_atom *av);

/* The text of one atom for diagnostics, in a buffer of the calling thread, valid until its
   next call on that thread. */
char *atom_string(const t_atom *a);
/* The texts of n atoms joined by blanks (separators give none). The caller's string must hold
   the whole text; atoms_totext_n writes at most size bytes, the NUL included. */
void atoms_totext(char *s, short n, const t_atom *a);
void atoms_totext_n(char *s, size_t size, short n, const t_atom *a);
/* Rewrites a $n atom as the symbol #n and a dollar symbol $x as the symbol #x. */
void atom_dollartohash(t_atom *a);

/* A counted block of atoms: the text of a box. */
typedef struct atombuf {
  t_atom_long a_argc;
  t_atom a_argv[1];
} t_atombuf;

t_atombuf *atombuf_new(t_atom_long n, const t_atom *av);
t_max_err atombuf_free(t_atombuf *x);
/* Replaces *x by the atoms of the text (a handle of size bytes, not NUL-terminated). */
void atombuf_text(t_atombuf **x, char **text, t_atom_long size);
/* The text of the atombuf into the handle, sized to it exactly; 0, or 1 when it cannot grow. */
short atombuf_totext(t_atombuf *x, char **text, t_atom_long *size);

/* The atomarray class: an object owning a copy of an atom list. */
typedef struct atomarray {
  t_object ob;
  t_atom_long ac;
  t_atom *av;
} t_atomarray;

t_atomarray *atomarray_new(t_atom_long ac, const t_atom *av);
t_max_err atomarray_setatoms(t_atomarray *x, t_atom_long ac, const t_atom *av);
t_max_err atomarray_getatoms(t_atomarray *x, t_atom_long *ac, t_atom **av);
/* With *ac and *av set: copies at most *ac atoms into *av. Otherwise a new block that the
   caller frees with freebytes(av, sizeof(t_atom) * ac). */
t_max_err atomarray_copyatoms(t_atomarray *x, t_atom_long *ac, t_atom **av);
t_max_err atomarray_getindex(t_atomarray *x, t_atom_long index, t_atom *av);
t_atomarray *atomarray_duplicate(t_atomarray *x);

KEL_END_C
#endif
