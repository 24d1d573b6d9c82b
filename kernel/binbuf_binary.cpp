// Binary form of message buffers: recognising the start of a binary document.
#include "kel/kel_binbuf.h"

extern "C" short bf_isdocumentstart(const unsigned char *bytes, t_atom_long count) {
  if (!bytes || count < 5) return 0;
  if (bytes[0] != BF_VERSION_ORDINARY && bytes[0] != BF_VERSION_PROTECTED) return 0;
  // The first record of every document is the symbol "kel" with id 0: lead byte 0x70.
  return bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0 && bytes[4] == 'p';
}
