// Collectives: opening one as a folder of entries, the registry of open collectives and its
// look-ups by name, opening entries as sysfiles, loading, references and the encryptors.
#include "files/xpcoll.h"

#include <cstdlib>
#include <cstring>

#include "files/files_internal.h"
#include "kel/kel_sysmem.h"
#include "platform/toolbox/bigendian.h"
#include "toolbox/memory.h"

namespace {

constexpr short kFirstId = 10;
constexpr int kHeaderSize = 16;

// One registered encryptor, at most one for a type. The object belongs to the list and is freed
// when its type is removed or everything is reset.
struct Encryptor {
  t_fourcc type;
  t_symbol *classname;
  t_object *object;
  void *decryptor;  // filled by the encryptor's "decryptor" method
};

struct CollState {
  t_class *collclass = nullptr;
  t_class *entryclass = nullptr;
  std::vector<t_xpcoll *> registry;  // in opening order
  // An int, so that it can step past 0x7fff and be seen as used up instead of wrapping to a
  // negative id.
  int nextid = kFirstId;
  std::vector<Encryptor> encryptors;
  xpcoll_documentfn opener = nullptr;
  short cantclose = 0;
};

CollState &state() {
  static CollState s;
  return s;
}

// The free routine and "fclose" have the types they are called through.
void *coll_free(void *x);

// Called by sysfile_close on the object attached to an entry's sysfile; it gives back the
// reference that open_record took.
void *coll_fclose(void *x, ...) {
  xpcoll_dereference((t_xpcoll *)x);
  return nullptr;
}

void classes() {
  CollState &s = state();
  if (s.collclass) return;
  s.collclass = class_new("xpcoll", nullptr, (method)coll_free, sizeof(t_xpcoll), nullptr, 0);
  class_addmethod(s.collclass, (method)coll_fclose, "fclose", A_CANT, 0);
  s.entryclass = class_new("xpcentry", nullptr, nullptr, sizeof(t_xpcentry), nullptr, 0);
}

// Unlists the collective before taking it apart, so no look-up can find it half freed.
// xpcoll_closeall also depends on this removal to end its loop.
void *coll_free(void *ob) {
  auto *x = (t_xpcoll *)ob;
  auto &r = state().registry;
  for (auto it = r.begin(); it != r.end(); ++it)
    if (*it == x) {
      r.erase(it);
      break;
    }
  if (x->entries) object_free(x->entries);  // and the entries it holds
  x->entries = nullptr;
  // After a successful open the sysfile belongs to the collective, even one passed in through
  // xpcoll_opensysfile.
  if (x->file) sysfile_close(x->file);
  x->file = nullptr;
  return nullptr;
}

// A copy of the list's pointers only: the entries stay owned by the list and are valid no longer
// than the collective.
std::vector<t_xpcentry *> entries_of(t_xpcoll *x) {
  std::vector<t_xpcentry *> out((size_t)linklist_getsize(x->entries));
  if (!out.empty()) linklist_makearray(x->entries, (void **)out.data(), (t_atom_long)out.size());
  return out;
}

// The first entry of that name not hidden from look-ups by name.
t_xpcentry *visible_entry(t_xpcoll *x, const char *name) {
  // Null is accepted so that callers can pass the result of xpcoll_find without testing it.
  if (!x || !name) return nullptr;
  auto named = [](void *entry, void *wanted) -> t_atom_long {
    auto *e = (t_xpcentry *)entry;
    return !(e->flags & XPCENTRY_HIDDEN) && !std::strcmp(e->name->s_name, (const char *)wanted);
  };
  void *found = nullptr;
  linklist_findfirst(x->entries, &found, named, (void *)name);
  return (t_xpcentry *)found;
}

// An object of the class, made in "box" or else in "nobox"; null when neither has it.
void *new_object(t_symbol *classname) {
  void *obj = object_new_typed(gensym("box"), classname, 0, nullptr);
  return obj ? obj : object_new_typed(gensym("nobox"), classname, 0, nullptr);
}

bool wanted(t_fourcc type, const t_fourcc *types, short numtypes) {
  // No list of types means that every type will do.
  if (numtypes <= 0 || !types) return true;
  for (short i = 0; i < numtypes; i++)
    if (types[i] == type) return true;
  return false;
}

t_symbol *sym(const std::string &s) { return gensym(s.c_str()); }

// The texts become symbols, so an entry owns nothing that needs freeing and its class has no free
// routine. The link back to the collective takes no reference.
t_xpcentry *make_entry(t_xpcoll *x, const XpcEntryFields &f) {
  auto *e = (t_xpcentry *)object_alloc(state().entryclass);
  if (!e) return nullptr;
  e->coll = x;
  e->name = sym(f.name);
  e->offset = f.offset;
  e->type = f.type;
  e->size = f.size;
  e->resource = f.resource;
  e->resname = sym(f.resname);
  e->flags = f.flags;
  e->resid = f.resid;
  e->version = f.version;
  e->author = sym(f.author);
  e->created = f.created;
  e->creatorversion = f.creatorversion;
  e->compression = f.compression;
  e->checksum = f.checksum;
  e->decryptor = sym(f.decryptor);
  return e;
}

// sysfile_read reports success when the file ends early and only lowers the count, so the count
// has to be compared as well.
t_max_err read_exactly(t_sysfile *f, void *buffer, t_atom_long count) {
  t_atom_long got = count;
  t_max_err err = sysfile_read(f, &got, buffer);
  if (err) return err;
  return got == count ? 0 : -1;
}

// Reads the header and the directory into the entry list: 0 or an error code.
t_max_err read_directory(t_xpcoll *x) {
  t_sysfile *f = x->file;
  t_atom_long length = 0;
  t_max_err err = sysfile_geteof(f, &length);
  if (err) return err;
  unsigned char head[kHeaderSize];
  if ((err = sysfile_setpos(f, SYSFILE_FROMSTART, 0)) || (err = read_exactly(f, head, kHeaderSize))) return err;
  // Both numbers are big-endian: the header's size at byte 4 and the directory's offset at byte
  // 12.
  uint32_t headsize = tbx::be32(head + 4), diroffset = tbx::be32(head + 12);
  if (headsize < kHeaderSize || headsize > (uint32_t)length) return -1;
  // Added in 64 bits: in 32 bits an offset of 0xFFFFFFF8 plus 8 would wrap to 0 and pass the test.
  if ((int64_t)diroffset + 8 > length) return -1;
  unsigned char dirhead[8];
  if ((err = sysfile_setpos(f, SYSFILE_FROMSTART, (t_atom_long)diroffset)) || (err = read_exactly(f, dirhead, 8)))
    return err;
  uint32_t dirsize = tbx::be32(dirhead + 4);
  // The directory's size includes its own 8-byte head. A smaller value must be refused here, or
  // dirsize - 8 below would wrap to a huge payload; a size of 108 leaves 100 bytes.
  if (std::memcmp(dirhead, "dlst", 4) || dirsize < 8 || (int64_t)diroffset + dirsize > length) return -1;
  std::vector<unsigned char> payload(dirsize - 8);
  if (!payload.empty() && (err = read_exactly(f, payload.data(), (t_atom_long)payload.size()))) return err;
  std::vector<XpcEntryFields> fields;
  // The whole directory is parsed before any entry is made, so a malformed one adds nothing to the
  // list.
  if (xpcoll_parsedirectory(payload.data(), payload.size(), length, fields)) return -1;
  for (const auto &fl : fields) {
    t_xpcentry *e = make_entry(x, fl);
    // Entries already appended are freed with the collective, which open_on frees on an error.
    if (!e) return -1;
    linklist_append(x->entries, e);
  }
  return 0;
}

// Makes a collective over an open sysfile and reads its directory; null after the console
// error. The sysfile is closed on failure only when owned.
t_xpcoll *open_on(const char *name, short folder, t_sysfile *f, bool owned, short load, short argc, t_atom *argv) {
  classes();
  CollState &s = state();
  // Ids are 16-bit and never reused; past the last one an id would read as a disk folder.
  auto *x = s.nextid <= 0x7fff ? (t_xpcoll *)object_alloc(s.collclass) : nullptr;
  if (!x) {
    error("%s: error opening file", name);
    if (owned) sysfile_close(f);
    return nullptr;
  }
  x->name = gensym(name);
  x->entries = linklist_new();
  x->id = (short)s.nextid++;
  x->folder = folder;
  x->file = f;
  // Listed before the directory is read; if that fails, object_free takes it off the list again
  // through coll_free.
  s.registry.push_back(x);
  if (t_max_err err = read_directory(x)) {
    error("%s: error %d making directory", name, (int)err);
    if (!owned) x->file = nullptr;  // the caller's sysfile stays the caller's
    object_free(x);
    return nullptr;
  }
  // Loading comes last because documents are opened by the collective's id, which xpcoll_find
  // resolves only for a listed collective with its entries in place.
  if (load) xpcoll_load(x, argc, argv);
  return x;
}

// Opens an entry as a sysfile (a pointer sysfile over a memory collective's data, else a
// window on the collective's file), through its decryptor when it names one.
short open_record(t_xpcoll *x, t_xpcentry *e, t_sysfile **out) {
  *out = nullptr;
  t_sysfile *s = nullptr;
  if (x->folder == XPCOLL_ONSYSFILE) {
    t_sysfile *c = x->file;
    // The entry's bytes are taken straight from memory, so a sysfile on a disk file cannot serve
    // here.
    if (!c || !c->block || !*c->block) return -1;
    char *data = *c->block + c->winstart;  // bounds were checked against the length on reading
    if (sysfile_openptrsize(data + e->offset, (t_atom_long)e->size, 0, &s)) return -1;
  } else {
    // Each entry gets its own opening of the collective's file, so entries read side by side do
    // not move each other's position or that of x->file.
    if (path_opensysfile(x->name->s_name, x->folder, &s, PATH_READ_PERM)) return -1;
    // From here on the entry's offset reads as position 0 and its size as the end of the file.
    if (sysfile_setwindow(s, (t_atom_long)e->offset, (t_atom_long)e->size)) {
      sysfile_close(s);
      return -1;
    }
  }
  if (e->decryptor->s_name[0]) {
    void *obj = new_object(e->decryptor);
    method m = obj ? zgetfn(obj, gensym("decrypt")) : nullptr;
    // Stays null when the object cannot be made, has no "decrypt" method or delivers nothing, so
    // one test below covers all three.
    Handle h = nullptr;
    if (m) ((void *(*)(void *, t_sysfile *, Handle *))m)(obj, s, &h);
    sysfile_close(s);
    s = nullptr;
    if (obj) freeobject(obj);
    if (!h || sysfile_openhandle(h, 0, &s)) {
      if (h) DisposeHandle(h);
      error("Unable to open entry %s", e->name->s_name);
      return -1;
    }
  }
  // Taken only once nothing can fail any more. The error paths above close sysfiles that have no
  // object attached, so they give back no reference. The reference keeps the collective, and the
  // memory a pointer sysfile reads from, alive until the entry is closed.
  xpcoll_reference(x);
  sysfile_setobject(s, (t_object *)x);
  *out = s;
  return 0;
}

// Reads an entry whole: its bytes (sysmem_freeptr frees them) and count, or false.
bool read_record(t_xpcoll *x, t_xpcentry *e, char **bytes, t_atom_long *size) {
  t_sysfile *s = nullptr;
  *bytes = nullptr;
  if (open_record(x, e, &s)) return false;
  // The size is asked for separately because sysfile_readtoptr does not return one.
  bool ok = !sysfile_geteof(s, size) && !sysfile_readtoptr(s, bytes);
  // This gives back the entry's reference and can free the collective if it was the last, so a
  // caller that goes on using it needs a reference of its own.
  sysfile_close(s);
  return ok;
}

// A client callback takes the place of the "frontcoll" message and is called even when no document
// came back. Without one, the message goes out only during xpcoll_load.
void open_document(t_xpcoll *x, t_xpcentry *e) {
  CollState &s = state();
  void *patcher = s.opener ? s.opener(e->name->s_name, x->id, e->type) : nullptr;
  if (x->clientfn) {
    x->clientfn(x->client, x, patcher);
  } else if (patcher && x->loading) {
    // The flag is 1 only in a standalone that has asked for it through
    // xpcoll_setcantclosetoplevel.
    intptr_t flag = path_state().standalone && s.cantclose ? 1 : 0;
    object_method(patcher, gensym("frontcoll"), x, (void *)flag);
  }
}

}  // namespace

void xpcoll_setdocumentopener(xpcoll_documentfn fn) { state().opener = fn; }

void xpcoll_setcantclosetoplevel(short on) { state().cantclose = on ? 1 : 0; }

extern "C" {

t_xpcoll *xpcoll_open(const char *name, short path, t_fourcc type, short load, short argc, t_atom *argv) {
  t_sysfile *f = nullptr;
  if (!name) name = "";
  // The type is tested first, so a wrong one opens no file.
  if (type != FILETYPE_COLLECTIVE || path_opensysfile(name, path, &f, PATH_READ_PERM)) {
    error("%s: error opening file", name);
    return nullptr;
  }
  return open_on(name, path, f, true, load, argc, argv);
}

// On success the collective takes over the sysfile and closes it when freed; on failure it stays
// open and the caller's.
t_xpcoll *xpcoll_opensysfile(const char *name, short, t_sysfile *f, short load, short argc, t_atom *argv) {
  if (!name) name = "";
  if (!f) {
    error("%s: error opening file", name);
    return nullptr;
  }
  return open_on(name, XPCOLL_ONSYSFILE, f, false, load, argc, argv);
}

// Works in a fixed order: libraries are written to disk, then the "init*" texts are opened, then
// the entries marked XPCENTRY_OPEN.
void xpcoll_load(t_xpcoll *x, short argc, t_atom *argv) {
  if (!x) return;
  // Each library read below opens and closes an entry, which takes and gives back a reference.
  // Without one held here, the first close could free the collective in the middle of the loop.
  xpcoll_reference(x);
  // Entries are taken by their records, so hidden and same-named entries load as listed.
  std::vector<t_xpcentry *> entries = entries_of(x);
  for (t_xpcentry *e : entries) {
    if (e->type != TB_FOURCC('a', 'P', 'c', 's')) continue;
    char *bytes = nullptr;
    t_atom_long size = 0;
    // A library that fails is reported and passed over; the rest still load.
    if (!read_record(x, e, &bytes, &size)) {
      error("%s: can't read library %s", x->name->s_name, e->name->s_name);
      continue;
    }
    if (xpcoll_extractfile(e->name->s_name, bytes, size))
      error("%s: can't write library %s", x->name->s_name, e->name->s_name);
    sysmem_freeptr(bytes);
  }
  x->loadargc = argc;
  x->loadargv = argv;
  // Makes open_document send "frontcoll" to the documents opened below.
  x->loading = 1;
  // The star is compared as a plain character: "init*setup" matches, "initial" does not.
  for (t_xpcentry *e : entries)
    if (e->type == FILETYPE_TEXT && !std::strncmp(e->name->s_name, "init*", 5)) open_document(x, e);
  for (t_xpcentry *e : entries)
    if (e->flags & XPCENTRY_OPEN) open_document(x, e);
  x->loading = 0;
  x->loadargc = 0;
  x->loadargv = nullptr;  // the caller's atoms live only as long as this call
  xpcoll_dereference(x);
}

void xpcoll_reference(t_xpcoll *x) {
  if (x) x->refcount++;
}

void xpcoll_dereference(t_xpcoll *x) {
  // Frees the collective when the count reaches zero, so a caller must not touch it after giving
  // back its own reference.
  if (x && --x->refcount <= 0) object_free(x);
}

// To catch the documents of the first load, open with load 0, set the callback and then call
// xpcoll_load; an open that loads at once has finished before this can be called.
void xpcoll_setclientcallback(t_xpcoll *x, void *client, xpcoll_clientfn fn) {
  if (!x) return;
  x->client = client;
  x->clientfn = fn;
}

// Searches in opening order. 0 means found, 1 that no collective has a visible entry of that name,
// and -1 that the first one with it has it in another type. Later collectives are not tried after
// a -1.
short xpcoll_lookupname(const char *name, const t_fourcc *types, short numtypes, short *path, t_fourcc *type) {
  for (t_xpcoll *x : state().registry) {
    t_xpcentry *e = visible_entry(x, name);
    if (!e) continue;
    if (!wanted(e->type, types, numtypes)) return -1;  // the first holder answers, or none
    // The collective's id stands in for a folder id, and xpcoll_openentry takes it as its path.
    if (path) *path = x->id;
    if (type) *type = e->type;
    return 0;
  }
  return 1;
}

t_xpcoll *xpcoll_find(short id) {
  for (t_xpcoll *x : state().registry)
    if (x->id == id) return x;
  return nullptr;
}

// Looks in the one collective only; an unknown id, a missing name and an unwanted type all give
// -1.
short xpcoll_entrytype(short path, const char *name, const t_fourcc *types, short numtypes, t_fourcc *type) {
  t_xpcentry *e = visible_entry(xpcoll_find(path), name);
  if (!e || !wanted(e->type, types, numtypes)) return -1;
  if (type) *type = e->type;
  return 0;
}

short xpcoll_openentry(const char *name, short path, t_sysfile **f) {
  if (!f) return -1;
  *f = nullptr;
  t_xpcoll *x = xpcoll_find(path);
  t_xpcentry *e = visible_entry(x, name);
  return e ? open_record(x, e, f) : -1;
}

// Copies an external out of its collective into a temporary file and passes back where it is.
// outname is emptied first, so it is blank when the entry is not found or cannot be read.
short xpcoll_extractexternal(const char *name, short path, char *outname, short *outpath) {
  if (outname) outname[0] = 0;
  if (path < 0) return -1;
  t_xpcoll *x = xpcoll_find(path);
  t_xpcentry *e = visible_entry(x, name);
  if (!e || e->type != FILETYPE_EXTERNAL) return -1;
  char *bytes = nullptr;
  t_atom_long size = 0;
  if (!read_record(x, e, &bytes, &size)) return -1;
  short err = xpcoll_extracttemp("kle", bytes, size, outname, outpath);
  sysmem_freeptr(bytes);
  return err;
}

t_xpcoll *xpcoll_openstandalone(void) {
  PathState &p = path_state();
  if (!p.haveprogram) return nullptr;
  char name[KEL_MAX_FILENAME];
  size_t len = p.program.name[0];
  // Room is needed for the name, the four characters of the extension and the closing zero.
  if (len + 4 >= sizeof name) return nullptr;
  // The program's name starts with its length byte and need not end in a zero, so it is copied by
  // count.
  std::memcpy(name, p.program.name + 1, len);
  std::strcpy(name + len, ".klf");
  short folder = path_getapppath();
  t_fileinfo info;
  // Tested beforehand so that a program without a collective beside it starts quietly; xpcoll_open
  // would print an error.
  if (!folder || path_fileinfo(name, folder, &info)) return nullptr;
  return xpcoll_open(name, folder, FILETYPE_COLLECTIVE, 0, 0, nullptr);
}

void xpcoll_init(void) {
  classes();
  CollState &s = state();
  // Ids start again only when no collective is open, or a new one could receive an id still in
  // use.
  if (s.registry.empty()) s.nextid = kFirstId;
}

void xpcoll_setencrypt(t_fourcc type, t_symbol *classname) {
  auto &list = state().encryptors;
  auto it = list.begin();
  while (it != list.end() && it->type != type) ++it;
  // A null or empty class name removes the type's encryptor; for a type that has none, nothing
  // happens.
  if (!classname || !classname->s_name[0]) {
    if (it != list.end()) {
      if (it->object) freeobject(it->object);
      list.erase(it);
    }
    return;
  }
  if (it != list.end()) {
    it->classname = classname;  // the encryptor object stays
    return;
  }
  void *obj = new_object(classname);
  if (!obj) {
    error("setencrypt: unable to create %s object", classname->s_name);
    return;
  }
  // An object without this method is refused and freed, so each listed encryptor has been asked
  // for its decryptor.
  method m = zgetfn(obj, gensym("decryptor"));
  if (!m) {
    error("setencrypt: encryptor doesn't support decryptor message.");
    freeobject(obj);
    return;
  }
  Encryptor enc{type, classname, (t_object *)obj, nullptr};
  ((void *(*)(void *, void **))m)(obj, &enc.decryptor);
  list.push_back(enc);
}

// Frees each collective whatever its reference count, so sysfiles opened on entries have to be
// closed before this.
void xpcoll_closeall(void) {
  CollState &s = state();
  while (!s.registry.empty()) object_free(s.registry.front());  // the free routine unlists it
}

void xpcoll_reset(void) {
  CollState &s = state();
  // Must come before the ids are set back, so that no open collective shares an id with a new one.
  // The two classes are kept for later opens.
  xpcoll_closeall();
  for (auto &e : s.encryptors)
    if (e.object) freeobject(e.object);
  s.encryptors.clear();
  s.nextid = kFirstId;
  s.opener = nullptr;
  s.cantclose = 0;
  xpcoll_removeextractionfolder();
}

}  // extern "C"
