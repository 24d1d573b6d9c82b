/* File types: the suffix table and the content sniffers. */
#ifndef KEL_FILEFORMAT_H
#define KEL_FILEFORMAT_H
#include "kel_path.h"
KEL_BEGIN_C

#define FILETYPE_TEXT TB_FOURCC('T', 'E', 'X', 'T')
#define FILETYPE_KELB TB_FOURCC('k', 'e', 'l', 'b')
#define FILETYPE_EXTERNAL TB_FOURCC('i', 'L', 'a', 'F')
#define FILETYPE_APPL TB_FOURCC('A', 'P', 'P', 'L')
#define FILETYPE_COLLECTIVE TB_FOURCC('k', 'l', '@', 'c')
#define FILETYPE_FOLDER TB_FOURCC('f', 'o', 'l', 'd')

/* A sniffer's test: (sysfile, the file's first bytes, 0, bytes available, file length,
   pattern) -> non-zero when the file is of the sniffer's type. */
typedef t_atom_long (*fileformat_sniffer)(t_sysfile *f, const unsigned char *bytes, t_atom_long offset,
                                          t_atom_long available, t_atom_long filelength,
                                          const short *pattern);

/* suffix holds KEL_MAX_FILENAME bytes. */
void fileformat_suffix(const char *name, char *suffix);
void fileformat_stripsuffix(char *name, const t_fourcc *typelist, short numtypes);
void fileformat_installsniffer(t_fourcc type, fileformat_sniffer test, t_atom_long count, const short *pattern);
short fileformat_sniff(const char *name, short path, t_fourcc *type, const t_fourcc *typelist, short numtypes);
void typelist_make(t_fourcc *types, t_atom_long flags, short *count);

KEL_END_C
#endif
