/* Path ids, path lists, path names, file operations on path ids and finding files. */
#ifndef KEL_PATH_H
#define KEL_PATH_H
#include "kel_types.h"
#include "kel_sysfile.h"
#include "toolbox/files.h"
KEL_BEGIN_C

/* A file type or creator: four characters read from the most significant byte down. */
typedef uint32_t t_fourcc;

/* Buffer sizes: file names hold up to 255 characters, path names up to 4095. Every call
   below that writes a name writes at most this many bytes, the NUL included. */
#define KEL_MAX_FILENAME 256
#define KEL_MAX_PATH 4096

/* ---- Path ids and path lists ---- */

/* One folder of a path list. The field order and widths are fixed (externals read lists
   through the list symbols "__pathlist_search__" and its siblings). */
typedef struct pathlink {
  int16_t id;          /* the folder */
  int16_t root;        /* the id passed to the path_build that brought it in */
  uint16_t marked;
  struct pathlink *next;
  int16_t parent;      /* the folder whose enumeration found it; 0 for a top folder */
} t_pathlink;

enum { PATH_LIST_STARTUP = 0, PATH_LIST_SEARCH = 1, PATH_LIST_ACTION = 2, PATH_LIST_HELP = 3 };

short genpath(const FSSpec *spec);
short path_tospec(short path, const char *name, FSSpec *spec);
short path_getapppath(void);
short path_getsupportpath(void);
short path_build(t_pathlink **list, short path, short recursive);
void path_addnamed(t_atom_long type, const char *name, short recursive, short mark);
void path_removefromlist(t_pathlink **list, short root);
void path_setdefault(short path, short recursive);
short path_getdefault(void);
short path_getprefstring(t_atom_long type, t_atom_long index, t_symbol **s);
void path_setprefstring(t_atom_long type, t_atom_long index, t_symbol *s, t_atom_long unused);
short nameinpath(const char *name, short *path);
short path_nameinpath(const char *name, short path, short *found);
short path_sysnameinpath(const char *name, short *path);

/* ---- Path names ---- */

enum { PATH_STYLE_NATIVE = 1, PATH_STYLE_COLON = 2, PATH_STYLE_SLASH = 3, PATH_STYLE_BACKSLASH = 4 };
enum {
  PATH_TYPE_KEEP = 0,
  PATH_TYPE_ABSOLUTE = 1,
  PATH_TYPE_RELATIVE = 2,
  PATH_TYPE_BOOT = 3,
  PATH_TYPE_SUPPORT = 4
};

/* dst holds KEL_MAX_PATH bytes; path_nameconform_n takes its size. */
short path_nameconform(const char *src, char *dst, t_atom_long style, t_atom_long type);
short path_nameconform_n(const char *src, char *dst, size_t size, t_atom_long style, t_atom_long type);
short path_topotentialname(short path, const char *file, char *name, short check);
short path_topathname(short path, const char *file, char *name);
short path_frompathname(const char *name, short *path, char *filename);
short path_translate(FSSpec *spec, char *filename, short *path, short resolve);
short path_nameisrelative(const char *name, short *kind);
char path_getseparator(const char *name);
short path_namehasseparator(const char *name, short *pathlike);
short path_nametospec(const char *name, FSSpec *spec, short *isfile);
short path_volumename(const char *name, FSSpec *spec);
short file_getfsspec_from_elaboratedname(const char *name, FSSpec *spec);
void file_getelaboratedname_from_fsspec(const FSSpec *spec, char *name);

/* ---- File operations on path ids ---- */

typedef struct fileinfo {
  t_fourcc type;
  t_fourcc creator;
  uint32_t unused;
  uint32_t flags;
} t_fileinfo;

enum { PATH_FILEINFO_ALIAS = 1, PATH_FILEINFO_FOLDER = 2 };
enum { PATH_READ_PERM = 1, PATH_WRITE_PERM = 2, PATH_RW_PERM = 3 };

short path_fileinfo(const char *name, short path, t_fileinfo *info);
short path_extendedfileinfo(char *name, short path, t_fileinfo *info, const t_fourcc *typelist,
                            short numtypes, short sniff);
short path_setfileinfo(const char *name, short path, const t_fileinfo *info);
short path_openfile(const char *name, short path, short *ref, short perm);
short path_openresfile(const char *name, short path, short *ref, short perm);
short path_createfile(const char *name, short path, t_fourcc type, short *ref);
short path_createresfile(const char *name, short path, t_fourcc type, short *ref);
short path_createfolder(short path, const char *name, short *newpath);
short path_copyfile(short srcpath, const char *srcname, short dstpath, const char *dstname);
short path_copytotempfile(short path, const char *name, short *outpath, char *outname);
short path_opensysfile(const char *name, short path, t_sysfile **f, short perm);
short path_createsysfile(const char *name, short path, t_fourcc type, t_sysfile **f);
short path_createressysfile(const char *name, short path, t_fourcc type, t_sysfile **f);
short path_openressysfile(const char *name, short path, t_sysfile **f, short perm);
short path_infoforopensysfile(t_sysfile *f, short *path, char *name);
short path_deletefile(const char *name, short path);
short path_getmoddate(short path, uint32_t *date);
short path_getfilemoddate(const char *name, short path, uint32_t *date);
void *path_openfolder(short path);
short path_foldernextfile(void *folder, t_fourcc *type, char *name);
short path_foldergetspec(void *folder, FSSpec *spec, short resolve);
void path_closefolder(void *folder);

/* ---- Finding files ---- */

/* name buffers of locatefile_extended and locatefilelist hold KEL_MAX_FILENAME bytes. */
short locatefile(const char *name, short *outpath, short *binflag);
short locatefiletype(const char *name, short *outpath, t_fourcc type, t_fourcc creator);
short locatefile_extended(char *name, short *outpath, t_fourcc *outtype, const t_fourcc *typelist,
                          short numtypes);
short locatefilelist(char *name, short *outpath, t_fourcc *outtype, const t_fourcc *typelist,
                     short numtypes);
short path_resolvefile(char *name, short path, short *outpath);

KEL_END_C
#endif
