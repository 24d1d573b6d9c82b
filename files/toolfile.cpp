// toolfile: a buffered byte reader and writer over a file (512 bytes at a time) or over the
// block of a memory handle; the binary form and Standard MIDI Files run on it.
#include <algorithm>
#include <cstring>

#include "files_internal.h"
#include "kel/kel.h"
#include "kel/kel_path.h"
#include "kel/kel_toolfile.h"
#include "toolbox/memory.h"

namespace {

// Made on first use by the_class and then kept, so the class is created once however many
// toolfiles are opened.
t_class *toolfile_class = nullptr;
// Set only by toolfile_new: an open that succeeds puts it back to 0, and later read or write
// errors do not reach it.
short last_error = 0;

// toolfile_close is the class's free routine, so freeing a toolfile also writes out its pending
// bytes, restores the handle's state and closes the file.
t_class *the_class() {
  if (!toolfile_class) toolfile_class = class_new("", nullptr, (method)toolfile_close, sizeof(t_toolfile), nullptr, 0);
  return toolfile_class;
}

t_toolfile *alloc() {
  auto *x = (t_toolfile *)object_alloc(the_class());
  if (!x) return nullptr;
  // Cursor equal to limit means nothing is buffered, so the first read goes straight to refill.
  x->cursor = x->limit = x->buffer;
  return x;
}

// Loads the next block of the file into the buffer. False means no more bytes: a memory block has
// nothing behind it, and atend stays set until a seek clears it.
bool refill(t_toolfile *x) {
  if (x->ismemory || !x->file || x->atend) return false;
  t_atom_long count = TOOLFILE_BUFSIZE;
  t_max_err err = sysfile_read(x->file, &count, x->buffer);
  x->cursor = x->buffer;
  x->limit = x->buffer + std::max<t_atom_long>(count, 0);
  // -39 is the end-of-file code that a windowed sysfile returns at its end, so it is not recorded
  // as a read error.
  if (err && err != -39) x->readerr = 1;
  if (count <= 0) x->atend = 1;
  return count > 0;
}

// Writes the buffered bytes; the code of a failed write, or 0.
short write_out(t_toolfile *x) {
  if (!x->writing || x->ismemory || !x->file) return 0;
  t_atom_long n = (t_atom_long)(x->cursor - x->buffer);
  if (!n) return 0;
  t_atom_long count = n;
  t_max_err err = sysfile_write(x->file, &count, x->buffer);
  if (!err && count != n) err = -1;
  // The buffer is emptied even when the write failed. The lost bytes are not tried again, but
  // writeerr keeps the code for toolfile_finish.
  x->cursor = x->buffer;
  if (err) x->writeerr = (int16_t)err;
  return (short)err;
}

}  // namespace

short toolfile_lasterror(void) { return last_error; }

// Writes, closes and frees like freeobject, but returns the first error met, which the free
// routine has no way to report.
short toolfile_finish(t_toolfile *x) {
  if (!x) return -1;
  short err = write_out(x);
  // An earlier failure in toolfile_putc, toolfile_fwrite or toolfile_flush still counts, even if
  // the last write went well.
  if (!err) err = x->writeerr;
  if (x->file) {
    short cerr = (short)sysfile_close(x->file);
    // Cleared before freeobject, whose call to toolfile_close would otherwise close the file a
    // second time.
    x->file = nullptr;
    if (!err) err = cerr;
  }
  freeobject(x);
  return err;
}

extern "C" {

// A type of 0 opens an existing file for reading; any other type creates the file with that type
// and opens it for writing.
t_toolfile *toolfile_new(const char *name, short path, uint32_t type) {
  t_sysfile *f = nullptr;
  last_error = type == 0 ? path_opensysfile(name, path, &f, PATH_READ_PERM) : path_createsysfile(name, path, type, &f);
  if (!last_error && !f) last_error = -1;
  if (last_error) return nullptr;
  // Cuts what an old file of that name held, so a shorter new text leaves no old tail.
  if (type) sysfile_seteof(f, 0);
  t_toolfile *x = alloc();
  if (!x) {
    sysfile_close(f);
    return nullptr;
  }
  x->file = f;
  x->path = path;
  if (type) {
    x->writing = 1;
    x->wlimit = x->buffer + TOOLFILE_BUFSIZE;
  }
  return x;
}

// Reads in place, without a copy. The handle is locked because cursor and limit point straight
// into its block, and it stays the caller's: closing restores its state but does not dispose of
// it.
t_toolfile *toolfile_newfromhandle(Handle h, t_atom_long length) {
  if (!h || length < 0) return nullptr;
  t_toolfile *x = alloc();
  if (!x) return nullptr;
  x->memory = h;
  x->memstate = HGetState(h);
  HLock(h);
  x->ismemory = 1;
  // A length beyond the block is cut to it: 100 asked of a 60-byte handle gives 60.
  t_atom_long size = std::min<t_atom_long>(length, (t_atom_long)GetHandleSize(h));
  x->cursor = (unsigned char *)*h;
  x->limit = x->cursor + size;
  return x;
}

// Returns 0 to 255, so -1 can only mean the end, a failed read or a null toolfile.
t_atom_long toolfile_getc(t_toolfile *x) {
  if (!x) return -1;
  if (x->cursor >= x->limit && !refill(x)) {
    x->atend = 1;
    return -1;
  }
  return *x->cursor++;
}

// Whole runs of the buffer at a time, refilled as toolfile_getc does.
t_atom_long toolfile_fread(t_toolfile *x, void *buffer, t_atom_long n) {
  if (!x) return 0;
  auto *out = (unsigned char *)buffer;
  t_atom_long i = 0;
  while (i < n) {
    if (x->cursor >= x->limit && !refill(x)) {
      x->atend = 1;
      break;
    }
    // With an empty buffer and n of 600, the first pass copies 512 bytes and the second, after a
    // refill, the other 88.
    t_atom_long k = std::min<t_atom_long>(n - i, (t_atom_long)(x->limit - x->cursor));
    std::memcpy(out + i, x->cursor, (size_t)k);
    x->cursor += k;
    i += k;
  }
  return i;
}

// Values are stored high byte first: 00 00 01 02 reads as 258. The result counts whole values, and
// the bytes of a cut-off last one are used up.
t_atom_long toolfile_readlongs(t_atom_long n, t_toolfile *x, int32_t *values) {
  for (t_atom_long i = 0; i < n; i++) {
    unsigned char b[4];
    if (toolfile_fread(x, b, 4) != 4) return i;
    values[i] = (int32_t)((uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3]);
  }
  return n;
}

t_atom_long toolfile_readshorts(t_atom_long n, t_toolfile *x, int16_t *values) {
  for (t_atom_long i = 0; i < n; i++) {
    unsigned char b[2];
    if (toolfile_fread(x, b, 2) != 2) return i;
    values[i] = (int16_t)(b[0] << 8 | b[1]);
  }
  return n;
}

// A full buffer is written only when the next byte arrives, so byte 512 waits in memory until byte
// 513, a flush, a seek or the close.
t_atom_long toolfile_putc(t_toolfile *x, t_atom_long c) {
  if (!x || !x->writing || !x->wlimit) return -1;
  if (x->cursor >= x->wlimit && write_out(x)) return -1;
  *x->cursor++ = (unsigned char)c;
  return 0;
}

// Whole runs of the buffer at a time, written out as toolfile_putc does.
t_atom_long toolfile_fwrite(t_toolfile *x, const void *data, t_atom_long n) {
  if (!x || !x->writing || !x->wlimit) return 0;
  const auto *in = (const unsigned char *)data;
  t_atom_long i = 0;
  while (i < n) {
    // A buffer that could not be emptied takes nothing more.
    if (x->cursor >= x->wlimit && (write_out(x) || x->cursor >= x->wlimit)) break;
    t_atom_long k = std::min<t_atom_long>(n - i, (t_atom_long)(x->wlimit - x->cursor));
    std::memcpy(x->cursor, in + i, (size_t)k);
    x->cursor += k;
    i += k;
  }
  return i;
}

void toolfile_flush(t_toolfile *x) {
  if (x) write_out(x);
}

void toolfile_seek(t_toolfile *x, t_atom_long position) {
  if (!x) return;
  // Pending bytes belong at the old position, so they must go out before the file is moved.
  if (x->writing) write_out(x);
  if (x->ismemory) {
    auto *start = (unsigned char *)*x->memory;
    t_atom_long size = (t_atom_long)(x->limit - start);
    x->limit = start + size;
    x->cursor = start + std::clamp<t_atom_long>(position, 0, size);
  } else {
    if (x->file) sysfile_setpos(x->file, SYSFILE_FROMSTART, position);
    // Drops the bytes read ahead, so that the next read refills from the new position.
    x->cursor = x->limit = x->buffer;
  }
  x->atend = 0;
  x->readerr = 0;
}

t_atom_long toolfile_tell(t_toolfile *x) {
  if (!x) return 0;
  if (x->ismemory) return (t_atom_long)(x->cursor - (unsigned char *)*x->memory);
  t_atom_long pos = 0;
  if (x->file) sysfile_getpos(x->file, &pos);
  if (x->writing) return pos + (t_atom_long)(x->cursor - x->buffer);
  // The file stands at the end of what was buffered, so the unread part is taken off: 10 bytes
  // used of a first block of 512 gives 512 - 502 = 10.
  return pos - (t_atom_long)(x->limit - x->cursor);
}

// Turns a file reader into a memory reader over the rest of the file. Positions afterwards count
// from the point where it was called, not from the start of the file.
t_max_err toolfile_slurp(t_toolfile *x) {
  if (!x || x->ismemory || !x->file) return -1;
  t_atom_long pos = toolfile_tell(x), length = 0;
  if (sysfile_geteof(x->file, &length)) return -1;
  t_atom_long n = std::max<t_atom_long>(length - pos, 0);
  Handle h = NewHandle(n);
  if (!h) return -1;
  // The file is ahead of the reader by the bytes still buffered, so it is moved back to the
  // logical position first.
  sysfile_setpos(x->file, SYSFILE_FROMSTART, pos);
  t_atom_long count = n;
  if (n && (sysfile_read(x->file, &count, *h) || count != n)) {
    DisposeHandle(h);
    return -1;
  }
  sysfile_close(x->file);
  x->file = nullptr;
  x->writing = 0;
  x->wlimit = nullptr;
  x->memory = h;
  x->memstate = HGetState(h);
  HLock(h);
  x->ismemory = 1;
  x->cursor = (unsigned char *)*h;
  x->limit = x->cursor + n;
  x->atend = 0;
  return 0;
}

t_atom_long toolfile_checkversion(int32_t version, t_toolfile *x) {
  if (x) x->version = version;
  // Seeking to the current position moves nothing, but drops the buffered bytes and clears the end
  // and error marks.
  if (version == 5 && x) toolfile_seek(x, toolfile_tell(x));
  return version == 2 || version == 3 || version == 5 ? 0 : 1;
}

// Releases what the toolfile holds but not the record itself, which freeobject does after calling
// this.
void toolfile_close(t_toolfile *x) {
  if (!x) return;
  if (x->writing) write_out(x);
  if (x->ismemory && x->memory) HSetState(x->memory, x->memstate);
  if (x->file) sysfile_close(x->file);
  x->file = nullptr;
}

}  // extern "C"
