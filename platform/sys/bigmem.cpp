// Large zeroed blocks from anonymous mappings. A block of 2 MB or more is aligned to 2 MB and
// asks for transparent huge pages, so that filling it costs one fault per 2 MB instead of one
// per 4 KB and random reads over it rarely miss the address-translation caches.
#include "platsys/bigmem.h"

#include <sys/mman.h>

#include <cstdint>

namespace {
constexpr size_t kHuge = 2u << 20;
constexpr size_t kPage = 4096;

size_t rounded(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }
}  // namespace

extern "C" void *sysbig_alloc(size_t size) {
  if (size == 0) size = 1;
  if (size < kHuge) {
    void *p = mmap(nullptr, rounded(size, kPage), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
  }
  // Map a little more than asked and trim the ends, so that the block starts on a 2 MB boundary.
  const size_t length = rounded(size, kHuge);
  void *raw = mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = (uintptr_t)raw, aligned = (start + kHuge - 1) & ~(uintptr_t)(kHuge - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = aligned + length, raw_end = start + length + kHuge;
  if (raw_end > end) munmap((void *)end, raw_end - end);
  // Only advice: without huge pages the block works the same.
  madvise((void *)aligned, length, MADV_HUGEPAGE);
  return (void *)aligned;
}

extern "C" void sysbig_free(void *p, size_t size) {
  if (!p) return;
  if (size == 0) size = 1;
  munmap(p, size < kHuge ? rounded(size, kPage) : rounded(size, kHuge));
}
