/* Atoms: conversions between the number types of atoms and methods. */
#ifndef KEL_ATOM_H
#define KEL_ATOM_H
#include "kel_types.h"
KEL_BEGIN_C

/* A float becomes a long by truncation toward zero; beyond the 32-bit range the low 32 bits
   of its truncation to 64 bits are kept. */
t_atom_long atom_float2long(double f);

KEL_END_C
#endif
