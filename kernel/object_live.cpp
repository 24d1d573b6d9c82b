// The registry of live objects behind the validity test. An object in an arena of the main pool
// is marked by a bit in the arena's bitmap, found through a small insert-only index of arenas by
// address; any other object is kept in an open-addressed table of addresses. Lookups take no
// lock; changes to the table take a mutex. A table outgrown is kept, not freed, so that a reader
// still probing it never touches freed memory.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "kel/kel_class.h"
#include "kernel_internal.h"

namespace {

constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kTombstone = 1;

struct LiveTable {
  size_t mask;
  std::atomic<uintptr_t> *slots;
};

std::atomic<LiveTable *> live_table{nullptr};
std::mutex live_mutex;
size_t live_count = 0;
size_t live_used = 0;  // live entries plus tombstones
std::vector<LiveTable *> &retired() {
  static auto *tables = new std::vector<LiveTable *>;  // never destroyed: kept for the process
  return *tables;
}

size_t slot_of(uintptr_t p, size_t mask) {
  uint64_t h = (uint64_t)p * 0x9E3779B97F4A7C15ull;
  return (size_t)(h >> 17) & mask;
}

// The arenas by the 256 KB stretches of address they touch: an arena that does not start on
// such a boundary touches two, and is entered under both. A key is the stretch's number + 1
// (0 is empty); entries are set once and never removed, as arenas live as long as the process.
// When the index fills, later arenas are not entered and their objects go to the table.
constexpr int kStretchShift = 18;
constexpr size_t kArenaSlots = size_t(1) << 15;
struct ArenaSlot {
  std::atomic<uintptr_t> key;
  std::atomic<uintptr_t> base;
};
ArenaSlot arena_slots[kArenaSlots];
size_t arena_entries = 0;  // with live_mutex
std::atomic<size_t> marked_count{0};

size_t stretch_slot(uintptr_t key) { return (size_t)((key * 0x9E3779B97F4A7C15ull) >> 40) & (kArenaSlots - 1); }

void arena_enter(uintptr_t stretch, uintptr_t base) {
  const uintptr_t key = stretch + 1;
  size_t i = stretch_slot(key);
  while (arena_slots[i].key.load(std::memory_order_relaxed)) i = (i + 1) & (kArenaSlots - 1);
  arena_slots[i].base.store(base, std::memory_order_relaxed);
  arena_slots[i].key.store(key, std::memory_order_release);
  arena_entries++;
}

// The bitmap word and bit of an address that could be a block of an arena of the main pool;
// null when the address lies in no such arena or cannot begin a block there.
struct Mark {
  uint64_t *word;
  uint64_t bit;
};
Mark arena_mark(uintptr_t p) {
  const uintptr_t key = (p >> kStretchShift) + 1;
  for (size_t i = stretch_slot(key);; i = (i + 1) & (kArenaSlots - 1)) {
    const uintptr_t k = arena_slots[i].key.load(std::memory_order_acquire);
    if (!k) return {nullptr, 0};
    if (k != key) continue;
    const uintptr_t base = arena_slots[i].base.load(std::memory_order_relaxed);
    if (p < base || p >= base + LIVEARENA_SIZE) continue;
    const uintptr_t offset = p - base;
    if (offset < LIVEARENA_HEADER || offset % LIVEARENA_GRAIN) return {nullptr, 0};
    const size_t index = offset / LIVEARENA_GRAIN;
    return {(uint64_t *)(base + LIVEARENA_BITMAP) + index / 64, uint64_t(1) << (index % 64)};
  }
}

LiveTable *make_table(size_t capacity) {
  auto *t = new LiveTable;
  t->mask = capacity - 1;
  t->slots = new std::atomic<uintptr_t>[capacity];
  for (size_t i = 0; i < capacity; i++) t->slots[i].store(kEmpty, std::memory_order_relaxed);
  return t;
}

void put(LiveTable *t, uintptr_t p) {
  size_t i = slot_of(p, t->mask);
  while (true) {
    uintptr_t v = t->slots[i].load(std::memory_order_relaxed);
    if (v == kEmpty || v == kTombstone) {
      t->slots[i].store(p, std::memory_order_release);
      return;
    }
    i = (i + 1) & t->mask;
  }
}

// Rebuilds the table without tombstones, larger when it is more than a quarter full.
void rehash_locked() {
  LiveTable *old = live_table.load(std::memory_order_relaxed);
  size_t capacity = old ? old->mask + 1 : 1024;
  while (live_count * 4 >= capacity) capacity *= 2;
  LiveTable *t = make_table(capacity);
  if (old)
    for (size_t i = 0; i <= old->mask; i++) {
      uintptr_t v = old->slots[i].load(std::memory_order_relaxed);
      if (v != kEmpty && v != kTombstone) put(t, v);
    }
  live_used = live_count;
  live_table.store(t, std::memory_order_release);
  if (old) retired().push_back(old);
}

}  // namespace

size_t object_live_count() {
  std::lock_guard<std::mutex> lock(live_mutex);
  return live_count + marked_count.load(std::memory_order_relaxed);
}

void object_live_addarena(char *base) {
  const uintptr_t b = (uintptr_t)base;
  std::lock_guard<std::mutex> lock(live_mutex);
  const uintptr_t first = b >> kStretchShift, last = (b + LIVEARENA_SIZE - 1) >> kStretchShift;
  if ((arena_entries + 2) * 4 > kArenaSlots * 3) return;
  arena_enter(first, b);
  if (last != first) arena_enter(last, b);
}

extern "C" {

void object_live_add(void *x) {
  if (!x) return;
  if (Mark m = arena_mark((uintptr_t)x); m.word) {
    if (!(std::atomic_ref<uint64_t>(*m.word).fetch_or(m.bit, std::memory_order_release) & m.bit))
      marked_count.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::lock_guard<std::mutex> lock(live_mutex);
  LiveTable *t = live_table.load(std::memory_order_relaxed);
  if (!t || (live_used + 1) * 2 > t->mask + 1) {
    rehash_locked();
    t = live_table.load(std::memory_order_relaxed);
  }
  uintptr_t p = (uintptr_t)x;
  size_t i = slot_of(p, t->mask);
  // Already present: nothing to do; otherwise take the first free slot.
  for (size_t j = i;; j = (j + 1) & t->mask) {
    uintptr_t v = t->slots[j].load(std::memory_order_relaxed);
    if (v == p) return;
    if (v == kEmpty) break;
  }
  for (;; i = (i + 1) & t->mask) {
    uintptr_t v = t->slots[i].load(std::memory_order_relaxed);
    if (v == kEmpty || v == kTombstone) {
      if (v == kEmpty) live_used++;
      t->slots[i].store(p, std::memory_order_release);
      live_count++;
      return;
    }
  }
}

void object_live_remove(void *x) {
  if (!x) return;
  if (Mark m = arena_mark((uintptr_t)x); m.word) {
    if (std::atomic_ref<uint64_t>(*m.word).fetch_and(~m.bit, std::memory_order_acq_rel) & m.bit)
      marked_count.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  std::lock_guard<std::mutex> lock(live_mutex);
  LiveTable *t = live_table.load(std::memory_order_relaxed);
  if (!t) return;
  uintptr_t p = (uintptr_t)x;
  for (size_t i = slot_of(p, t->mask);; i = (i + 1) & t->mask) {
    uintptr_t v = t->slots[i].load(std::memory_order_relaxed);
    if (v == kEmpty) return;
    if (v == p) {
      t->slots[i].store(kTombstone, std::memory_order_release);
      live_count--;
      return;
    }
  }
}

int object_isvalid(const void *x) {
  if (!x) return 0;
  if (Mark m = arena_mark((uintptr_t)x); m.word) {
    if (!(std::atomic_ref<uint64_t>(*m.word).load(std::memory_order_acquire) & m.bit)) return 0;
    return __atomic_load_n(&((const t_object *)x)->o_magic, __ATOMIC_ACQUIRE) == KEL_MAGIC;
  }
  LiveTable *t = live_table.load(std::memory_order_acquire);
  if (!t) return 0;
  uintptr_t p = (uintptr_t)x;
  for (size_t i = slot_of(p, t->mask);; i = (i + 1) & t->mask) {
    uintptr_t v = t->slots[i].load(std::memory_order_acquire);
    if (v == p) return __atomic_load_n(&((const t_object *)x)->o_magic, __ATOMIC_ACQUIRE) == KEL_MAGIC;
    if (v == kEmpty) return 0;
  }
}

}  // extern "C"
