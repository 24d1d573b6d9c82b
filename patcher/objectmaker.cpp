// The object maker: the object bound to #N whose entries are the creators of the classes that
// can stand in a box. Typed dispatch calls a creator without an object and keeps the result as
// the newest object.
#include <cstdarg>
#include <cstring>

#include "kel/kel_class.h"
#include "kel/kel_dispatch.h"
#include "kel/kel_obex.h"
#include "kel/kel_objectmaker.h"
#include "kel/kel_symbol.h"
#include "kernel/kernel_internal.h"

namespace {
t_class *maker_class = nullptr;
}

extern "C" {

void object_maker_init(void) {
  if (object_maker) return;
  maker_class = class_new("#N", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  object_maker = object_alloc(maker_class);
  _sym_N->s_thing = object_maker;
}

t_messlist *object_maker_addcreator(t_symbol *classname, method creator, short type, ...) {
  if (!object_maker || !classname) return nullptr;
  char types[8];
  va_list ap;
  va_start(ap, type);
  messlist_readtypes(types, 7, type, ap);
  va_end(ap);
  class_addmethod(maker_class, creator, classname->s_name, 0);
  t_messlist *entry = &maker_class->c_messlist[maker_class->c_messcount - 2];
  std::memcpy(entry->m_type, types, 8);
  // The table may have moved to make room: the maker follows it.
  object_maker->o_messlist = maker_class->c_messlist + 1;
  return entry;
}

}  // extern "C"

t_messlist *object_maker_findcreator(t_symbol *classname) {
  if (!object_maker || !classname) return nullptr;
  // The maker's first entries are its own; creators of classes come after them.
  t_messlist *m = object_maker->o_messlist;
  for (int i = 0; m[i].m_sym; i++)
    if (i >= 3 && m[i].m_sym == classname) return &m[i];
  return nullptr;
}
