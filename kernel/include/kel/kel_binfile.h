/* Binary files of message buffers: probing a file's form. */
#ifndef KEL_BINFILE_H
#define KEL_BINFILE_H
#include "kel_types.h"
KEL_BEGIN_C

/* Reads the first 4 bytes of a file: *current is set when it is not of the older form (its
   fourth byte is not 1). 0, or non-zero after the error "%s: error %d opening file". */
short bf_probefile(const char *name, short path, short *current);

KEL_END_C
#endif
