// The file layer's private interfaces: start-up, the kel receiver's messages, the test resets
// and what its own files share. Externals see only kel/kel_path.h, kel_fileformat.h and
// kel_sysfile.h. C linkage, as the definitions sit in extern "C" blocks.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "kel/kel_sysfile.h"

extern "C" {

// Path start-up. The shell records the program's own file spec and the standalone flag first;
// without a record the program is found through /proc/self/exe.
void path_setstartup(const FSSpec *program, short standalone);
// Standalone mode: 1 when a collective named after the program (its full name and ".klf")
// lies beside it.
short path_standalonecheck(void);
void path_init(void);
void path_addsupportfolder(void);
void path_addappfolder(short recursive);
void path_postlist(t_pathlink **list);
// The lists' heads.
t_pathlink **path_list(t_atom_long type);
t_pathlink **path_defaultlist(void);
// The preference reader's form: the default list becomes this one folder, no test made (0
// leaves no default folder).
void path_setdefault_single(short path);
// Messages of the kel receiver.
void path_setsearchpath(t_atom_long n, t_symbol *path);
void path_sethelppath(t_symbol *path);
void path_setactionpath(t_symbol *path);
void path_sendapppath(t_symbol *receiver);
// Forgets every id, list and string (tests start from a clean state).
void path_reset(void);
// The kel receiver's "pathtest".
void path_pathtest(t_symbol *name);

// The document writer's replace step, the temporary copies' clean-up at quit,
// the creator of created files and the "notypeinfo" flag.
short path_renamebycopy(const char *srcname, const char *dstname, short path, t_fourcc type);
void path_deletetempfiles(void);
// Writes the bytes to a new file beside the target (created with the type) and renames it over
// the target, so the old file stays whole until the new one is complete on disk; keepinfo: a
// file that existed keeps its type and creator. 0 for success, else the error code, with
// created 0 when not even the new file could be made.
short path_writereplacing(const char *name, short path, t_fourcc type, const void *data, t_atom_long size,
                          short keepinfo, short *created);
void path_setnotypeinfo(t_atom_long on);
void path_setreferencefile(const char *name, short path);

// The collective-only flag (a standalone option).
void locatefile_setcollectiveonly(short on);
short locatefile_getcollectiveonly(void);

// File types: start-up, the table's own lookups, the kel receiver's messages and the test reset.
void fileformat_init(void);
void fileformat_add(t_symbol *suffix, t_symbol *type, t_atom_long keepsuffix, t_symbol *description);
short fileformat_typefromsuffix(const char *name, t_fourcc *type);
short fileformat_filetype(short path, t_fourcc *type, const char *name, const t_fourcc *typelist,
                          short numtypes, short sniff);
short fileformat_suffixmatchestype(const char *name, t_fourcc type);
short fileformat_typeforfile(t_fourcc *type, short path, const char *name);
short fileformat_patcherkind(short path, short *binary, const char *name);
void file_settype(const char *name, short path, t_fourcc type);
// The suffixes registered for a type, in table order, without the keep-suffix ones when
// asked; returns how many were written (at most max).
short fileformat_suffixesfortype(t_fourcc type, short skipkeep, t_symbol **out, short max);
// The description of the table record of that type and suffix; null when it has none.
t_symbol *fileformat_description(t_fourcc type, t_symbol *suffix);
// Whether the name ends in a suffix registered for one of the types.
short fileformat_hasregisteredsuffix(const char *name, const t_fourcc *typelist, short numtypes);
// The type a symbol names: its first four characters, blank-padded.
t_fourcc fileformat_typefromsymbol(t_symbol *s);
// The kel receiver's "fileformat" and "definesniffer".
void fileformat_message(t_symbol *suffix, t_symbol *type, t_atom_long keepsuffix, t_symbol *description);
void fileformat_definesniffer(t_symbol *type, short argc, t_atom *argv);
// Forgets the table and the sniffers (tests).
void fileformat_reset(void);

// File dialogs. The answer of a dialog, given by whatever shows or scripts it: kind 0 open,
// 1 save, 2 folder; the title (null: the system's own); the filter list (pairs of description
// and pattern, each NUL-terminated, ending with an empty string); the first filter selected
// (from 1); the default extension of a save (may be empty). Writes the chosen file's or
// folder's full name into chosen (size bytes) and returns 0; 1 for a cancel; -1 for an error.
typedef short (*filedialog_answerfn)(short kind, const char *title, const char *filters, short firstfilter,
                                     const char *defext, char *chosen, size_t size);
// Without an answer (no display and nothing scripted) every dialog is cancelled.
void filedialog_setanswer(filedialog_answerfn fn);
// The filter list of a dialog for the wanted types (with the "All Documents" entry for open
// dialogs) and the first filter selected.
std::string filedialog_filters(const t_fourcc *types, short count, bool open, short *first);
// Forgets the prompts and the answer (tests).
void filedialog_reset(void);

// The key of the runtime's registry values (platsys/registry.h), built once.
const char *sysregistry_prefskey(void);

// The asynchronous file worker: stops it and lets it start again (tests).
void asyncfile_reset(void);

// Sysfiles: a disk sysfile over an open File Manager refnum, and a window on one.
t_sysfile *sysfile_fromrefnum(int16_t refnum);
t_max_err sysfile_setwindow(t_sysfile *f, t_atom_long start, t_atom_long length);

}  // extern "C"

// The path layer's state behind path ids and lists, shared by the files that hold ids, lists,
// the program's folders and the preference strings.


struct PathSlot {
  int32_t dirID;
  int16_t vRefNum;
};

struct PathState {
  // Slot n holds the folder of id -n; slot 0 is never used. Slots are only ever appended.
  std::vector<PathSlot> table;
  // Folder -> slot, so that finding a folder's id does not scan the table.
  std::unordered_map<uint64_t, int> index;
  t_pathlink *lists[4] = {nullptr, nullptr, nullptr, nullptr};
  t_pathlink *defaults = nullptr;
  std::vector<t_symbol *> searchstrings;
  t_symbol *actionstring = nullptr;
  t_symbol *helpstring = nullptr;
  short appid = 0;
  short supportid = 0;
  FSSpec program{};
  bool haveprogram = false;
  short standalone = 0;
  int16_t prefresfile = -1;
};

PathState &path_state();

extern const char *const kPathRootRefusal;

// The id of a folder by its directory id, registering it when new; 0 when the table is full.
short path_registerfolder(int32_t dirID, int16_t vRefNum);
// The folder a file spec names by its own directory id: the folder itself when the name is
// that of a folder or of a link to one (this layer's shortcut); false when it names no folder.
bool path_specfolder(const FSSpec *spec, int32_t *dirID);
bool path_isvolumeroot(short id);
// path_frompathname of a folder the system names (a native UTF-8 name without the trailing
// separator, as the system's folder calls give it); nonzero when it is too long or not found.
short path_fromnativefolder(const char *native, short *path, char *filename);

// List nodes: appended unless the list holds the id already (true when appended).
t_pathlink *path_newnode(short id, short root, short parent);
void path_freelist(t_pathlink **list);
bool path_appendnode(t_pathlink **list, short id, short root, short parent);
// Depth-first enumeration of a folder into a list; the status that ended the top folder.
OSErr path_enumerate(t_pathlink **list, short top, short root);

// The file object's class "obfile", made and registered in "nobox" by the file layer's start-up.
void obfile_classinit(void);

struct binbuf;
struct toolfile;

// The binary halves of binbuf_read and binbuf_write: 0, or 1 (and -1 for a bad header on
// reading) after an error line.
short binbuf_readbinary(struct binbuf *x, const char *name, short path);
short binbuf_writebinary(struct binbuf *x, const char *name, short path);
// Set by the document writer while it saves a protected document: the header becomes 3.
extern short bf_protectedsave;
// Set by a binary reader whose header is 3 (the loader's protected-document flag).
extern short bf_protecteddocument;
// Flushes and closes a writing toolfile and frees it; the first error of any write or of the
// closing, or 0.
short toolfile_finish(struct toolfile *x);
// The file layer's error code of the last toolfile that could not be opened or created.
short toolfile_lasterror(void);
