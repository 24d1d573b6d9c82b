// Memory for externals: C heap blocks that know their size, and Toolbox handles.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kel/kel_sysmem.h"
#include "toolbox/memory.h"

namespace {

// Each pointer block is led by its size, kept at the alignment malloc gives.
constexpr size_t kHeader = alignof(std::max_align_t);

size_t &block_size(void *p) { return *(size_t *)((char *)p - kHeader); }

char *block_new(t_atom_long size, bool clear) {
  if (size < 0) return nullptr;
  char *raw = (char *)(clear ? std::calloc(1, kHeader + (size_t)size) : std::malloc(kHeader + (size_t)size));
  if (!raw) return nullptr;
  *(size_t *)raw = (size_t)size;
  return raw + kHeader;
}

char *block_resize(void *p, t_atom_long size, bool clear) {
  if (!p) return block_new(size, clear);
  if (size < 0) return nullptr;
  size_t old = block_size(p);
  char *raw = (char *)std::realloc((char *)p - kHeader, kHeader + (size_t)size);
  if (!raw) return nullptr;
  *(size_t *)raw = (size_t)size;
  if (clear && (size_t)size > old) std::memset(raw + kHeader + old, 0, (size_t)size - old);
  return raw + kHeader;
}

}  // namespace

extern "C" {

char *sysmem_newptr(t_atom_long size) { return block_new(size, false); }
char *sysmem_newptrclear(t_atom_long size) { return block_new(size, true); }
char *sysmem_resizeptr(void *p, t_atom_long size) { return block_resize(p, size, false); }
char *sysmem_resizeptrclear(void *p, t_atom_long size) { return block_resize(p, size, true); }
t_atom_long sysmem_ptrsize(void *p) { return p ? (t_atom_long)block_size(p) : 0; }

void sysmem_freeptr(void *p) {
  if (p) std::free((char *)p - kHeader);
}

void sysmem_copyptr(const void *src, void *dst, t_atom_long size) {
  if (src && dst && size > 0) std::memmove(dst, src, (size_t)size);
}

Handle sysmem_newhandle(t_atom_long size) { return NewHandle(size); }

t_atom_long sysmem_resizehandle(Handle h, t_atom_long size) {
  SetHandleSize(h, size);
  return MemError();
}

t_atom_long sysmem_handlesize(Handle h) { return GetHandleSize(h); }

void sysmem_freehandle(Handle h) { DisposeHandle(h); }
void disposhandle(Handle h) { DisposeHandle(h); }

t_atom_long sysmem_lockhandle(Handle h, t_atom_long lock) {
  if (!h) return 0;
  t_atom_long was = (uint8_t)HGetState(h) & 0x80;
  if (lock)
    HLock(h);
  else
    HUnlock(h);
  return was;
}

// A locked handle is unlocked so that it can grow, and locked again afterwards: the caller who
// locked it finds it still locked (at its new place).
t_atom_long sysmem_ptrandhand(void *src, Handle h, t_atom_long size) {
  if (!src || !h || !size) return -1;
  SignedByte state = HGetState(h);
  HUnlock(h);
  OSErr err = PtrAndHand(src, h, size);
  HSetState(h, state);
  return err;
}

}  // extern "C"
