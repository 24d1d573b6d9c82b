// The collective reader's internals: the records, the directory reader, the registry's
// services to finding files and file operations, the loader's services and start-up and quit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_linklist.h"
#include "kel/kel_path.h"
#include "kel/kel_xpcoll.h"

// The folder id of a collective opened on a sysfile rather than a disk file.
constexpr short XPCOLL_ONSYSFILE = 0x7fff;

enum { XPCENTRY_OPEN = 1, XPCENTRY_HIDDEN = 2 };

struct xpcentry {
  t_object ob;
  t_xpcoll *coll;
  t_symbol *name;  // "fnam"
  uint32_t offset;
  t_fourcc type;
  uint32_t size;
  uint32_t resource;
  t_symbol *resname;
  uint32_t flags;
  uint32_t resid;
  uint32_t version;
  t_symbol *author;
  uint32_t created;
  uint32_t creatorversion;
  uint32_t compression;
  uint32_t checksum;
  t_symbol *decryptor;  // the empty symbol when none
};
typedef struct xpcentry t_xpcentry;

struct xpcoll {
  t_object ob;
  t_symbol *name;
  t_linklist *entries;  // of t_xpcentry, in directory order
  short id;
  short folder;  // XPCOLL_ONSYSFILE when opened on a sysfile
  t_sysfile *file;
  short loadargc;
  t_atom *loadargv;
  short loading;
  int32_t refcount;
  void *client;
  xpcoll_clientfn clientfn;
};

// One entry's fields as the directory gives them (before any object is made).
struct XpcEntryFields {
  std::string name, resname, author, decryptor;
  t_fourcc type = 0;
  uint32_t offset = 0, size = 0, resource = 0, flags = 0, resid = 0, version = 0;
  uint32_t created = 0, creatorversion = 0, compression = 0, checksum = 0;
};

// Reads the payload of a "dlst" chunk into entries; every chunk must lie whole inside its
// parent and every entry's data inside the collective's length. 0 or -1.
int xpcoll_parsedirectory(const unsigned char *p, size_t n, int64_t length, std::vector<XpcEntryFields> &entries);

// The hook through which a collective opens a document entry (the loader's fileload_start):
// returns the new patcher or null. Installed by the loader at start-up.
typedef void *(*xpcoll_documentfn)(const char *name, short path, t_fourcc type);
void xpcoll_setdocumentopener(xpcoll_documentfn fn);
// Whether top-level patchers of a standalone may not be closed ("frontcoll"'s flag).
void xpcoll_setcantclosetoplevel(short on);

extern "C" {
// The first open collective holding a visible entry of that name: 0 and its id and the
// entry's type when the type is wanted (any for a count of 0); -1 when that first entry has
// an unwanted type; 1 when no open collective holds the name.
short xpcoll_lookupname(const char *name, const t_fourcc *types, short numtypes, short *path, t_fourcc *type);
// The type of the entry of that name in collective path; -1 when none (or of an unwanted type).
short xpcoll_entrytype(short path, const char *name, const t_fourcc *types, short numtypes, t_fourcc *type);
// Opens the entry of that name in collective path as a sysfile; -1 when none.
short xpcoll_openentry(const char *name, short path, t_sysfile **f);

// Start-up: the registry, the id counter and the 'kl@c' sniffer.
void xpcoll_init(void);
// Quit: closes every collective and empties and removes the extraction folder.
void xpcoll_cleartempfolder(void);
// The collective with that id, or null.
t_xpcoll *xpcoll_find(short id);
// The standalone's collective: "<program>.klf" beside the program, opened (not loaded) when it
// exists. Null when there is none or it cannot be opened.
t_xpcoll *xpcoll_openstandalone(void);
// Extracts the external entry name (type 'iLaF') of collective path into a new file of the
// extraction folder, for the loader to load from there: 0 with its name and folder id, or -1.
short xpcoll_extractexternal(const char *name, short path, char *outname, short *outpath);
// The extraction folder's id (made on first use); 0 when it cannot be made.
short xpcoll_extractionfolder(void);
// Whether the folder is the extraction folder (never making it).
short xpcoll_isextractionfolder(short path);
// Writes bytes into a new file name in the extraction folder, replacing one of that name.
// Names with a separator, "", "." or ".." are refused (-1).
short xpcoll_extractfile(const char *name, const char *bytes, t_atom_long size);
// Writes bytes into a new file of the extraction folder named prefix and four hexadecimal
// digits and ".tmp": 0 with its name and the folder's id, or -1.
short xpcoll_extracttemp(const char *prefix, const char *bytes, t_atom_long size, char *outname, short *outpath);
// Empties and removes the extraction folder (a later extraction makes a new one).
void xpcoll_removeextractionfolder(void);
// Closes every open collective.
void xpcoll_closeall(void);
// The "setencrypt" message of the kel receiver.
void xpcoll_setencrypt(t_fourcc type, t_symbol *classname);
// Forgets every collective and encryptor and the id counter (tests).
void xpcoll_reset(void);
}
