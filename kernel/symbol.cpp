// The symbol table: gensym finds or makes the one record of a text. Static symbols are searched
// first, lock-free (their table never changes after start-up); dynamic symbols live in 2048
// chains whose heads are published atomically, so lookups of existing names take no lock and
// only insertion holds the table's lock.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "kel/kel_console.h"
#include "kel/kel_critical.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"
#include "kernel_internal.h"

namespace {

struct DynamicSymbol {
  t_symbol sym;
  DynamicSymbol *next;
};

constexpr int kRecordsPerBlock = 160;
constexpr int kNameBlockSize = 2000;

t_symbol **static_slots = nullptr;                  // SYMBOL_STATIC_SLOTS entries
uint16_t static_hashes[SYMBOL_STATIC_SLOTS];         // the hash of each slot's name
uint64_t static_hash_seen[65536 / 64];               // which hashes some static name has
std::atomic<DynamicSymbol *> *chains = nullptr;     // SYMBOL_CHAINS heads
DynamicSymbol *record_block = nullptr;
int records_used = kRecordsPerBlock;
char *name_block = nullptr;
int name_used = kNameBlockSize;
t_critical symbol_lock = nullptr;

std::atomic<bool> context_on{false};
char context_digits[3] = {'0', '0', '0'};

uint16_t symbol_hash(const char *s) {
  uint16_t h = 0;
  for (; *s; s++) h = (uint16_t)(h + 4 * (int)(signed char)*s);
  return h;
}

t_symbol *static_find(const char *s, uint16_t h) {
  // Most dynamic names share no hash with a static one: their probe is skipped.
  if (!static_slots || !(static_hash_seen[h >> 6] & (1ull << (h & 63)))) return nullptr;
  for (int i = h % SYMBOL_STATIC_SLOTS; static_slots[i]; i = (i + 1) % SYMBOL_STATIC_SLOTS)
    if (static_hashes[i] == h && !std::strcmp(static_slots[i]->s_name, s)) return static_slots[i];
  return nullptr;
}

t_symbol *chain_find(const char *s, int chain) {
  for (DynamicSymbol *d = chains[chain].load(std::memory_order_acquire); d; d = d->next)
    if (!std::strcmp(d->sym.s_name, s)) return &d->sym;
  return nullptr;
}

// The C heap serves the first blocks at start-up; later blocks come from the pool, or from the
// C heap when the pool has none, so that gensym fails only when memory is truly exhausted.
void *block_alloc(size_t size, bool first) {
  if (first) return std::calloc(1, size);
  if (void *p = kel_getbytes(size)) return p;
  return std::calloc(1, size);
}

// Makes the record of a text known to be absent, with the lock held. Null when no block.
t_symbol *insert_locked(const char *s, int chain) {
  size_t len = std::strlen(s);
  if (len > SYMBOL_MAXNAME) len = SYMBOL_MAXNAME;
  bool need_records = records_used >= kRecordsPerBlock;
  bool need_names = name_used + (int)len + 1 > kNameBlockSize;
  DynamicSymbol *records = need_records ? (DynamicSymbol *)block_alloc(sizeof(DynamicSymbol) * kRecordsPerBlock, false) : record_block;
  char *names = need_names ? (char *)block_alloc(kNameBlockSize, false) : name_block;
  if (!records || !names) {
    // Nothing changes when either block cannot be had; a block just taken is kept for later.
    if (need_records && records) {
      record_block = records;
      records_used = 0;
    }
    if (need_names && names) {
      name_block = names;
      name_used = 0;
    }
    return nullptr;
  }
  if (need_records) {
    record_block = records;
    records_used = 0;
  }
  if (need_names) {
    name_block = names;
    name_used = 0;
  }
  DynamicSymbol *d = &record_block[records_used++];
  char *name = name_block + name_used;
  std::memcpy(name, s, len);
  name[len] = 0;
  name_used += (int)len + 1;
  d->sym.s_name = name;
  d->sym.s_thing = nullptr;
  d->next = chains[chain].load(std::memory_order_relaxed);
  chains[chain].store(d, std::memory_order_release);
  return &d->sym;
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
  if (chains) return;
  chains = new std::atomic<DynamicSymbol *>[SYMBOL_CHAINS];
  for (int i = 0; i < SYMBOL_CHAINS; i++) chains[i].store(nullptr, std::memory_order_relaxed);
  record_block = (DynamicSymbol *)block_alloc(sizeof(DynamicSymbol) * kRecordsPerBlock, true);
  records_used = 0;
  name_block = (char *)block_alloc(kNameBlockSize, true);
  name_used = 0;
  critical_new(&symbol_lock);
  symbol_statictable_init();
}

t_symbol *symbol_lookup(const char *s, short *chain) {
  uint16_t h = symbol_hash(s);
  if (t_symbol *found = static_find(s, h)) return found;
  if (t_symbol *found = chain_find(s, h & (SYMBOL_CHAINS - 1))) return found;
  if (chain) *chain = (short)(h & (SYMBOL_CHAINS - 1));
  return nullptr;
}

t_symbol *symbol_add(const char *s, short chain) {
  critical_enter(symbol_lock);
  t_symbol *sym = insert_locked(s, chain & (SYMBOL_CHAINS - 1));
  critical_exit(symbol_lock);
  return sym;
}

// The slow paths of gensym: the context rewrite and texts longer than a stored name.
static t_symbol *gensym_rewritten(const char *s, bool context) {
  char buf[SYMBOL_MAXNAME + 1];
  if (context) {
    std::memcpy(buf, context_digits, 3);
    std::strncpy(buf + 3, s + 3, SYMBOL_MAXNAME - 3);
  } else {
    // Search by the stored (cut) text, so that a long text always gives the same record.
    std::memcpy(buf, s, SYMBOL_MAXNAME);
  }
  buf[SYMBOL_MAXNAME] = 0;
  return gensym(buf);
}

t_symbol *gensym(const char *s) {
  if (!s) s = "";
  // A text with exactly three leading dashes takes the context number in their place.
  if (s[0] == '-' && s[1] == '-' && s[2] == '-' && s[3] != '-' && context_on.load(std::memory_order_relaxed))
    return gensym_rewritten(s, true);
  uint16_t h = 0;
  size_t len = 0;
  for (const char *p = s; *p; p++, len++) h = (uint16_t)(h + 4 * (int)(signed char)*p);
  if (len > SYMBOL_MAXNAME) return gensym_rewritten(s, false);
  if (!chains) symbol_init();
  if (t_symbol *found = static_find(s, h)) return found;
  int chain = h & (SYMBOL_CHAINS - 1);
  if (t_symbol *found = chain_find(s, chain)) return found;
  critical_enter(symbol_lock);
  // Another thread may have made it since the lock-free look.
  t_symbol *sym = chain_find(s, chain);
  if (!sym) sym = insert_locked(s, chain);
  critical_exit(symbol_lock);
  return sym;
}

void *utils_setcontext(void *, t_atom_long n) {
  // Truncating division and a remainder with the dividend's sign, as C gives them.
  context_digits[0] = (char)('0' + (n / 100) % 10);
  context_digits[1] = (char)('0' + (n / 10) % 10);
  context_digits[2] = (char)('0' + n % 10);
  return nullptr;
}

short utils_usecontext(short on) { return context_on.exchange(on != 0) ? 1 : 0; }

t_atom_long symbol_count(void) {
  post("%ld static symbols", (long)SYMBOL_STATIC_SLOTS);
  t_atom_long n = SYMBOL_STATIC_SLOTS;
  critical_enter(symbol_lock);
  for (int i = 0; i < SYMBOL_CHAINS; i++)
    for (DynamicSymbol *d = chains[i].load(std::memory_order_acquire); d; d = d->next) n++;
  critical_exit(symbol_lock);
  return n;
}

}  // extern "C"
