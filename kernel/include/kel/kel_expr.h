/* Expressions for externals: a text of atoms compiled once, then evaluated with values. */
#ifndef KEL_EXPR_H
#define KEL_EXPR_H
#include "kel_types.h"
KEL_BEGIN_C

/* Compiles the atoms joined into one text. Writes into the type field of types[0..8] (values
   untouched) how the text names each variable: 0 unused, 1 int ($i), 2 float ($f), 3 symbol
   ($s), 4 signal ($~). Null after a console message when the text does not compile or names a
   signal. The record is freed with freeobject. */
void *expr_new(int16_t argc, t_atom *argv, t_atom *types);
/* Evaluates with the first argc atoms as the variables' values (an atom of another type than
   its variable is ignored; variables past argc are int 0). 1 with the result atom set, or 0. */
int16_t expr_eval(void *x, int16_t argc, t_atom *argv, t_atom *result);

KEL_END_C
#endif
