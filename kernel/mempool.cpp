// The two small-block pools: free lists per size class over bump-allocated arenas, so that any
// thread can allocate without the C heap in the common case. Big blocks go to the C heap.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "kel/kel_console.h"
#include "kel/kel_critical.h"
#include "kel/kel_kernel.h"
#include "kel/kel_pool.h"
#include "kernel_internal.h"
#include "platsys/bigmem.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

struct mempool {
  char *bump;
  char *base;
  char *arena_end;
  char *lowwater;
  char *spare;
  void **freelists;
  long arenasize;
  long grain;
  long lists;
  long shift;
  long bigmask;
  long header;  // the arena's head: the link, and the registry's bitmap in the main pool
  bool slabs;   // arenas cut from huge-page blocks once it has grown (see slab_arena)
  long arenas;  // arenas asked for so far
  std::atomic<long> allocated;  // counted by every thread, big blocks included
  std::atomic<long> freed;
  t_critical lock;
};

t_mempool *kel_pool_a = nullptr;
t_mempool *kel_pool_b = nullptr;
volatile short kel_heapcall = 0;
volatile short kel_memislow = 0;

// The heap-call flag counts the threads inside a heap call, so it is up while any is.
void *heap_calloc(size_t count, size_t size) {
  __atomic_add_fetch(&kel_heapcall, 1, __ATOMIC_RELAXED);
  void *p = std::calloc(count, size);
  __atomic_sub_fetch(&kel_heapcall, 1, __ATOMIC_RELAXED);
  return p;
}

void heap_free(void *p) {
  __atomic_add_fetch(&kel_heapcall, 1, __ATOMIC_RELAXED);
  std::free(p);
  __atomic_sub_fetch(&kel_heapcall, 1, __ATOMIC_RELAXED);
}

namespace {

void *heap_alloc(size_t size) {
  __atomic_add_fetch(&kel_heapcall, 1, __ATOMIC_RELAXED);
  void *p = std::malloc(size);
  __atomic_sub_fetch(&kel_heapcall, 1, __ATOMIC_RELAXED);
  return p;
}

// Arenas are never returned, so once the main pool has grown past its first few arenas it
// cuts them from 2 MB blocks that ask for huge pages: a document of many objects then costs
// one page fault per 2 MB instead of one per 4 KB page, which otherwise dominates the time to
// make them. The first arenas come from the heap, so that a small run never clears a whole
// huge page. The blocks come zeroed.
constexpr long kSlabSize = 2l << 20;
constexpr long kHeapArenas = 2;
std::mutex slab_lock;
char *slab_next = nullptr;
char *slab_end = nullptr;
std::atomic<size_t> slab_taken{0};  // bytes of arenas handed out from the blocks

char *slab_arena(long size) {
  std::lock_guard<std::mutex> g(slab_lock);
  if (slab_end - slab_next < size) {
    auto *block = (char *)sysbig_alloc(kSlabSize);
    if (!block) return nullptr;
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker reads the heap's blocks, not mappings: the objects in these arenas
    // hold the only pointers to many heap blocks.
    __lsan_register_root_region(block, kSlabSize);
#endif
    slab_next = block;  // the rest of the old block (less than an arena) is left unused
    slab_end = block + kSlabSize;
  }
  char *arena = slab_next;
  slab_next += size;
  slab_taken.fetch_add((size_t)size, std::memory_order_relaxed);
  return arena;
}

long round_up(t_mempool *pool, long size) { return (size + pool->grain - 1) & ~(pool->grain - 1); }
bool is_big(t_mempool *pool, long rounded) { return rounded < 0 || (rounded & pool->bigmask); }

// Each arena begins with the address of the one before it, so that arenas left behind (whose
// blocks are still in use) stay reachable.
constexpr long kArenaLink = 16;

// Takes the current spare as the arena; the rest of the old arena is abandoned.
void take_spare(t_mempool *pool) {
  POOL_UNPOISON(pool->spare, pool->header);
  *(char **)pool->spare = pool->base;
  if (pool->header > kArenaLink) {
    std::memset(pool->spare + kArenaLink, 0, pool->header - kArenaLink);
    object_live_addarena(pool->spare);
  }
  pool->base = pool->spare;
  pool->bump = pool->spare + pool->header;
  pool->arena_end = pool->spare + pool->arenasize;
  pool->lowwater = pool->arena_end - 1024;
  pool->spare = nullptr;
}

// A pool; with live marks, its arenas hold the validity registry's bitmap (the main pool only).
t_mempool *mempool_make(t_atom_long grain, t_atom_long lists, t_atom_long arenasize, t_atom_long shift, bool live_marks) {
  auto *pool = new (std::nothrow) t_mempool{};
  if (!pool) return nullptr;
  pool->header = live_marks ? (long)LIVEARENA_HEADER : kArenaLink;
  pool->slabs = live_marks && arenasize <= kSlabSize && kSlabSize % arenasize == 0;
  pool->grain = grain;
  pool->lists = lists;
  pool->arenasize = arenasize;
  pool->shift = shift;
  pool->bigmask = 1 - grain * lists;
  pool->freelists = (void **)std::calloc(lists, sizeof(void *));
  critical_new(&pool->lock);
  mempool_refill(pool);
  if (pool->spare) take_spare(pool);
  mempool_refill(pool);
  return pool;
}

}  // namespace

extern "C" {

t_mempool *mempool_new(t_atom_long grain, t_atom_long lists, t_atom_long arenasize, t_atom_long shift) {
  return mempool_make(grain, lists, arenasize, shift, false);
}

void mempool_refill(t_mempool *pool) {
  if (!pool || pool->spare) return;
  pool->spare = pool->slabs && pool->arenas >= kHeapArenas ? slab_arena(pool->arenasize) : nullptr;
  pool->arenas++;
  if (!pool->spare) pool->spare = (char *)heap_alloc(pool->arenasize);
  if (pool->spare) POOL_POISON(pool->spare, pool->arenasize);
}

void *mempool_alloc(t_mempool *pool, t_atom_long size) {
  long rounded = size < 0 ? -1 : round_up(pool, size);
  pool->allocated.fetch_add(rounded, std::memory_order_relaxed);
  if (is_big(pool, rounded)) return rounded > 0 ? heap_alloc(rounded) : nullptr;

  lockout_raise();
  critical_enter(pool->lock);
  void *block = nullptr;
  bool went_low = false;
  char *new_arena = nullptr;
  long index = rounded >> pool->shift;
  if (rounded && pool->freelists[index]) {
    block = pool->freelists[index];
    POOL_UNPOISON(block, rounded);
    pool->freelists[index] = *(void **)block;
  } else {
    if (!pool->spare) mempool_refill(pool);
    if (!pool->spare && pool->bump + rounded > pool->lowwater) {
      went_low = true;
      __atomic_store_n(&kel_memislow, 1, __ATOMIC_RELAXED);
    }
    if (pool->bump + rounded > pool->arena_end) {
      if (!pool->spare) goto done;
      take_spare(pool);
      new_arena = pool->base;
      mempool_refill(pool);
    }
    block = pool->bump;
    POOL_UNPOISON(block, rounded);
    pool->bump += rounded;
  }
done:
  critical_exit(pool->lock);
  lockout_lower();
  // Posted after the lock is left: posting allocates from this same pool.
  if (kel_verbose && went_low) post("setting g_kel_memislow");
  if (kel_verbose && new_arena) post("ate new alloc %lx", (unsigned long)(uintptr_t)new_arena);
  return block;
}

void mempool_free(t_atom_long size, void *block, t_mempool *pool) {
  if (!block) return;
  long rounded = size < 0 ? -1 : round_up(pool, size);
  pool->freed.fetch_add(rounded, std::memory_order_relaxed);
  if (is_big(pool, rounded)) {
    heap_free(block);
    return;
  }
  if (!rounded) return;
  critical_enter(pool->lock);
  long index = rounded >> pool->shift;
  *(void **)block = pool->freelists[index];
  pool->freelists[index] = block;
  POOL_POISON(block, rounded);
  critical_exit(pool->lock);
}

void mempool_counters(t_mempool *pool, long *allocated, long *freed) {
  if (allocated) *allocated = pool ? pool->allocated.load() : 0;
  if (freed) *freed = pool ? pool->freed.load() : 0;
}

size_t mempool_mappedbytes(void) { return slab_taken.load(std::memory_order_relaxed); }

void mempool_resetcounters(t_mempool *pool) {
  if (!pool) return;
  pool->allocated = 0;
  pool->freed = 0;
}

void mempool_init(void) {
  if (kel_pool_a) return;
  kel_pool_a = mempool_make(LIVEARENA_GRAIN, 2048, LIVEARENA_SIZE, 3, true);
  kel_pool_b = mempool_new(16, 512, 0x8000, 4);
}

char *getbytes(short size) {
  if (size < 0) return nullptr;  // sizes of 32768 and more arrive negative
  if (!kel_pool_a) mempool_init();
  return (char *)mempool_alloc(kel_pool_a, size);
}

short freebytes(void *block, short size) {
  if (size == 0 || !block) return 0;
  mempool_free(size, block, kel_pool_a);
  return 0;
}

void *kel_getbytes(size_t size) {
  if (!kel_pool_a) mempool_init();
  if (size > 0x7fffffff) return nullptr;
  return mempool_alloc(kel_pool_a, (long)size);
}

void kel_freebytes(void *block, size_t size) {
  if (!block || !size) return;
  mempool_free((long)size, block, kel_pool_a);
}

}  // extern "C"
