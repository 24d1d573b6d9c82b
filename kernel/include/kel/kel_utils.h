/* Small shared routines: the pseudo-random generator, the index-range quicksort, and text
   routines for length-prefixed strings, note names, binary digits and four-character codes. */
#ifndef KEL_UTILS_H
#define KEL_UTILS_H
#include "kel_types.h"
KEL_BEGIN_C

/* The generator: a seed, a shuffle table of 32 values and the last output (0 when the table
   must be filled first). Outputs lie in 1 .. 2147483646. */
#define RERAND_TABLESIZE 32
t_atom_long rerand(void);
t_atom_long rerand_nextstate(int32_t *seed, int32_t *table, int32_t *last);
/* Seeds the runtime's own generator; every positive seed starts the sequence of seed 1. */
void rerand_seed(t_atom_long seed);

/* Quicksort of the index range [from, to) through the two callbacks, which the caller sets
   before the call (not reentrant). */
typedef int16_t (*sort_comparefn)(t_atom_long i, t_atom_long j);
typedef void (*sort_swapfn)(t_atom_long i, t_atom_long j);
extern sort_comparefn sort_compare;
extern sort_swapfn sort_swap;
void sort_byindex(t_atom_long from, t_atom_long to);

/* The callbacks over an array of 256-byte length-prefixed strings and a parallel array of
   pointers (which may be null); the comparison is reversed, so the sort is descending. */
extern unsigned char (*pstrsort_strings)[256];
extern void **pstrsort_pointers;
int16_t pstrsort_compare(t_atom_long i, t_atom_long j);
void pstrsort_swap(t_atom_long i, t_atom_long j);

/* Length-prefixed strings. */
t_atom_long pstr_compare(const unsigned char *a, const unsigned char *b);
void pstr_copy(unsigned char *dst, const unsigned char *src);
void str_ctop(const char *src, char *dst);

/* C strings. */
t_atom_long str_compare_nocase(const char *a, const char *b);
void str_tolower(char *text);
void str_keepplain(char *text);
void str_stripbrackets(char *text);
t_atom_long str_toint(const char *text);
/* buffer holds at least 33 bytes. */
void int_tobinary(char *buffer, t_atom_long value);

/* MIDI note names: buffer holds at least 8 bytes. */
void midinote_topstr(t_atom_long note, unsigned char *buffer);
t_atom_long midinote_tocstr(t_atom_long flag, char *buffer, t_atom_long note);

/* The four characters of a code, most significant first, in a buffer shared by all callers. */
const char *fourcc_totext(uint32_t code);
void mem_fill(void *buffer, t_atom_long n, unsigned char byte);

KEL_END_C
#endif
