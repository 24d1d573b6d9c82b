// Memory Manager over the C heap: a handle points at a master record whose first field is the
// block's address, so the block can move when it grows while the handle stays the same.
// Large blocks come straight from the system in 2 MB units backed by huge pages.
#include "toolbox/memory.h"

#include <atomic>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platsys/bigmem.h"

namespace {

struct MasterRecord {
  char *block;  // first, so that a Handle (char **) is the record's address
  Size size;
  SignedByte state;
  size_t capacity;  // the system block's length for a large block; 0 for a C-heap block
};

// Blocks from this size on (a document's text, a long list's atoms) are taken from the system
// in 2 MB units with huge pages: filling one costs a fault per 2 MB instead of one per page,
// and growing within its unit does not move it.
constexpr Size kBigHandle = 512 * 1024;
constexpr size_t kBigUnit = size_t(2) << 20;
size_t big_capacity(size_t size) { return (size + kBigUnit - 1) / kBigUnit * kBigUnit; }

// A new block of size bytes (a large one is always zeroed); *capacity as in MasterRecord.
char *block_new(Size size, bool clear, size_t *capacity) {
  if (size >= kBigHandle) {
    *capacity = big_capacity(size_t(size));
    return static_cast<char *>(sysbig_alloc(*capacity));
  }
  *capacity = 0;
  // Always a real block, even for size 0, so that *h is never null for a live handle.
  return static_cast<char *>(clear ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1));
}

void block_free(char *block, size_t capacity) {
  if (capacity)
    sysbig_free(block, capacity);
  else
    std::free(block);
}

// Gives an unlocked handle's block room for size bytes, keeping its contents up to the
// smaller size; false when no memory. A large block keeps its place while the size fits it
// and stays large; small sizes go back to the C heap.
bool block_resize(MasterRecord *rec, Size size) {
  if (rec->capacity && size >= kBigHandle / 2 && size_t(size) <= rec->capacity) return true;
  if (!rec->capacity && size < kBigHandle) {
    char *block = static_cast<char *>(std::realloc(rec->block, size ? size : 1));
    if (!block) return false;
    rec->block = block;
    return true;
  }
  // Across the boundary, or past a large block's end: a new block and a copy. A large block
  // at least doubles, so that a handle grown step by step is copied a few times only.
  size_t capacity = 0;
  char *block = size >= kBigHandle ? static_cast<char *>(sysbig_alloc(
                                         capacity = big_capacity(std::max(size_t(size), rec->capacity * 2))))
                                   : static_cast<char *>(std::malloc(size ? size : 1));
  if (!block) return false;
  std::memcpy(block, rec->block, size_t(std::min(size, rec->size)));
  block_free(rec->block, rec->capacity);
  rec->block = block;
  rec->capacity = capacity;
  return true;
}

thread_local OSErr tb_memerr = noErr;

std::atomic<GrowZoneProcPtr> grow_zone{nullptr};
std::atomic<int64_t> handle_bytes{0};
std::atomic<int64_t> handle_limit{0};
// Set while this thread's grow-zone procedure runs: what it allocates fails plainly.
thread_local bool in_grow_zone = false;

// Whether growing the handles' total by more bytes stays within the limit.
bool within_limit(int64_t more) {
  const int64_t limit = handle_limit.load(std::memory_order_relaxed);
  return !limit || more <= 0 || handle_bytes.load(std::memory_order_relaxed) + more <= limit;
}

// Tries an allocation of more bytes (try_once answers whether it succeeded), asking the
// grow-zone procedure for the shortfall and trying again while it frees something.
template <typename Try>
bool allocate_or_grow(int64_t more, Try try_once) {
  for (;;) {
    if (within_limit(more) && try_once()) return true;
    GrowZoneProcPtr gz = grow_zone.load();
    if (!gz || in_grow_zone) return false;
    const int64_t limit = handle_limit.load(std::memory_order_relaxed);
    int64_t missing = limit ? handle_bytes.load(std::memory_order_relaxed) + more - limit : more;
    if (missing <= 0) missing = more;
    in_grow_zone = true;
    const int32_t freed = gz(Size(std::min<int64_t>(missing, INT32_MAX)));
    in_grow_zone = false;
    if (!freed) return false;
  }
}

// Live handles, so that a bad handle is refused instead of read.
std::mutex live_mutex;
std::unordered_set<const void *> &live_handles() {
  static auto *set = new std::unordered_set<const void *>;  // outlives every handle
  return *set;
}

MasterRecord *record_of(Handle h) {
  if (!h) return nullptr;
  std::lock_guard<std::mutex> lock(live_mutex);
  return live_handles().count(h) ? reinterpret_cast<MasterRecord *>(h) : nullptr;
}

Handle new_handle(Size size, bool clear) {
  if (size < 0) {
    tb_memerr = memFullErr;
    return nullptr;
  }
  MasterRecord *rec = nullptr;
  char *block = nullptr;
  size_t capacity = 0;
  const bool made = allocate_or_grow(size, [&] {
    rec = static_cast<MasterRecord *>(std::malloc(sizeof(MasterRecord)));
    block = block_new(size, clear, &capacity);
    if (rec && block) return true;
    std::free(rec);
    if (block) block_free(block, capacity);
    return false;
  });
  if (!made) {
    tb_memerr = memFullErr;
    return nullptr;
  }
  handle_bytes.fetch_add(size, std::memory_order_relaxed);
  rec->block = block;
  rec->size = size;
  rec->state = 0;
  rec->capacity = capacity;
  Handle h = reinterpret_cast<Handle>(rec);
  {
    std::lock_guard<std::mutex> lock(live_mutex);
    live_handles().insert(h);
  }
  tb_memerr = noErr;
  return h;
}

}  // namespace

namespace tbx {
void set_memerr(OSErr err) { tb_memerr = err; }
}  // namespace tbx

extern "C" {

Handle NewHandle(Size size) { return new_handle(size, false); }
Handle NewHandleClear(Size size) { return new_handle(size, true); }

void DisposeHandle(Handle h) {
  if (!h) {
    tb_memerr = nilHandleErr;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(live_mutex);
    if (!live_handles().erase(h)) {
      tb_memerr = nilHandleErr;
      return;
    }
  }
  auto *rec = reinterpret_cast<MasterRecord *>(h);
  handle_bytes.fetch_sub(rec->size, std::memory_order_relaxed);
  block_free(rec->block, rec->capacity);
  std::free(rec);
  tb_memerr = noErr;
}

Size GetHandleSize(Handle h) {
  MasterRecord *rec = record_of(h);
  if (!rec) {
    tb_memerr = nilHandleErr;
    return 0;
  }
  tb_memerr = noErr;
  return rec->size;
}

void SetHandleSize(Handle h, Size size) {
  MasterRecord *rec = record_of(h);
  if (!rec) {
    tb_memerr = nilHandleErr;
    return;
  }
  if (size < 0) {
    tb_memerr = memFullErr;
    return;
  }
  if (size == rec->size) {
    tb_memerr = noErr;
    return;
  }
  // A locked block must not move; growing it is refused, as the Toolbox does, and shrinking
  // it keeps the block where it is (realloc may move a block even to shrink it).
  if (rec->state & kHandleLockedBit) {
    if (size > rec->size) {
      tb_memerr = memLockedErr;
      return;
    }
    handle_bytes.fetch_sub(rec->size - size, std::memory_order_relaxed);
    rec->size = size;
    tb_memerr = noErr;
    return;
  }
  const bool moved = allocate_or_grow(int64_t(size) - rec->size, [&] { return block_resize(rec, size); });
  if (!moved) {
    tb_memerr = memFullErr;
    return;
  }
  handle_bytes.fetch_add(int64_t(size) - rec->size, std::memory_order_relaxed);
  rec->size = size;
  tb_memerr = noErr;
}

OSErr MemError(void) { return tb_memerr; }

void HLock(Handle h) {
  if (MasterRecord *rec = record_of(h)) rec->state |= kHandleLockedBit;
}

void HUnlock(Handle h) {
  if (MasterRecord *rec = record_of(h)) rec->state &= ~kHandleLockedBit;
}

SignedByte HGetState(Handle h) {
  MasterRecord *rec = record_of(h);
  return rec ? rec->state : 0;
}

void HSetState(Handle h, SignedByte state) {
  if (MasterRecord *rec = record_of(h)) rec->state = state;
}

OSErr HandToHand(Handle *h) {
  MasterRecord *rec = h ? record_of(*h) : nullptr;
  if (!rec) return tb_memerr = nilHandleErr;
  Handle copy = new_handle(rec->size, false);
  if (!copy) return tb_memerr;
  std::memcpy(*copy, rec->block, rec->size);
  *h = copy;
  return tb_memerr = noErr;
}

OSErr PtrToHand(const void *src, Handle *dst, Size size) {
  Handle h = new_handle(size, false);
  if (!h) return tb_memerr;
  if (size) std::memcpy(*h, src, size);
  *dst = h;
  return tb_memerr = noErr;
}

OSErr PtrAndHand(const void *src, Handle h, Size size) {
  Size old = GetHandleSize(h);
  if (tb_memerr) return tb_memerr;
  // Nothing can be appended that a handle's size cannot hold, nor less than nothing.
  if (size < 0 || int64_t(old) + size > INT32_MAX) return tb_memerr = memFullErr;
  // The source may lie in the handle's own block, which can move as it grows: it is then
  // found again by its offset in the block.
  const char *from = static_cast<const char *>(src);
  const char *block = *h;
  bool inside = from >= block && from < block + old;
  Size offset = inside ? Size(from - block) : 0;
  SetHandleSize(h, old + size);
  if (tb_memerr) return tb_memerr;
  if (inside) from = *h + offset;
  if (size) std::memmove(*h + old, from, size);
  return noErr;
}

void HNoPurge(Handle h) {
  if (MasterRecord *rec = record_of(h)) rec->state &= ~kHandlePurgeableBit;
}

void HPurge(Handle h) {
  if (MasterRecord *rec = record_of(h)) rec->state |= kHandlePurgeableBit;
}

void BlockMove(const void *src, void *dst, Size size) {
  if (size > 0) std::memmove(dst, src, size);
}

void BlockMoveData(const void *src, void *dst, Size size) { BlockMove(src, dst, size); }

Ptr NewPtr(Size size) {
  Ptr p = size >= 0 ? static_cast<Ptr>(std::malloc(size ? size : 1)) : nullptr;
  tb_memerr = p ? noErr : memFullErr;
  return p;
}

Ptr NewPtrClear(Size size) {
  Ptr p = size >= 0 ? static_cast<Ptr>(std::calloc(1, size ? size : 1)) : nullptr;
  tb_memerr = p ? noErr : memFullErr;
  return p;
}

void DisposePtr(Ptr p) { std::free(p); }

Boolean tb_handle_isvalid(Handle h) { return record_of(h) != nullptr; }

void HSetCBit(Handle h) {
  if (MasterRecord *rec = record_of(h)) rec->state |= kHandleCBit;
}

void HClrCBit(Handle h) {
  if (MasterRecord *rec = record_of(h)) rec->state &= ~kHandleCBit;
}

void SetGrowZone(GrowZoneProcPtr growZone) { grow_zone.store(growZone); }
GrowZoneProcPtr tb_get_growzone(void) { return grow_zone.load(); }
void tb_memory_setlimit(Size bytes) { handle_limit.store(bytes > 0 ? bytes : 0, std::memory_order_relaxed); }
int64_t tb_memory_handlebytes(void) { return handle_bytes.load(std::memory_order_relaxed); }

}  // extern "C"
