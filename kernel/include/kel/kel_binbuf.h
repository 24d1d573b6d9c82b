/* Message buffers: messages in compiled form, their text form and the binary form's header. */
#ifndef KEL_BINBUF_H
#define KEL_BINBUF_H
#include "kel_types.h"
KEL_BEGIN_C

/* Header versions of binary documents (a little-endian 32-bit word). */
enum { BF_VERSION_ORDINARY = 2, BF_VERSION_PROTECTED = 3, BF_VERSION_ACCEPTED = 5 };

/* Whether the bytes start a binary patcher document: header 2 or 3, then the tag of the
   first symbol ('p'); needs all five bytes. */
short bf_isdocumentstart(const unsigned char *bytes, t_atom_long count);

/* A message buffer. Its handle holds the type bytes (one per atom, then a 0), and from
   b_valoffset the values: 4 bytes for a long or a $n, 8 for a float (a double) and for a
   symbol or object pointer, none for a separator. A cursor is a (type index, value offset
   within the value area) pair, both starting at 0. */
typedef struct binbuf {
  t_tinyobject b_ob;
  char **b_handle;
  t_atom_long b_valoffset;
  t_atom_long b_count;
  t_atom_long b_end;
} t_binbuf;

t_binbuf *binbuf_new(void);
/* Appends one message and a semicolon: '#1'..'#9' symbols become $ atoms, at most 256 atoms. */
short binbuf_insert(t_binbuf *x, t_symbol *s, short argc, t_atom *argv);
/* The atoms with ";" "," "$n" read as separators and dollars: replacing or appending. */
short binbuf_set(t_binbuf *x, t_symbol *s, short argc, t_atom *argv);
short binbuf_append(t_binbuf *x, t_symbol *s, short argc, t_atom *argv);
/* The atom at the cursor; 0 and the cursor advanced, or 1 at the end (type 0). */
short binbuf_getatom(t_binbuf *x, t_atom_long *typeoffset, t_atom_long *valoffset, t_atom *a);
void binbuf_delete(t_binbuf *x, t_atom_long fromtype, t_atom_long totype, t_atom_long fromval,
                   t_atom_long toval);
void *binbuf_eval(t_binbuf *x, short argc, t_atom *argv, void *receiver);
/* One message from C values: 'l' a t_atom_long, 'o' an object, 's' a symbol, 'f' a double;
   other letters are skipped. At most 32 values. */
short binbuf_vinsert(t_binbuf *x, const char *fmt, ...);
short binbuf_savebox(t_binbuf *src, t_binbuf *dst, t_symbol *word, short a, short b, short c, t_atom_long d,
                     short hidden, short user);

/* The text form. Text arrives in a handle of size bytes, not NUL-terminated. */
short readatom(char *token, char **text, t_atom_long *cursor, t_atom_long size, t_atom *a);
short binbuf_text(t_binbuf *x, char **text, t_atom_long size);
short binbuf_addtext(t_binbuf *x, char **text, t_atom_long size);
short binbuf_totext(t_binbuf *x, char **text, t_atom_long *size);
/* Text files: the text form when binary is 0. */
short binbuf_read(t_binbuf *x, const char *name, short path, short binary);
short binbuf_write(t_binbuf *x, const char *name, short path, short binary);
short readtohandle(const char *name, short path, char ***h, t_atom_long *size);

KEL_END_C
#endif
