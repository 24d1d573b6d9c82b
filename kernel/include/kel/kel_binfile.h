/* Binary files of message buffers: probing a file's form. */
#ifndef KEL_BINFILE_H
#define KEL_BINFILE_H
#include "kel_types.h"
KEL_BEGIN_C

/* Reads the first 4 bytes of a file: *current is set when it is not of the older form (its
   fourth byte is not 1). 0, or non-zero after the error "%s: error %d opening file". */
short bf_probefile(const char *name, short path, short *current);

/* Reads a binary document and evaluates it with the arguments and no receiver (a table file
   becomes a table): the evaluator's result, or null after an error line. */
void *bf_loadfile(short path, const char *name, short mode, short argc, t_atom *argv);
/* The same for a binary stream held in the first length bytes of a handle's block. */
void *bf_singlefast(char **h, t_atom_long length, short argc, t_atom *argv);

KEL_END_C
#endif
