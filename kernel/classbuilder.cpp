// The classic class interface: setup, addmess and their companions collect a class in a
// builder, and class_end turns it into a class record and message table and registers it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_hashtab.h"
#include "kel/kel_obex.h"
#include "kel/kel_pool.h"
#include "kel/kel_symbol.h"
#include "kernel_internal.h"
#include "toolbox/memory.h"

namespace {

// Collects a class's constructor, methods and aliases in a heap-allocated builder, then turns them
// into a class record and a message table. Builders form a stack headed by top: class_begin pushes
// one, the calls after it fill the newest, and class_end pops it, so a class begun inside another
// leaves the outer one intact. setup needs a creator from class_begin; class_builder_load instead
// fills the builder from a finished class. messlist_newobject later makes objects from the
// finished table, whose header entry leads back to the class.
struct Alias {
  t_symbol *name;
  Alias *next;
};

struct ClassBuilder {
  Handle methods;  // message entries, grown by 10
  // Its c_messlist stays null unless class_builder_load copied a finished class here; class_end
  // tells the two cases apart by that.
  t_class record;
  long capacity;
  long count;
  Alias *aliases;
  t_creatorentry *creator;  // handed in by the loader
  method menufun;
  // Nonzero makes class_end store it with the class and add the file name as an alias.
  short path;
  t_messlist **cell;
  ClassBuilder *previous;
  // The record's c_newmess points here after setup, so class_end must copy it out before the
  // builder is deleted.
  t_creatorentry creator_copy;
  t_messlist *fresh_cell;  // the cell of a class taken over from a record
};

ClassBuilder *top = nullptr;

void add_entry(t_symbol *s, method f, const char *types) {
  if (!top) return;
  if (top->count == top->capacity) {
    // Capacity is raised only after the resize succeeds; on failure the entry is dropped and the
    // count stays. The eleventh entry finds count and capacity both 10 and grows the block to 20.
    SetHandleSize(top->methods, (Size)((top->capacity + 10) * sizeof(t_messlist)));
    if (MemError()) return;
    top->capacity += 10;
  }
  // The handle is dereferenced only after the resize, which may move the block.
  t_messlist *entry = (t_messlist *)*top->methods + top->count++;
  entry->m_sym = s;
  entry->m_fun = f;
  std::memcpy(entry->m_type, types, 8);
}

void add_typed(method f, t_symbol *s, int code) {
  char types[8] = {(char)code, 0, 0, 0, 0, 0, 0, 0};
  add_entry(s, f, types);
}

// The entry of a numbered inlet, in1 to in9 or ft1 to ft9; out of range falls back to 1.
void add_numbered(method f, const char *prefix, short n, int type) {
  if (n < 1 || n > 9) {
    error("inlet method out of range");
    n = 1;
  }
  // One digit is all the name has room for, hence the limit of 9: "ft" with 3 gives "ft3".
  char name[4] = {prefix[0], prefix[1], (char)('0' + n), 0};
  add_typed(f, gensym(name), type);
}

// The file name without the external file suffix.
void strip_suffix(const char *name, char *out, size_t size) {
  std::snprintf(out, size, "%s", name);
  size_t n = std::strlen(out);
  // "foo.kle" becomes "foo", while a name that is nothing but the suffix is kept, as the result
  // would be empty.
  if (n > 4 && !std::strcmp(out + n - 4, ".kle")) out[n - 4] = 0;
}

}  // namespace

bool class_builder_isopen() { return top != nullptr; }

creator_search_fn kel_creator_search = nullptr;

extern "C" {

void class_begin(t_creatorentry *creator, t_symbol *name, short path, t_symbol *filename) {
  auto *b = new ClassBuilder{};
  b->methods = NewHandle(10 * sizeof(t_messlist));
  b->capacity = b->methods ? 10 : 0;
  b->record.c_sym = name;
  b->record.c_filename = filename ? filename : name;
  b->record.c_flags = CLASS_FLAG_NOATTRIBUTES;
  b->creator = creator;
  b->path = path;
  b->previous = top;
  top = b;
}

void setup(t_messlist **cell, method mnew, method mfree, short size, method mmenu, int type, ...) {
  if (!top || !top->creator) {
    post_checkfailed("extern class install: no newmess defined");
    return;
  }
  top->creator->c_fun = mnew;
  va_list ap;
  va_start(ap, type);
  messlist_readtypes(top->creator->c_type, 6, type, ap);
  va_end(ap);
  // Only six of the eight type bytes are offered to the arguments; the last two are cleared here.
  top->creator->c_type[6] = top->creator->c_type[7] = 0;
  // Copied once the constructor and types are filled in, so the copy is complete.
  top->creator_copy = *top->creator;
  top->record.c_freefun = mfree;
  top->record.c_size = size;
  top->record.c_menufun = mmenu;
  top->menufun = mmenu;
  top->record.c_noheader = 0;
  // Replaces the file name given to class_begin; a differing one has to be set with class_setname
  // after this call.
  top->record.c_filename = top->record.c_sym;
  top->record.c_flags = CLASS_FLAG_BOX | CLASS_FLAG_NOATTRIBUTES;
  top->cell = cell;
  top->record.c_newmess = &top->creator_copy;
}

void addmess_sym(method f, t_symbol *s, int type, ...) {
  char types[8];
  va_list ap;
  va_start(ap, type);
  messlist_readtypes(types, 8, type, ap);
  va_end(ap);
  add_entry(s, f, types);
}

void addmess(method f, const char *s, int type, ...) {
  char types[8];
  va_list ap;
  va_start(ap, type);
  messlist_readtypes(types, 8, type, ap);
  va_end(ap);
  add_entry(gensym(s), f, types);
}

void addbang(method f) { add_typed(f, _sym_bang, A_NOTHING); }
void addint(method f) { add_typed(f, _sym_int, A_LONG); }
void addfloat(method f) { add_typed(f, _sym_float, A_FLOAT); }

void addinx(method f, short n) { add_numbered(f, "in", n, A_LONG); }
void addftx(method f, short n) { add_numbered(f, "ft", n, A_FLOAT); }

void alias(const char *s) {
  if (!top || !s) return;
  // Pushed at the front, so class_end registers aliases in reverse order of these calls.
  auto *a = new Alias{gensym(s), top->aliases};
  top->aliases = a;
}

void class_setname(const char *s, const char *filename) {
  if (!top) return;
  if (s) top->record.c_sym = gensym(s);
  if (filename) top->record.c_filename = gensym(filename);
}

void class_noinlet(t_messlist *m) {
  if (m) m->m_type[7] = 1;  // the header entry's last type byte
}

void class_builder_load(t_class *c) {
  if (!top || !c) return;
  top->record = *c;
  top->record.c_filename = c->c_filename;
  if (c->c_newmess) {
    top->creator_copy = *c->c_newmess;
    if (top->creator) *top->creator = *c->c_newmess;
  }
  // Entries added before the load are discarded. The walk skips the header at index 0 and ends at
  // the entry with a null m_sym.
  top->count = 0;
  for (t_messlist *m = c->c_messlist + 1; m->m_sym; m++) {
    char types[8];
    std::memcpy(types, m->m_type, 8);
    add_entry(m->m_sym, m->m_fun, types);
  }
  top->fresh_cell = nullptr;
  top->cell = &top->fresh_cell;
  top->menufun = c->c_menufun;
}

method class_end(t_messlist **cell) {
  ClassBuilder *b = top;
  if (!b) return nullptr;
  if (!cell) cell = b->cell;
  // A class taken over with class_builder_load keeps its own record; a classic class gets one.
  t_class *c = b->record.c_messlist ? (t_class *)b->record.c_messlist[0].m_sym : (t_class *)kel_getbytes(sizeof(t_class));
  // Two more than the methods: three methods take indexes 1 to 3, between the header at 0 and the
  // closing entry at 4.
  t_messlist *table = c ? messlist_alloc(c, b->count + 2, 0) : nullptr;
  if (table) {
    if (b->count) std::memcpy(table + 1, *b->methods, b->count * sizeof(t_messlist));
    if (b->record.c_messlist) {
      // The old header is kept because its m_sym names the existing class, which
      // messlist_newobject reads.
      table[0] = b->record.c_messlist[0];
    } else {
      *c = b->record;
      c->c_messcount = (int32_t)(b->count + 2);
      c->c_messlist = table;
      if (c->c_newmess == &b->creator_copy) {
        c->c_newmess = (t_creatorentry *)kel_getbytes(sizeof(t_creatorentry));
        if (c->c_newmess) *c->c_newmess = b->creator_copy;
      }
    }
    if (cell) *cell = table;

    if (b->path) {
      // The path number itself travels in the pointer argument; it is not an object and must not
      // be dereferenced.
      class_extra_store(c, _sym_filevolume, (t_object *)(intptr_t)b->path);
      c->c_flags |= CLASS_FLAG_BOX;
      char stripped[256];
      strip_suffix(c->c_filename->s_name, stripped, sizeof stripped);
      // A class "bar" in the file "foo.kle" also gets the alias "foo", so either name finds it.
      if (std::strcmp(stripped, c->c_sym->s_name)) b->aliases = new Alias{gensym(stripped), b->aliases};
    } else if (t_messlist *creator = kel_creator_search ? kel_creator_search(c->c_sym) : nullptr) {
      c->c_flags |= CLASS_FLAG_BOX;
      c->c_newmess = (t_creatorentry *)creator;
    }
    // Chosen only now, since both branches above may set the box flag.
    t_symbol *name_space = (c->c_flags & CLASS_FLAG_BOX) ? _sym_box : _sym_nobox;
    class_namespace_store(name_space, c);
    for (Alias *a = b->aliases; a; a = a->next) {
      // An alias is a second record differing only in its name. It shares the message table, whose
      // header still names the first record, so objects made from that table belong to the
      // original class.
      auto *copy = (t_class *)kel_getbytes(sizeof(t_class));
      if (!copy) continue;
      *copy = *c;
      copy->c_sym = a->name;
      class_namespace_store(name_space, copy);
    }
  } else if (c && !b->record.c_messlist) {
    // Without a table nothing was registered, so a record allocated here is released; a class
    // taken over is left alone.
    kel_freebytes(c, sizeof(t_class));
  }
  // A class taken over keeps its own table: the copy made in the builder's own cell has no
  // other holder.
  if (cell == &b->fresh_cell && b->fresh_cell) {
    heap_free(b->fresh_cell);
    b->fresh_cell = nullptr;
  }
  while (Alias *a = b->aliases) {
    b->aliases = a->next;
    delete a;
  }
  // Read before the builder is deleted; the caller gets it as the result.
  method menu = b->menufun;
  top = b->previous;
  DisposeHandle(b->methods);
  delete b;
  return menu;
}

void *messlist_newobject(t_messlist *m) {
  t_class *c = m ? (t_class *)m[0].m_sym : nullptr;  // the cell holds the table from its header
  if (!c) return nullptr;
  size_t bytes = object_bytes(c);
  auto *x = (t_object *)kel_getbytes(bytes);
  if (!x) return nullptr;
  std::memset(x, 0, bytes);
  // Points past the header to the first method; the class is found one entry before it.
  x->o_messlist = m + 1;
  x->o_magic = KEL_MAGIC;
  // Entered among the live objects last, when its table and magic are in place.
  object_live_add(x);
  return x;
}

void *newobject(t_messlist *m) { return messlist_newobject(m); }

}  // extern "C"
