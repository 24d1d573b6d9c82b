// The picture object: made by the object maker's "picture", bound to "#K" so that the "#K"
// lines that follow fill it with words, each the big-endian reading of four picture bytes.
// Its lines come from documents, so every index and count is checked before it is stored.
#include "shell/ui/picture.h"

#include <cstring>

#include "kel/kel_sysmem.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"

namespace {

// Words a "set" line of a saved picture holds at most.
constexpr t_atom_long kRunWords = 128;
// The largest picture a document may declare (64 MB): larger counts are damage, not pictures.
constexpr t_atom_long kMaxWords = t_atom_long(1) << 24;

t_messlist *picture_table = nullptr;

t_symbol *sym_K() { return gensym("#K"); }

void clear(t_picture *x) {
  if (x->p_data) DisposeHandle(x->p_data);
  if (x->p_filled) sysmem_freeptr(x->p_filled);
  x->p_data = nullptr;
  x->p_filled = nullptr;
  x->p_words = 0;
  x->p_nfilled = 0;
  x->p_splitlast = 0;
  x->p_reported = 0;
}

// "replace count": the old picture goes, and a fresh one of count words waits for its words.
void *picture_replace(t_picture *x, t_atom_long count) {
  clear(x);
  if (count < 0 || count > kMaxWords) {
    error("picture: bad size %ld", (long)count);
    return nullptr;
  }
  if (!count) return nullptr;
  x->p_data = NewHandleClear(Size(count) * 4);
  x->p_filled = (uint8_t *)sysmem_newptrclear(count);
  if (!x->p_data || !x->p_filled) {
    clear(x);
    error("picture: out of memory for %ld words", (long)count);
    return nullptr;
  }
  x->p_words = count;
  return nullptr;
}

// "set index words...": the words stored from index on. Words outside the declared count,
// and words that are no numbers, are refused with one error for the line.
void *picture_set(t_picture *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 2) return nullptr;
  if (argv[0].a_type != A_LONG) {
    error("picture: set: bad index");
    return nullptr;
  }
  const t_atom_long index = argv[0].a_w.w_long;
  const long n = argc - 1;
  if (!x->p_data || index < 0 || index > x->p_words || n > x->p_words - index) {
    error("picture: set %ld with %ld words: outside the picture's %ld words", (long)index, n, (long)x->p_words);
    return nullptr;
  }
  auto *bytes = reinterpret_cast<uint8_t *>(*x->p_data);
  for (long k = 0; k < n; k++) {
    const t_atom &a = argv[1 + k];
    if (a.a_type != A_LONG) {
      error("picture: set %ld: word %ld is no number", (long)index, k);
      return nullptr;
    }
    const auto word = uint32_t(a.a_w.w_long);
    const t_atom_long at = index + k;
    uint8_t *p = bytes + size_t(at) * 4;
    p[0] = uint8_t(word >> 24);
    p[1] = uint8_t(word >> 16);
    p[2] = uint8_t(word >> 8);
    p[3] = uint8_t(word);
    if (!x->p_filled[at]) {
      x->p_filled[at] = 1;
      x->p_nfilled++;
    }
  }
  if (index + n == x->p_words) x->p_splitlast = int16_t(n == 1 && index > 0);
  return nullptr;
}

void *picture_free(t_picture *x) {
  if (sym_K()->s_thing == &x->p_ob) sym_K()->s_thing = nullptr;
  clear(x);
  return nullptr;
}

// "#N picture": a picture without data, bound to "#K" for the lines that follow.
void *picture_new(t_symbol *, long, t_atom *) {
  if (kel_memislow) return nullptr;
  auto *x = (t_picture *)newobject(picture_table);
  if (!x) return nullptr;
  x->p_data = nullptr;
  x->p_filled = nullptr;
  x->p_words = x->p_nfilled = 0;
  x->p_splitlast = x->p_owned = x->p_reported = 0;
  sym_K()->s_thing = &x->p_ob;
  return x;
}

void addwords(t_binbuf *b, const uint8_t *bytes, t_atom_long from, t_atom_long count) {
  t_atom line[3 + kRunWords];
  atom_setsym(line, sym_K());
  atom_setsym(line + 1, gensym("set"));
  atom_setlong(line + 2, from);
  for (t_atom_long k = 0; k < count; k++) {
    const uint8_t *p = bytes + size_t(from + k) * 4;
    // Printed as a signed 32-bit number, so the text is the same on every machine.
    atom_setlong(line + 3 + k, int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]));
  }
  binbuf_insert(b, nullptr, short(3 + count), line);
}

}  // namespace

t_picture *picture_of(t_object *x) {
  if (!picture_table || !x || !object_isvalid(x)) return nullptr;
  return x->o_messlist == picture_table + 1 ? (t_picture *)x : nullptr;
}

bool picture_complete(const t_picture *x) {
  return x && x->p_data && x->p_words >= 3 && x->p_nfilled == x->p_words;
}

void picture_save(const t_picture *x, t_binbuf *b) {
  binbuf_vinsert(b, "ss", _sym_N, gensym("picture"));
  binbuf_vinsert(b, "ssl", sym_K(), gensym("replace"), x->p_words);
  if (!x->p_data) return;
  const auto *bytes = reinterpret_cast<const uint8_t *>(*x->p_data);
  // A last word of 1 to 3 bytes goes on a line of its own.
  const t_atom_long runs = x->p_splitlast ? x->p_words - 1 : x->p_words;
  for (t_atom_long from = 0; from < runs; from += kRunWords)
    addwords(b, bytes, from, runs - from < kRunWords ? runs - from : kRunWords);
  if (runs < x->p_words) addwords(b, bytes, runs, 1);
}

void picture_classinit(void) {
  if (picture_table) return;
  t_creatorentry creator{gensym("picture"), nullptr, {}};
  class_begin(&creator, gensym("picture"), 0, nullptr);
  setup(&picture_table, nullptr, (method)picture_free, (short)sizeof(t_picture), nullptr, 0);
  addmess((method)picture_replace, "replace", A_LONG, 0);
  addmess((method)picture_set, "set", A_GIMME, 0);
  addmess((method)nullfn, "update", 0);
  class_end(&picture_table);
  object_maker_addcreator(gensym("picture"), (method)picture_new, A_GIMME, 0);
}
