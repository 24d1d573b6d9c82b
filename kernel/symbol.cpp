// The symbol table: gensym finds or makes the one record of a text. Static symbols are searched
// first, in their fixed slots. Dynamic symbols are indexed by a well-mixed hash in an
// open-addressing table that doubles as it fills, so names that share the classic 16-bit sum
// (such as the digit names of unique symbols) still spread. Lookups of existing names take no
// lock: the static slots never change after start-up, a dynamic slot is published once with its
// record, and a grown table is published whole. Only insertion holds the table's lock.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kel/kel_console.h"
#include "kel/kel_critical.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"
#include "kernel_internal.h"

namespace {

constexpr int kRecordsPerBlock = 160;
constexpr int kNameBlockSize = 2000;
constexpr size_t kFirstTableSlots = 4096;

// A text's two hashes and its stored length (cut to the name limit).
struct Key {
  uint16_t sum;   // the classic hash: the static slot, and the chain index of symbol_lookup
  uint32_t hash;  // the dynamic index's hash (hash_key)
  size_t len;
};

// A slot of the dynamic index holds the head of its name, so that finding a short name reads
// one cache line and neither the record nor the name block.
constexpr size_t kHead = 20;
struct Slot {
  std::atomic<t_symbol *> sym;  // null while empty; set once, after the fields below
  uint32_t hash;
  char head[kHead];             // the name's first bytes, its terminator and zeros after it
};
static_assert(sizeof(Slot) == 32, "two slots to a cache line");

// The dynamic index. A table replaced by a larger one stays allocated, because a reader that
// loaded it may still be probing it; its successor links it.
struct Table {
  size_t mask;
  Slot *slots;
  Table *older;
};

t_symbol **static_slots = nullptr;                  // SYMBOL_STATIC_SLOTS entries
uint16_t static_hashes[SYMBOL_STATIC_SLOTS];         // the hash of each slot's name
uint64_t static_hash_seen[65536 / 64];               // which hashes some static name has
std::atomic<Table *> table{nullptr};
size_t dynamic_count = 0;                            // with the lock
t_symbol *record_block = nullptr;
int records_used = kRecordsPerBlock;
char *name_block = nullptr;
int name_used = kNameBlockSize;
t_critical symbol_lock = nullptr;

std::atomic<bool> context_on{false};
// The three context digits, packed so that a thread reading them never sees a half-made set.
std::atomic<uint32_t> context_digits{'0' | '0' << 8 | '0' << 16};

uint16_t symbol_hash(const char *s) {
  uint16_t h = 0;
  for (; *s; s++) h = (uint16_t)(h + 4 * (int)(signed char)*s);
  return h;
}

// The classic hash and the stored length of a text; the static search needs no more.
Key key_of(const char *s) {
  size_t len = strnlen(s, SYMBOL_MAXNAME);
  uint16_t sum = 0;
  for (size_t i = 0; i < len; i++) sum = (uint16_t)(sum + 4 * (int)(signed char)s[i]);
  return {sum, 0, len};
}

// The dynamic index's hash of the stored part of a text: eight bytes at a step and a full mix
// at the end, so that names differing in one digit land far apart.
void hash_key(const char *s, Key &k) {
  const size_t len = k.len;
  uint64_t h = 0x9e3779b97f4a7c15ull ^ len;
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  if (i < len) {
    // The last eight bytes when there are that many (overlapping the words taken), else the
    // few bytes one by one.
    uint64_t w = 0;
    if (len >= 8)
      std::memcpy(&w, s + len - 8, 8);
    else
      for (size_t b = 0; b < len; b++) w |= (uint64_t)(uint8_t)s[b] << 8 * b;
    h = (h ^ w) * 0xff51afd7ed558ccdull;
  }
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  k.hash = (uint32_t)h;
}

// Whether a stored name is the text cut to len characters.
bool same_name(const char *name, const char *s, size_t len) { return !std::strncmp(name, s, len) && !name[len]; }

t_symbol *static_find(const char *s, const Key &k) {
  // Most dynamic names share no hash with a static one: their probe is skipped.
  uint16_t h = k.sum;
  if (!static_slots || !(static_hash_seen[h >> 6] & (1ull << (h & 63)))) return nullptr;
  for (int i = h % SYMBOL_STATIC_SLOTS; static_slots[i]; i = (i + 1) % SYMBOL_STATIC_SLOTS)
    if (static_hashes[i] == h && same_name(static_slots[i]->s_name, s, k.len)) return static_slots[i];
  return nullptr;
}

// Whether a slot holds the text: by the head alone when the text is shorter than the head
// (the compare takes in the terminator), else by the head and the rest of the stored name.
bool slot_holds(const Slot &slot, t_symbol *sym, const char *s, size_t len) {
  if (len < kHead) return !std::memcmp(slot.head, s, len + 1);
  return !std::memcmp(slot.head, s, kHead) && same_name(sym->s_name + kHead, s + kHead, len - kHead);
}

t_symbol *dynamic_find(const char *s, const Key &k) {
  Table *t = table.load(std::memory_order_acquire);
  for (size_t i = k.hash & t->mask;; i = (i + 1) & t->mask) {
    const Slot &slot = t->slots[i];
    t_symbol *sym = slot.sym.load(std::memory_order_acquire);
    if (!sym) return nullptr;
    if (slot.hash == k.hash && slot_holds(slot, sym, s, k.len)) return sym;
  }
}

// Puts a record into the first free slot of its probe sequence: the slot's fields first, then
// the record, so that a reader who sees the record sees them.
void place(Table *t, t_symbol *sym, uint32_t hash, const char *head) {
  size_t i = hash & t->mask;
  while (t->slots[i].sym.load(std::memory_order_relaxed)) i = (i + 1) & t->mask;
  t->slots[i].hash = hash;
  std::memcpy(t->slots[i].head, head, kHead);
  t->slots[i].sym.store(sym, std::memory_order_release);
}

Table *table_new(size_t slots, Table *older) {
  Slot *s = new (std::nothrow) Slot[slots]();
  Table *t = s ? new (std::nothrow) Table{slots - 1, s, older} : nullptr;
  if (!t) delete[] s;
  return t;
}

// Doubles the index once it is half full; the larger table is filled before it is published.
// When it cannot be had the old one takes records while two slots are left, so that every
// probe still ends at an empty slot.
bool make_room_locked() {
  Table *t = table.load(std::memory_order_relaxed);
  size_t slots = t->mask + 1;
  if ((dynamic_count + 1) * 2 <= slots) return true;
  Table *bigger = table_new(slots * 2, t);
  if (!bigger) return dynamic_count + 2 < slots;
  for (size_t i = 0; i < slots; i++)
    if (t_symbol *sym = t->slots[i].sym.load(std::memory_order_relaxed))
      place(bigger, sym, t->slots[i].hash, t->slots[i].head);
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

// Makes the record of a text known to be absent, with the lock held. Null when no block.
t_symbol *insert_locked(const char *s, const Key &k) {
  bool need_records = records_used >= kRecordsPerBlock;
  bool need_names = name_used + (int)k.len + 1 > kNameBlockSize;
  t_symbol *records = need_records ? (t_symbol *)block_alloc(sizeof(t_symbol) * kRecordsPerBlock, false) : record_block;
  char *names = need_names ? (char *)block_alloc(kNameBlockSize, false) : name_block;
  // Nothing changes when a block cannot be had; a block just taken is kept for later.
  if (need_records && records) {
    record_block = records;
    records_used = 0;
  }
  if (need_names && names) {
    name_block = names;
    name_used = 0;
  }
  if (!records || !names || !make_room_locked()) return nullptr;
  t_symbol *sym = &record_block[records_used++];
  char *name = name_block + name_used;
  std::memcpy(name, s, k.len);
  name[k.len] = 0;
  name_used += (int)k.len + 1;
  sym->s_name = name;
  sym->s_thing = nullptr;
  char head[kHead] = {};
  std::memcpy(head, name, k.len < kHead ? k.len + 1 : kHead);
  place(table.load(std::memory_order_relaxed), sym, k.hash, head);
  dynamic_count++;
  return sym;
}

// Finds or makes the symbol of a text taken as it stands (no context rewrite). A text longer
// than the name limit is found and stored by its cut form, so it always gives the same record.
t_symbol *gensym_text(const char *s) {
  Key k = key_of(s);
  if (!table.load(std::memory_order_acquire)) symbol_init();
  if (t_symbol *found = static_find(s, k)) return found;
  hash_key(s, k);
  if (t_symbol *found = dynamic_find(s, k)) return found;
  critical_enter(symbol_lock);
  // Another thread may have made it since the lock-free look.
  t_symbol *sym = dynamic_find(s, k);
  if (!sym) sym = insert_locked(s, k);
  critical_exit(symbol_lock);
  return sym;
}

}  // namespace

extern "C" {

void symbol_statictable_init(void) {
  static_slots = (t_symbol **)std::calloc(SYMBOL_STATIC_SLOTS, sizeof(t_symbol *));
  for (int k = 0; k < SYMBOL_STATIC_COUNT; k++) {
    int i = symbol_hash(symbol_statics[k].s_name) % SYMBOL_STATIC_SLOTS;
    while (static_slots[i]) i = (i + 1) % SYMBOL_STATIC_SLOTS;
    static_slots[i] = &symbol_statics[k];
    static_hashes[i] = symbol_hash(symbol_statics[k].s_name);
    static_hash_seen[static_hashes[i] >> 6] |= 1ull << (static_hashes[i] & 63);
  }
}

void symbol_init(void) {
  if (table.load(std::memory_order_acquire)) return;
  record_block = (t_symbol *)block_alloc(sizeof(t_symbol) * kRecordsPerBlock, true);
  records_used = 0;
  name_block = (char *)block_alloc(kNameBlockSize, true);
  name_used = 0;
  critical_new(&symbol_lock);
  symbol_statictable_init();
  table.store(table_new(kFirstTableSlots, nullptr), std::memory_order_release);
}

// The chain index is the text's classic hash cut to 11 bits. The dynamic index places records
// by its own hash, so symbol_add needs only the text; it takes the index for its callers' sake
// and, as gensym does, never makes a second record of a text that has one.
t_symbol *symbol_lookup(const char *s, short *chain) {
  if (!s) s = "";
  Key k = key_of(s);
  if (!table.load(std::memory_order_acquire)) symbol_init();
  if (t_symbol *found = static_find(s, k)) return found;
  hash_key(s, k);
  if (t_symbol *found = dynamic_find(s, k)) return found;
  if (chain) *chain = (short)(k.sum & (SYMBOL_CHAINS - 1));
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
  t_atom_long n = SYMBOL_STATIC_SLOTS + (t_atom_long)dynamic_count;
  critical_exit(symbol_lock);
  return n;
}

}  // extern "C"
