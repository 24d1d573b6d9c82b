/* Message buffers in binary form: the header versions and the test for a document's start. */
#ifndef KEL_BINBUF_H
#define KEL_BINBUF_H
#include "kel_types.h"
KEL_BEGIN_C

/* Header versions of binary documents (a little-endian 32-bit word). */
enum { BF_VERSION_ORDINARY = 2, BF_VERSION_PROTECTED = 3, BF_VERSION_ACCEPTED = 5 };

/* Whether the bytes start a binary patcher document: header 2 or 3, then the tag of the
   first symbol ('p'); needs all five bytes. */
short bf_isdocumentstart(const unsigned char *bytes, t_atom_long count);

KEL_END_C
#endif
