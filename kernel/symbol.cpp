// The symbol table: gensym finds or makes the one record of a text. Every name, the static ones
// in the program's data and the ones made at run time, is indexed by a well-mixed hash in one
// open-addressing table that doubles as it fills, so names that share the classic 16-bit sum
// (such as the digit names of unique symbols) still spread. Lookups take no lock: a slot is
// published once with its record, and a grown table is published whole. Only insertion holds
// the table's lock.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kel/kel_console.h"
#include "kel/kel_critical.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"
#include "kernel_internal.h"
#include "platsys/bigmem.h"

namespace {

constexpr int kRecordsPerBlock = 160;
constexpr int kNameBlockSize = 2000;
// Room for the static names and the thousand or so that start-up makes: each slot page of the
// first table is touched as the static names are placed, so it is no larger than a run needs.
constexpr size_t kFirstTableSlots = 2048;
static_assert((SYMBOL_STATIC_COUNT + 1) * 2 <= kFirstTableSlots, "the static names fit the first table");
// Once the index has this many slots, records and names come in blocks of kBigBlock bytes from
// the system's huge pages: a table of a million names fills its memory with few page faults.
constexpr size_t kBigTableSlots = size_t(1) << 17;
constexpr size_t kBigBlock = size_t(2) << 20;

// The head of a name: its first 20 bytes, and for a shorter name its terminator and zeros.
// Two heads are equal exactly when two names shorter than 20 characters are.
constexpr size_t kHead = 20;
struct Head {
  uint64_t a, b;
  uint32_t c;
  bool operator==(const Head &) const = default;
};

// A text's stored length (cut to the name limit), its head and the index's hash.
struct Key {
  size_t len;
  Head head;
  uint32_t hash;
};

// A slot of the index holds the head of its name, so that finding a name shorter than the head
// reads one cache line and neither the record nor the name.
struct Slot {
  t_symbol *sym;  // null while empty; set once, after the fields below (atomically)
  uint32_t hash;
  uint32_t head_c;
  uint64_t head_a, head_b;
};
static_assert(sizeof(Slot) == 32, "two slots to a cache line");

t_symbol *slot_sym(Slot &slot, std::memory_order order) { return std::atomic_ref<t_symbol *>(slot.sym).load(order); }

// The index. A table replaced by a larger one stays allocated, because a reader that loaded it
// may still be probing it; its successor links it.
struct Table {
  size_t mask;
  Slot *slots;
  Table *older;
};

std::atomic<Table *> table{nullptr};
size_t table_count = 0;  // records in the index, static and dynamic: changed with the lock
t_symbol *record_block = nullptr;
int records_used = kRecordsPerBlock;
int records_in_block = kRecordsPerBlock;
char *name_block = nullptr;
int name_used = kNameBlockSize;
int name_block_size = kNameBlockSize;
t_critical symbol_lock = nullptr;

std::atomic<bool> context_on{false};
// The three context digits, packed so that a thread reading them never sees a half-made set.
std::atomic<uint32_t> context_digits{'0' | '0' << 8 | '0' << 16};

// The classic 16-bit sum of a stored text: the chain index of symbol_lookup.
uint16_t symbol_hash(const char *s, size_t len) {
  uint16_t h = 0;
  for (size_t i = 0; i < len; i++) h = (uint16_t)(h + 4 * (int)(signed char)s[i]);
  return h;
}

constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;

// The hash of a name from its words: the name zero-padded to whole 8-byte words, at least three
// and up to the word that holds its terminator, each mixed in, with a full mix at the end so
// that names differing in one digit land far apart. A short name always takes three words, so
// that its key is computed without a loop.
inline uint64_t hash_step(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0xff51afd7ed558ccdull;
  return h ^ (h >> 32);
}
inline uint32_t hash_finish(uint64_t h) {
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return (uint32_t)h;
}
constexpr size_t kShortWords = 3;

// The key of a text by reading it a byte at a time: for texts that end near a page boundary,
// names of 24 characters or more, and texts longer than the name limit (cut to it).
Key key_slow(const char *s) {
  Key k{};
  k.len = strnlen(s, SYMBOL_MAXNAME);
  uint64_t h = 0x9e3779b97f4a7c15ull ^ k.len;
  const size_t words = k.len / 8 + 1 > kShortWords ? k.len / 8 + 1 : kShortWords;
  for (size_t i = 0; i < words; i++) {
    uint64_t w = 0;
    const size_t n = i * 8 >= k.len ? 0 : i * 8 + 8 <= k.len ? 8 : k.len - i * 8;
    std::memcpy(&w, s + i * 8, n);
    h = hash_step(h, w);
  }
  k.hash = hash_finish(h);
  char head[kHead] = {};
  std::memcpy(head, s, k.len < kHead ? k.len : kHead);
  std::memcpy(&k.head.a, head, 8);
  std::memcpy(&k.head.b, head + 8, 8);
  std::memcpy(&k.head.c, head + 16, 4);
  return k;
}

// The bytes of a word below its first zero byte, and their count (8 when it has none).
inline uint64_t zero_flags(uint64_t w) { return (w - kOnes) & ~w & kHighs; }

// The key of a text, reading its first 24 bytes as three words when they lie in one page, so
// that a short name takes no loop and no call. Bytes past the terminator are read but masked
// off; they may lie outside the text's own allocation, which the sanitizers must not flag.
__attribute__((no_sanitize("address", "thread"))) inline bool key_fast(const char *s, Key &k) {
  if (((uintptr_t)s & 4095) > 4096 - 24) return false;
  // Plain unaligned loads: a library copy would be seen by the sanitizers' interceptors.
  typedef uint64_t loose_word __attribute__((aligned(1), may_alias));
  const loose_word *words = reinterpret_cast<const loose_word *>(s);
  uint64_t w0 = words[0], w1 = words[1], w2 = words[2];
  const uint64_t z0 = zero_flags(w0), z1 = zero_flags(w1), z2 = zero_flags(w2);
  // The lowest flagged byte is the first zero (flags above it may be false).
  if (z0) {
    const int byte = __builtin_ctzll(z0) / 8;
    w0 &= (1ull << 8 * byte) - 1, w1 = 0, w2 = 0;
    k.len = (size_t)byte;
  } else if (z1) {
    const int byte = __builtin_ctzll(z1) / 8;
    w1 &= (1ull << 8 * byte) - 1, w2 = 0;
    k.len = (size_t)(8 + byte);
  } else if (z2) {
    const int byte = __builtin_ctzll(z2) / 8;
    w2 &= (1ull << 8 * byte) - 1;
    k.len = (size_t)(16 + byte);
  } else {
    return false;
  }
  uint64_t h = 0x9e3779b97f4a7c15ull ^ k.len;
  h = hash_step(hash_step(hash_step(h, w0), w1), w2);
  k.hash = hash_finish(h);
  k.head = {w0, w1, (uint32_t)w2};
  return true;
}

inline Key key_of(const char *s) {
  Key k;
  if (key_fast(s, k)) return k;
  return key_slow(s);
}

Head slot_head(const Slot &slot) { return {slot.head_a, slot.head_b, slot.head_c}; }

// Whether a slot holds the text: by the head alone when the text is shorter than the head
// (the head takes in the terminator), else by the head and the rest of the stored name.
inline bool slot_holds(const Slot &slot, t_symbol *sym, const char *s, const Key &k) {
  if (slot.hash != k.hash || !(slot_head(slot) == k.head)) return false;
  if (k.len < kHead) return true;
  const char *rest = sym->s_name + kHead;
  const size_t n = k.len - kHead;
  return !std::strncmp(rest, s + kHead, n) && !rest[n];
}

// Whether a slot's hash and head are the key's, as one comparison: an empty slot (all zeros)
// is told apart by its record, which the caller checks.
// The fields are read as relaxed atomics: a slot of the line may be filled meanwhile, and its
// record, read first, decides whether they count.
template <typename T>
inline T relaxed(const T &field) {
  return std::atomic_ref<T>(const_cast<T &>(field)).load(std::memory_order_relaxed);
}
inline bool slot_heads(const Slot &slot, const Key &k) {
  return ((relaxed(slot.hash) ^ k.hash) | (relaxed(slot.head_a) ^ k.head.a) | (relaxed(slot.head_b) ^ k.head.b) |
          (relaxed(slot.head_c) ^ k.head.c)) == 0;
}

// Looks in the two slots of the home slot's cache line first, choosing without a branch on
// what they hold, so that the usual case (the name lies in its home line) takes one memory
// access and no mispredicted branch; a slot of the line before the home slot can only match
// when it holds the name. Otherwise the probe runs from the home slot to the first empty one.
inline t_symbol *table_find(const char *s, const Key &k) {
  Table *t = table.load(std::memory_order_acquire);
  const size_t home = k.hash & t->mask;
  Slot *line = &t->slots[home & ~size_t(1)];
  t_symbol *first = slot_sym(line[0], std::memory_order_acquire);
  t_symbol *second = slot_sym(line[1], std::memory_order_acquire);
  // Masks rather than conditions, which the compiler would turn into branches on which of
  // the two slots holds the name: a coin toss for the predictor.
  const uintptr_t in_first = -(uintptr_t)slot_heads(line[0], k);
  const uintptr_t in_second = -(uintptr_t)slot_heads(line[1], k) & ~in_first;
  t_symbol *hit = (t_symbol *)(((uintptr_t)first & in_first) | ((uintptr_t)second & in_second));
  if (hit) [[likely]] {
    if (k.len < kHead || slot_holds(in_first ? line[0] : line[1], hit, s, k)) return hit;
  }
  // The plain probe, from the home slot (its line is in the cache by now).
  for (size_t i = home;; i = (i + 1) & t->mask) {
    Slot &slot = t->slots[i];
    t_symbol *sym = slot_sym(slot, std::memory_order_acquire);
    if (!sym) return nullptr;
    if (slot_holds(slot, sym, s, k)) return sym;
  }
}

// Puts a record into the first free slot of its probe sequence: the slot's fields first, then
// the record, so that a reader who sees the record sees them.
void place(Table *t, t_symbol *sym, uint32_t hash, const Head &head) {
  size_t i = hash & t->mask;
  while (slot_sym(t->slots[i], std::memory_order_relaxed)) i = (i + 1) & t->mask;
  Slot &slot = t->slots[i];
  std::atomic_ref<uint32_t>(slot.hash).store(hash, std::memory_order_relaxed);
  std::atomic_ref<uint64_t>(slot.head_a).store(head.a, std::memory_order_relaxed);
  std::atomic_ref<uint64_t>(slot.head_b).store(head.b, std::memory_order_relaxed);
  std::atomic_ref<uint32_t>(slot.head_c).store(head.c, std::memory_order_relaxed);
  std::atomic_ref<t_symbol *>(slot.sym).store(sym, std::memory_order_release);
}

// The slots come zeroed from the system (an empty slot is all zeros), on huge pages once the
// table is large.
Table *table_new(size_t slots, Table *older) {
  void *memory = sysbig_alloc(slots * sizeof(Slot));
  if (!memory) return nullptr;
  Table *t = new (std::nothrow) Table{slots - 1, static_cast<Slot *>(memory), older};
  if (!t) sysbig_free(memory, slots * sizeof(Slot));
  return t;
}

// Doubles the index once it is half full; the larger table is filled before it is published.
// When it cannot be had the old one takes records while two slots are left, so that every
// probe still ends at an empty slot.
bool make_room_locked() {
  Table *t = table.load(std::memory_order_relaxed);
  size_t slots = t->mask + 1;
  if ((table_count + 1) * 2 <= slots) return true;
  Table *bigger = table_new(slots * 2, t);
  if (!bigger) return table_count + 2 < slots;
  for (size_t i = 0; i < slots; i++) {
    Slot &slot = t->slots[i];
    if (t_symbol *sym = slot_sym(slot, std::memory_order_relaxed)) place(bigger, sym, slot.hash, slot_head(slot));
  }
  table.store(bigger, std::memory_order_release);
  return true;
}

// The C heap serves the first blocks at start-up; later blocks come from the pool, or from the
// C heap when the pool has none, so that gensym fails only when memory is truly exhausted.
void *block_alloc(size_t size, bool first) {
  if (first) return std::calloc(1, size);
  if (void *p = kel_getbytes(size)) return p;
  return std::calloc(1, size);
}

// Whether records and names are taken in big blocks: once the index is large.
bool big_blocks() { return table.load(std::memory_order_relaxed)->mask + 1 >= kBigTableSlots; }

// Makes the record of a text known to be absent, with the lock held. Null when no block.
t_symbol *insert_locked(const char *s, const Key &k) {
  const bool big = big_blocks();
  const int record_count = big ? int(kBigBlock / sizeof(t_symbol)) : kRecordsPerBlock;
  const int names_size = big ? int(kBigBlock) : kNameBlockSize;
  bool need_records = records_used >= records_in_block;
  bool need_names = name_used + (int)k.len + 1 > name_block_size;
  t_symbol *records = record_block;
  if (need_records)
    records = (t_symbol *)(big ? sysbig_alloc(kBigBlock) : block_alloc(sizeof(t_symbol) * kRecordsPerBlock, false));
  char *names = name_block;
  if (need_names) names = (char *)(big ? sysbig_alloc(kBigBlock) : block_alloc(kNameBlockSize, false));
  // Nothing changes when a block cannot be had; a block just taken is kept for later.
  if (need_records && records) {
    record_block = records;
    records_used = 0;
    records_in_block = record_count;
  }
  if (need_names && names) {
    name_block = names;
    name_used = 0;
    name_block_size = names_size;
  }
  if (!records || !names || !make_room_locked()) return nullptr;
  t_symbol *sym = &record_block[records_used++];
  char *name = name_block + name_used;
  std::memcpy(name, s, k.len);
  name[k.len] = 0;
  name_used += (int)k.len + 1;
  sym->s_name = name;
  sym->s_thing = nullptr;
  place(table.load(std::memory_order_relaxed), sym, k.hash, k.head);
  table_count++;
  return sym;
}

// Makes the record of a text not found without the lock: out of line, so that a look-up's
// frame stays small.
__attribute__((noinline)) t_symbol *gensym_insert(const char *s, const Key &k) {
  critical_enter(symbol_lock);
  // Another thread may have made it since the lock-free look.
  t_symbol *sym = table_find(s, k);
  if (!sym) sym = insert_locked(s, k);
  critical_exit(symbol_lock);
  return sym;
}

// Finds or makes the symbol of a text taken as it stands (no context rewrite). A text longer
// than the name limit is found and stored by its cut form, so it always gives the same record.
t_symbol *gensym_text(const char *s) {
  if (!table.load(std::memory_order_acquire)) [[unlikely]]
    symbol_init();
  const Key k = key_of(s);
  if (t_symbol *found = table_find(s, k)) [[likely]]
    return found;
  return gensym_insert(s, k);
}

}  // namespace

extern "C" {

// The static records are indexed with the names made at run time: one search finds either.
void symbol_init(void) {
  if (table.load(std::memory_order_acquire)) return;
  record_block = (t_symbol *)block_alloc(sizeof(t_symbol) * kRecordsPerBlock, true);
  records_used = 0;
  name_block = (char *)block_alloc(kNameBlockSize, true);
  name_used = 0;
  critical_new(&symbol_lock);
  Table *t = table_new(kFirstTableSlots, nullptr);
  for (int i = 0; i < SYMBOL_STATIC_COUNT; i++) {
    const Key k = key_slow(symbol_statics[i].s_name);
    place(t, &symbol_statics[i], k.hash, k.head);
  }
  table_count = SYMBOL_STATIC_COUNT;
  table.store(t, std::memory_order_release);
}

// The chain index is the text's classic hash cut to 11 bits. The index places records by its
// own hash, so symbol_add needs only the text; it takes the chain for its callers' sake and,
// as gensym does, never makes a second record of a text that has one.
t_symbol *symbol_lookup(const char *s, short *chain) {
  if (!s) s = "";
  if (!table.load(std::memory_order_acquire)) symbol_init();
  const Key k = key_of(s);
  if (t_symbol *found = table_find(s, k)) return found;
  if (chain) *chain = (short)(symbol_hash(s, k.len) & (SYMBOL_CHAINS - 1));
  return nullptr;
}

t_symbol *symbol_add(const char *s, short) { return gensym_text(s ? s : ""); }

t_symbol *gensym(const char *s) {
  if (!s) s = "";
  // A text with exactly three leading dashes takes the context number in their place. The
  // result is used as it stands: digits that are themselves dashes (a negative context
  // number) must not start another rewrite.
  if (s[0] == '-' && s[1] == '-' && s[2] == '-' && s[3] != '-' && context_on.load(std::memory_order_relaxed)) {
    char buf[SYMBOL_MAXNAME + 1];
    uint32_t digits = context_digits.load(std::memory_order_relaxed);
    for (int i = 0; i < 3; i++) buf[i] = (char)(digits >> 8 * i);
    size_t rest = strnlen(s + 3, SYMBOL_MAXNAME - 3);
    std::memcpy(buf + 3, s + 3, rest);
    buf[3 + rest] = 0;
    return gensym_text(buf);
  }
  return gensym_text(s);
}

void *utils_setcontext(void *, t_atom_long n) {
  // Truncating division and a remainder with the dividend's sign, as C gives them.
  uint32_t d0 = (uint8_t)('0' + (n / 100) % 10), d1 = (uint8_t)('0' + (n / 10) % 10), d2 = (uint8_t)('0' + n % 10);
  context_digits.store(d0 | d1 << 8 | d2 << 16, std::memory_order_relaxed);
  return nullptr;
}

short utils_usecontext(short on) { return context_on.exchange(on != 0) ? 1 : 0; }

t_atom_long symbol_count(void) {
  post("%ld static symbols", (long)SYMBOL_STATIC_SLOTS);
  if (!table.load(std::memory_order_acquire)) symbol_init();
  critical_enter(symbol_lock);
  t_atom_long n = SYMBOL_STATIC_SLOTS + (t_atom_long)(table_count - SYMBOL_STATIC_COUNT);
  critical_exit(symbol_lock);
  return n;
}

}  // extern "C"
