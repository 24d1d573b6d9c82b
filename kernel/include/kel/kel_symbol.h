/* Symbols: one record per distinct text, compared by pointer, never freed. */
#ifndef KEL_SYMBOL_H
#define KEL_SYMBOL_H
#include "kel_types.h"
KEL_BEGIN_C

#define SYMBOL_MAXNAME 1999

t_symbol *gensym(const char *s);
void *utils_setcontext(void *x, t_atom_long n);
short utils_usecontext(short on);
t_symbol *symbol_lookup(const char *s, short *chain);
t_symbol *symbol_add(const char *s, short chain);
t_atom_long symbol_count(void);
extern t_symbol *_sym_nothing; /* the empty symbol, default of optional symbol arguments */

KEL_END_C
#endif
