// Binary files of message buffers: writing under a temporary name that replaces the document
// only when complete, reading a file whole and decoding it, and probing a file's form.
#include <cstdio>
#include <cstring>
#include <string>

#include "files_internal.h"
#include "kel/kel.h"
#include "kel/kel_binbuf.h"
#include "kel/kel_binfile.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "kel/kel_toolfile.h"
#include "kernel/binbuf_internal.h"
#include "kernel/binform.h"
#include "kernel/eval_internal.h"
#include "toolbox/memory.h"

// Nonzero makes bf_putheader write the protected header. The flag is read once per write, so it
// has to be set before binbuf_writebinary is called.
short bf_protectedsave = 0;
// Shared by the readers below, which set it from the header they find: binbuf_readbinary sets or
// clears it, bf_loadfile only sets it, and bf_singlefast holds it at 1 just while it evaluates.
short bf_protecteddocument = 0;

namespace {

// Shared by all saves and incremented before use, so the first name tried for "song" is "song61".
// It is never set back, which keeps later saves from retrying names already used.
int temp_counter = 60;

bool exists(const char *name, short path) {
  t_fileinfo info;
  return path_fileinfo(name, path, &info) == 0;
}

// A name beside the document that no file has: the name followed by the next counter value.
bool temporary_name(const char *name, short path, std::string &out) {
  // Gives up after 1000 taken names, which the caller reports as a failed creation.
  for (int attempt = 0; attempt < 1000; attempt++) {
    out = std::string(name) + std::to_string(++temp_counter);
    const char *leaf = out.c_str();
    // The length limit applies to the last path component alone, so a long folder part does not
    // count against it.
    for (const char *c = out.c_str(); *c; c++)
      if (*c == '/' || *c == ':' || *c == '\\') leaf = c + 1;
    if (std::strlen(leaf) >= KEL_MAX_FILENAME) return false;
    if (!exists(out.c_str(), path)) return true;
  }
  return false;
}

// The whole file in memory: the bytes of a toolfile that slurped it.
struct Slurped {
  // Owned from the moment it is assigned, so the early returns in the readers need no clean-up of
  // their own.
  t_toolfile *file = nullptr;
  ~Slurped() {
    if (!file) return;
    // The handle is fetched before the object holding it is freed, and disposed of afterwards,
    // because freeing the toolfile does not release the slurped bytes.
    Handle h = file->memory;
    freeobject(file);
    if (h) DisposeHandle(h);
  }
};

}  // namespace

// Encodes the whole buffer in memory first, then writes it in one call to the temporary file and
// replaces the document from that. Returns 0, or 1 after an error line.
short binbuf_writebinary(t_binbuf *x, const char *name, short path) {
  if (!x || !name) return 1;
  BinaryWriter w;
  bf_putheader(w, bf_protectedsave != 0);
  bf_putbinbuf(w, x);
  // The document is never written in place: a failed write leaves it whole.
  std::string temp;
  if (!temporary_name(name, path, temp)) {
    error("%s: error %d creating file", name, -1);
    return 1;
  }
  t_toolfile *t = toolfile_new(temp.c_str(), path, FILETYPE_KELB);
  if (!t) {
    error("%s: error %d creating file", name, toolfile_lasterror());
    return 1;
  }
  short err = 0;
  // A short write counts as a failure even when the toolfile recorded no error code; -1 then
  // stands in. The code is read here because toolfile_finish frees t.
  if (toolfile_fwrite(t, w.bytes.data(), (t_atom_long)w.bytes.size()) != (t_atom_long)w.bytes.size())
    err = t->writeerr ? t->writeerr : -1;
  short ferr = toolfile_finish((struct toolfile *)t);
  // The first error wins: a failure while closing is reported only if the write itself succeeded.
  if (!err) err = ferr;
  if (!err) err = path_renamebycopy(temp.c_str(), name, path, FILETYPE_KELB);
  // Runs on success and failure alike, so no temporary file stays beside the document.
  path_deletefile(temp.c_str(), path);
  if (err) {
    error("%s: error %d writing file", name, err);
    return 1;
  }
  return 0;
}

// The buffer is cleared before the file is opened, so a file that cannot be opened or read leaves
// x empty rather than with its old contents.
short binbuf_readbinary(t_binbuf *x, const char *name, short path) {
  if (!x || !name) return 1;
  binbuf_clear(x);
  Slurped s;
  s.file = toolfile_new(name, path, 0);
  if (!s.file) {
    error("%s: error %d opening file", name, toolfile_lasterror());
    return 1;
  }
  if (toolfile_slurp(s.file)) {
    error("%s: error reading file", name);
    return 1;
  }
  const auto *bytes = (const unsigned char *)*s.file->memory;
  int32_t version = 0;
  short result = bf_readbytes(bytes, (size_t)(s.file->limit - s.file->cursor), name, x, &version);
  s.file->version = version;
  // A bad header (-1) or a version of 0 leaves the flag as the previous read set it.
  if (result != -1 && version > 0) bf_protecteddocument = version == BF_VERSION_PROTECTED;
  return result;
}

// A decoded stream's evaluation: nothing is evaluated from data that did not decode whole.
void *evaluate(BinaryReader &r, short argc, t_atom *argv, bool document) {
  // The buffer lives for this call only; a failed decode frees it and returns null.
  t_binbuf *b = binbuf_new();
  if (!b) return nullptr;
  void *result = nullptr;
  if (bf_readbinbuf(r, b) == 0)
    result = document ? binbuf_evaldocument(b, argc, argv, nullptr) : binbuf_eval(b, argc, argv, nullptr);
  freeobject(b);
  return result;
}

extern "C" void *bf_loadfile(short path, const char *name, short, short argc, t_atom *argv) {
  if (!name) return nullptr;
  Slurped s;
  s.file = toolfile_new(name, path, 0);
  if (!s.file) {
    error("%s: can't open, error %d", name, toolfile_lasterror());
    return nullptr;
  }
  if (toolfile_slurp(s.file)) {
    error("%s: can't read, out of memory", name);
    return nullptr;
  }
  const auto *bytes = (const unsigned char *)*s.file->memory;
  size_t size = (size_t)(s.file->limit - s.file->cursor);
  // The size test comes first, as bf_version needs the four header bytes to be present.
  if (size < 4 || toolfile_checkversion(bf_version(bytes), s.file)) {
    error("%s: can't open, bad header.", name);
    return nullptr;
  }
  if (bf_version(bytes) == BF_VERSION_PROTECTED) bf_protecteddocument = 1;
  BinaryReader r;
  r.p = bytes + 4;
  r.end = bytes + size;
  r.name = name;
  return evaluate(r, argc, argv, true);
}

// Evaluates a stream already in memory. The bytes stay the caller's handle, so no Slurped is used
// and nothing here disposes of h.
extern "C" void *bf_singlefast(char **h, t_atom_long length, short argc, t_atom *argv) {
  t_toolfile *t = toolfile_newfromhandle(h, length);
  if (!t) return nullptr;
  const unsigned char *bytes = t->cursor;
  size_t size = (size_t)(t->limit - t->cursor);
  void *result = nullptr;
  if (size >= 4 && !toolfile_checkversion(bf_version(bytes), t)) {
    BinaryReader r;
    r.p = bytes + 4;
    r.end = bytes + size;
    bf_protecteddocument = 1;
    result = evaluate(r, argc, argv, false);
    bf_protecteddocument = 0;
  }
  freeobject(t);
  return result;
}

// Reads just the four header bytes and sets current to 0 for the old format, 1 otherwise; current
// is left alone on failure.
extern "C" short bf_probefile(const char *name, short path, short *current) {
  t_toolfile *t = name ? toolfile_new(name, path, 0) : nullptr;
  unsigned char head[4];
  if (!t) {
    error("%s: error %d opening file", name ? name : "", toolfile_lasterror());
    return 1;
  }
  t_atom_long n = toolfile_fread(t, head, 4);
  // Closed before the count is checked, so a file that is too short is released too.
  freeobject(t);
  if (n != 4) {
    error("%s: error %d opening file", name, -39);
    return 1;
  }
  if (current) *current = !bf_isoldformat(head);
  return 0;
}
