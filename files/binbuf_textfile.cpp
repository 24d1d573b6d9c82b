// Text files of message buffers: reading a file into a buffer, and writing a buffer's text so
// that a failed write never destroys the file it replaces.
#include <cstdio>
#include <cstring>

#include "files_internal.h"
#include "kel/kel_alert.h"
#include "kel/kel_binbuf.h"
#include "kel/kel_console.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "kel/kel_sysfile.h"
#include "kernel/binbuf_internal.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"

namespace {

// Writes the text so that the old file stays whole until the new one is complete on disk.
short write_replacing(const char *name, short path, Handle text, t_atom_long size) {
  short created;
  // A handle's block may move when memory is allocated; the lock keeps *text valid for the whole
  // write.
  HLock(text);
  short err = path_writereplacing(name, path, FILETYPE_TEXT, *text, size, 1, &created);
  HUnlock(text);
  if (err) {
    // The created flag picks the wording: "creating" when not even the new file could be made,
    // "writing" when it failed later.
    error("%s: error %d %s file", name, err, created ? "writing" : "creating");
    return 1;
  }
  return 0;
}

}  // namespace

short binbuf_writefile(const char *name, short path, t_binbuf *x, short binary) {
  if (binary) return binbuf_writebinary(x, name, path);
  // Starts empty and is filled by binbuf_totext, which also reports the text's size. The text is
  // complete in memory before any file is touched.
  Handle text = NewHandle(0);
  t_atom_long size = 0;
  if (!text || binbuf_totext(x, text, &size)) {
    if (text) DisposeHandle(text);
    error("%s: out of memory before writing file", name);
    return 1;
  }
  short r = write_replacing(name, path, text, size);
  DisposeHandle(text);
  return r;
}

extern "C" {

// Returns the file layer's own code when the file cannot be opened or read, but 1 when parsing
// fails. x is emptied first, so a failed load does not keep the old contents.
short binbuf_read(t_binbuf *x, const char *name, short path, short binary) {
  if (binary) return binbuf_readbinary(x, name, path);
  binbuf_clear(x);
  t_sysfile *f = nullptr;
  short err = path_opensysfile(name, path, &f, PATH_READ_PERM);
  Handle h = nullptr;
  if (!err) {
    err = (short)sysfile_readtohandle(f, &h);
    sysfile_close(f);
  }
  if (err) {
    // A failed read may still have left a handle, so it is released on this path as well.
    if (h) DisposeHandle(h);
    error("%s: can't load, error %d", name, err);
    return err;
  }
  short r = binbuf_parsetext(x, h, GetHandleSize(h), 1);
  DisposeHandle(h);
  if (r) {
    error("%s: can't load, out of memory", name);
    return 1;
  }
  return 0;
}

short binbuf_write(t_binbuf *x, const char *name, short path, short binary) {
  return binbuf_writefile(name, path, x, binary);
}

// On success the caller owns *out and must dispose of it; on failure neither out nor size is
// written.
short readtohandle(const char *name, short path, char ***out, t_atom_long *size) {
  t_sysfile *f = nullptr;
  if (path_opensysfile(name, path, &f, PATH_READ_PERM)) {
    error("%s: can't open", name);
    return 1;
  }
  t_atom_long length = 0;
  sysfile_geteof(f, &length);
  Handle h = NewHandle(length);
  if (!h) {
    ouchstring("Not enough memory to open %s", name);
    sysfile_close(f);
    return 1;
  }
  // Line breaks are converted to the native form while reading, so the text's length can differ
  // from the file's. That is why size is taken from the handle afterwards and not from length.
  if (sysfile_readtextfile(f, h, 0, TEXT_LB_NATIVE)) {
    error("%s: read failed", name);
    DisposeHandle(h);
    sysfile_close(f);
    return 1;
  }
  sysfile_close(f);
  *out = h;
  *size = GetHandleSize(h);
  return 0;
}

}  // extern "C"
