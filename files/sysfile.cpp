// File handles: reading, writing and positioning a disk file, a window on one, or a memory block.
// Disk files are open File Manager refnums.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "kel/kel.h"
#include "kel/kel_sysfile.h"
#include "kel/kel_sysmem.h"
#include "files/files_internal.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"

namespace {

constexpr int32_t kChunk = 1024;

bool is_memory(const t_sysfile *f) { return f->block != nullptr; }
bool is_window(const t_sysfile *f) { return (f->flags & SYSFILE_WINDOW) != 0; }

char *block_data(const t_sysfile *f) { return *f->block; }

// The cell of a pointer sysfile: the caller's pointer first (so the cell reads like a
// handle), then the size it came with.
struct PtrCell {
  char *data;
  t_atom_long size;
};

int64_t block_size(const t_sysfile *f) {
  if (f->flags & SYSFILE_PTRCELL) return reinterpret_cast<const PtrCell *>(f->block)->size;
  return GetHandleSize(f->block);
}

// Reads up to count bytes; count becomes the number read. The end of the file is no error.
t_max_err read_file(int16_t ref, void *buffer, t_atom_long *count) {
  OSErr err = FSRead(ref, count, buffer);
  return err == eofErr ? 0 : err;
}

t_max_err write_file(int16_t ref, const void *buffer, t_atom_long *count) { return FSWrite(ref, count, buffer); }

t_max_err file_pos(int16_t ref, int64_t *pos) {
  int32_t p;
  OSErr err = GetFPos(ref, &p);
  *pos = p;
  return err;
}

t_sysfile *new_record() { return static_cast<t_sysfile *>(std::calloc(1, sizeof(t_sysfile))); }

// The line break a text flag asks for.
const char *line_break(t_atom_long flags) {
  if (flags & TEXT_LB_NATIVE) return "\r\n";
  if (flags & TEXT_LB_MAC) return "\r";
  if (flags & TEXT_LB_PC) return "\r\n";
  if (flags & TEXT_LB_UNIX) return "\n";
  return "\r\n";
}

}  // namespace

extern "C" {

t_sysfile *sysfile_fromrefnum(int16_t refnum) {
  t_sysfile *f = new_record();
  if (f) f->refnum = refnum;
  return f;
}

t_max_err sysfile_setwindow(t_sysfile *f, t_atom_long start, t_atom_long length) {
  if (!f || start < 0 || length < 0) return -1;
  if (is_memory(f) && (int64_t)start + length > block_size(f)) return -1;
  f->flags |= SYSFILE_WINDOW;
  f->winstart = start;
  f->length = length;
  f->position = 0;
  return is_memory(f) ? 0 : SetFPos(f->refnum, fsFromStart, start);
}

t_max_err sysfile_close(t_sysfile *f) {
  if (!f) return -1;
  t_max_err err = 0;
  if (is_memory(f)) {
    if (f->flags & SYSFILE_PTRCELL)
      std::free(f->block);  // the cell; the caller's data stays
    else if (!(f->flags & (SYSFILE_CALLERHANDLE | SYSFILE_RESOURCE)))
      DisposeHandle(f->block);
  } else {
    err = FSClose(f->refnum);
  }
  if (f->object) {
    method m = getfn(f->object, gensym("fclose"));
    if (m) m(f->object);
  }
  std::free(f);
  return err;
}

void sysfile_setobject(t_sysfile *f, t_object *o) {
  if (f) f->object = o;
}

t_max_err sysfile_read(t_sysfile *f, t_atom_long *count, void *buffer) {
  if (!f || !count || *count < 0 || (*count > 0 && !buffer)) return -1;
  if (is_memory(f)) {
    t_atom_long left = f->length - f->position;
    if (*count > left) *count = left < 0 ? 0 : left;
    if (*count > 0) std::memcpy(buffer, block_data(f) + f->winstart + f->position, (size_t)*count);
    f->position += *count;
    return 0;
  }
  if (is_window(f)) {
    int64_t pos;
    t_max_err err = file_pos(f->refnum, &pos);
    if (err) return err;
    int64_t end = (int64_t)f->winstart + f->length;
    if (pos < f->winstart) {  // moved before the window by a raw seek: start at its start
      if ((err = SetFPos(f->refnum, fsFromStart, f->winstart))) return err;
      pos = f->winstart;
    }
    if (pos >= end) {
      *count = 0;
      return eofErr;
    }
    if (*count > end - pos) *count = (t_atom_long)(end - pos);
  }
  return read_file(f->refnum, buffer, count);
}

t_max_err sysfile_write(t_sysfile *f, t_atom_long *count, const void *buffer) {
  if (!f || !count || *count < 0 || (*count > 0 && !buffer)) return -1;
  if (is_memory(f)) {
    *count = 0;
    return rfNumErr;  // only disk files can be written
  }
  return write_file(f->refnum, buffer, count);
}

t_max_err sysfile_geteof(t_sysfile *f, t_atom_long *length) {
  if (!f || !length) return -1;
  if (is_memory(f) || is_window(f)) {
    *length = f->length;
    return 0;
  }
  t_max_err err = GetEOF(f->refnum, length);
  if (err) *length = 0;
  return err;
}

t_max_err sysfile_seteof(t_sysfile *f, t_atom_long length) {
  if (!f || length < 0) return -1;
  if (is_memory(f)) {
    if ((int64_t)f->winstart + length > block_size(f)) return -1;
    f->length = length;
    if (f->position > length) f->position = length;
    return 0;
  }
  // A window's offsets are not the file's: ending the file there would cut the whole file
  // (a collective) in the middle. Refused.
  if (is_window(f)) return -1;
  t_max_err err = SetEOF(f->refnum, length);
  return err ? err : SetFPos(f->refnum, fsFromStart, length);
}

t_max_err sysfile_getpos(t_sysfile *f, t_atom_long *position) {
  if (!f || !position) return -1;
  if (is_memory(f)) {
    *position = f->position;
    return 0;
  }
  int64_t pos;
  t_max_err err = file_pos(f->refnum, &pos);
  if (err) return err;
  *position = (t_atom_long)(pos - (is_window(f) ? f->winstart : 0));
  return 0;
}

t_max_err sysfile_setpos(t_sysfile *f, t_atom_long mode, t_atom_long offset) {
  if (!f) return -1;
  if (!is_memory(f) && !is_window(f)) {
    switch (mode) {
      case SYSFILE_ATMARK: return 0;
      case SYSFILE_FROMLEOF: return SetFPos(f->refnum, fsFromLEOF, offset);
      case SYSFILE_FROMMARK: return SetFPos(f->refnum, fsFromMark, offset);
      default: return SetFPos(f->refnum, fsFromStart, offset);
    }
  }
  int64_t pos;  // from the window start
  switch (mode) {
    case SYSFILE_FROMSTART:
      pos = offset < 0 ? 0 : (offset > f->length ? f->length : offset);
      break;
    case SYSFILE_FROMLEOF:
      pos = (int64_t)f->length + (offset > 0 ? 0 : offset);
      if (pos < 0) pos = 0;
      break;
    case SYSFILE_FROMMARK: {
      int64_t cur;
      if (is_memory(f)) {
        cur = (int64_t)f->winstart + f->position;
      } else {
        t_max_err err = file_pos(f->refnum, &cur);
        if (err) return err;
      }
      int64_t end = (int64_t)f->winstart + f->length;
      if (cur >= end) return 0;
      int64_t target = cur + offset;
      if (target < f->winstart) target = f->winstart;
      if (target > end) target = end;
      pos = target - f->winstart;
      break;
    }
    default: return 0;
  }
  if (is_memory(f)) {
    f->position = (t_atom_long)pos;
    return 0;
  }
  return SetFPos(f->refnum, fsFromStart, (int32_t)(f->winstart + pos));
}

t_max_err sysfile_readtohandle(t_sysfile *f, Handle *h) {
  if (!f || !h) return -1;
  *h = nullptr;
  t_atom_long len;
  t_max_err err = sysfile_geteof(f, &len);
  if (err) return err;
  Handle block = NewHandle(len);
  if (!block) return -1;
  HLock(block);
  err = sysfile_read(f, &len, *block);
  HUnlock(block);
  if (err) {
    DisposeHandle(block);
    return err;
  }
  SetHandleSize(block, len);  // what was read (less when the position was not at the start)
  *h = block;
  return 0;
}

t_max_err sysfile_readtoptr(t_sysfile *f, char **p) {
  if (!f || !p) return -1;
  *p = nullptr;
  t_atom_long len;
  t_max_err err = sysfile_geteof(f, &len);
  if (err) return err;
  // The caller frees the block with sysmem_freeptr, as the pointers of the API are freed.
  char *block = sysmem_newptr(len ? len : 1);
  if (!block) return -1;
  err = sysfile_read(f, &len, block);
  if (err) {
    sysmem_freeptr(block);
    return err;
  }
  *p = block;
  return 0;
}

// Copies count bytes (0: the rest of the source) from the source's position to the
// destination's. A read error is returned, and so is a source that ends before count bytes
// came (eofErr): a copy that came up short never reports success.
t_max_err sysfile_spoolcopy(t_sysfile *src, t_sysfile *dst, t_atom_long count) {
  if (!src || !dst || count < 0) return -1;
  if (is_memory(dst)) return rfNumErr;
  bool whole = count == 0;
  if (whole) {
    t_max_err err = sysfile_geteof(src, &count);
    if (err) return err;
  }
  char buf[kChunk];
  t_atom_long done = 0;
  while (done < count) {
    t_atom_long n = count - done < kChunk ? count - done : kChunk;
    t_max_err err = sysfile_read(src, &n, buf);
    if (err == eofErr) break;
    if (err) return err;
    if (n == 0) break;
    err = write_file(dst->refnum, buf, &n);
    if (err) return err;
    done += n;
  }
  if (done < count && !whole) return eofErr;
  return 0;
}

t_max_err sysfile_readtextfile(t_sysfile *f, Handle h, t_atom_long maxlen, t_atom_long flags) {
  if (!f || !h) return 0;
  SignedByte state = HGetState(h);
  HUnlock(h);
  t_atom_long len;
  if (sysfile_geteof(f, &len)) {  // a length that cannot be had is no empty text
    HSetState(h, state);
    return -1;
  }
  if (maxlen > 0 && maxlen < len) len = maxlen;
  SetHandleSize(h, len);
  if (MemError()) {
    HSetState(h, state);
    return -1;
  }
  if (flags == 0) {
    HLock(h);
    t_atom_long n = len;
    t_max_err err = sysfile_read(f, &n, *h);
    HUnlock(h);
    if (!err && n < len) SetHandleSize(h, n);  // started past the beginning: only what was read
    HSetState(h, state);
    return err ? -1 : 0;
  }
  const char *lb = line_break(flags);
  const size_t lblen = std::strlen(lb);
  const Size slack = lblen > 1 ? 32 : 0;
  Size size = 0;
  bool after_cr = false;
  char chunk[kChunk];
  for (;;) {
    t_atom_long n = kChunk;
    t_max_err err = sysfile_read(f, &n, chunk);
    if (err && err != eofErr) {  // a failed read is no end of the text: the text came short
      SetHandleSize(h, size);
      HSetState(h, state);
      return -1;
    }
    if (n == 0) break;
    for (t_atom_long i = 0; i < n; i++) {
      char c = chunk[i];
      if (c == '\n' && after_cr) {
        after_cr = false;
        continue;
      }
      after_cr = c == '\r';
      const char *out = (c == '\r' || c == '\n') ? lb : &chunk[i];
      size_t outlen = (c == '\r' || c == '\n') ? lblen : 1;
      if (size + (Size)outlen > GetHandleSize(h)) {
        SetHandleSize(h, size + (Size)outlen + slack);
        if (MemError()) {
          HSetState(h, state);
          return -1;
        }
      }
      std::memcpy(*h + size, out, outlen);
      size += (Size)outlen;
    }
  }
  SetHandleSize(h, size);
  HSetState(h, state);
  return 0;
}

t_max_err sysfile_writetextfile(t_sysfile *f, Handle h, t_atom_long flags) {
  if (!f || !h) return 0;
  SignedByte state = HGetState(h);
  HLock(h);
  const char *text = *h;
  Size size = GetHandleSize(h);
  t_max_err err = 0;
  if (flags == 0) {
    t_atom_long n = size;
    err = sysfile_write(f, &n, text);
  } else {
    const char *lb = line_break(flags);
    const size_t lblen = std::strlen(lb);
    char out[kChunk + 8];
    t_atom_long used = 0;
    for (Size i = 0; i < size && !err; i++) {
      char c = text[i];
      if (c == '\r' || c == '\n') {
        if (c == '\r' && i + 1 < size && text[i + 1] == '\n') i++;
        std::memcpy(out + used, lb, lblen);
        used += (t_atom_long)lblen;
      } else {
        out[used++] = c;
      }
      if (used >= kChunk) {
        t_atom_long n = used;
        err = sysfile_write(f, &n, out);
        used = 0;
      }
    }
    if (!err && used) err = sysfile_write(f, &used, out);
  }
  HSetState(h, state);
  if (err) return -1;
  // End the file here, so that a longer old file is cut.
  t_atom_long pos;
  if (!sysfile_getpos(f, &pos) && !is_window(f) && !is_memory(f)) sysfile_seteof(f, pos);
  return 0;
}

t_max_err sysfile_openhandle(Handle h, t_atom_long flags, t_sysfile **out) {
  if (!out) return -1;
  *out = nullptr;
  if (!h || !tb_handle_isvalid(h)) return -1;
  t_sysfile *f = new_record();
  if (!f) return -1;
  f->block = h;
  // A handle is never a pointer cell, whatever bits the caller passed: that bit would have
  // the cell's free() release the caller's handle on close.
  f->flags = ((uint32_t)flags & ~(uint32_t)SYSFILE_PTRCELL) | SYSFILE_CALLERHANDLE;
  f->length = GetHandleSize(h);
  *out = f;
  return 0;
}

t_max_err sysfile_openptrsize(char *p, t_atom_long size, t_atom_long flags, t_sysfile **out) {
  if (!out) return -1;
  *out = nullptr;
  if (size < 0 || (!p && size > 0)) return -1;
  t_sysfile *f = new_record();
  auto *cell = static_cast<PtrCell *>(std::malloc(sizeof(PtrCell)));
  if (!f || !cell) {
    std::free(f);
    std::free(cell);
    return -1;
  }
  cell->data = p;
  cell->size = size;
  f->block = reinterpret_cast<Handle>(cell);
  f->flags = (uint32_t)flags | SYSFILE_PTRCELL;
  f->length = size;
  *out = f;
  return 0;
}

}  // extern "C"
