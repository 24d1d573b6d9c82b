// The object maker: the object bound to #N whose message table is the creator table. Typed
// dispatch calls a creator without an object and keeps the result as the newest object.
#include <cstdarg>
#include <cstring>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"

namespace {

// One row of the creator table: the name as typed and the argument types of its creator
// ("g" gimme, "l" long, "L" long with default, "F" float with default, "s" symbol, "S" symbol
// with default).
struct CreatorRow {
  const char *name;
  const char *types;
};

// The creator table, in its fixed order.
constexpr CreatorRow kCreators[] = {
    {"anything", "g"}, {"patcher", "S"}, {"vpatcher", "llllL"}, {"vbutton", "g"}, {"vtoggle", "g"},
    {"vslider", "g"}, {"vmessage", "g"}, {"vnewobj", "g"}, {"vnewex", "g"}, {"vnumber", "g"},
    {"vflonum", "g"}, {"vinlet", "g"}, {"voutlet", "g"}, {"vcomment", "g"}, {"vpreset", "L"},
    {"picture", "g"}, {"bpatcher", "g"}, {"comlet", "g"}, {"loadbang", ""}, {"closebang", ""},
    {"freebang", ""}, {"active", ""}, {"p", "S"}, {"print", "g"}, {"i", "L"}, {"int", "L"},
    {"f", "F"}, {"float", "F"}, {"pack", "g"}, {"unpack", "g"}, {"swap", "g"}, {"fswap", "g"},
    {"trigger", "g"}, {"t", "g"}, {"pipe", "g"}, {"list", "g"}, {"change", "g"}, {"+", "g"},
    {"-", "g"}, {"*", "g"}, {"/", "g"}, {">", "g"}, {">=", "g"}, {"<", "g"}, {"<=", "g"},
    {"==", "g"}, {"!=", "g"}, {"&", "g"}, {"|", "g"}, {"&&", "g"}, {"||", "g"}, {"%", "g"},
    {"<<", "g"}, {">>", "g"}, {"metro", "g"}, {"gate", "LL"}, {"del", "F"}, {"delay", "F"},
    {"random", "LL"}, {"switch", "LL"}, {"send", "s"}, {"s", "s"}, {"receive", "S"}, {"r", "S"},
    {"value", "g"}, {"v", "g"}, {"line", "g"}, {"timer", ""}, {"abs", "g"}, {"bangbang", "L"},
    {"b", "L"}, {"select", "g"}, {"sel", "g"}, {"expr", "g"}, {"pgmin", "g"}, {"pgmout", "g"},
    {"bendin", "g"}, {"bendout", "g"}, {"touchin", "g"}, {"touchout", "g"}, {"ctlin", "g"},
    {"ctlout", "g"}, {"notein", "g"}, {"noteout", "g"}, {"midiout", "g"}, {"midiin", "g"},
    {"sysexin", "g"}, {"rtin", "g"}, {"tcin", "g"}, {"polyin", "g"}, {"polyout", "g"},
    {"table", "S"}, {"vtable", "g"}, {"key", ""}, {"keyup", ""}, {"midiformat", "L"},
    {"midiparse", ""}, {"accum", "g"}, {"seq", "g"}, {"follow", "g"}, {"stripnote", ""},
    {"makenote", "LL"}, {"sustain", "LL"}, {"bag", "S"}, {"graphic", "g"}, {"setclock", "g"},
    {"menubar", "LL"}, {"if", "g"}, {"opened", "SS"}, {"grab", "LS"}, {"pcontrol", "g"},
    {"thispatcher", "g"}, {"messfilt", "g"}, {"route", "g"}, {"thisobject", "g"}, {"error", "L"},
    {"findwindow", ""}, {"onecopy", ""}, {"pvar", "g"}, {"timeline", "g"},
};
static_assert(sizeof kCreators / sizeof kCreators[0] == 120, "the creator table has 120 entries");

// The maker's class and its one instance, a static object bound to #N.
t_messlist *maker_table = nullptr;
t_object maker_instance;

void types_from(const char *letters, char out[8]) {
  std::memset(out, 0, 8);
  for (int i = 0; letters[i] && i < 7; i++) {
    switch (letters[i]) {
      case 'g': out[i] = A_GIMME; break;
      case 'l': out[i] = A_LONG; break;
      case 'L': out[i] = A_DEFLONG; break;
      case 'F': out[i] = A_DEFFLOAT; break;
      case 's': out[i] = A_SYM; break;
      case 'S': out[i] = A_DEFSYM; break;
    }
  }
}

t_class *maker_class() { return maker_table ? (t_class *)maker_table[0].m_sym : nullptr; }

t_messlist *entry_named(t_symbol *name) {
  if (!object_maker) return nullptr;
  for (t_messlist *m = object_maker->o_messlist; m->m_sym; m++)
    if (m->m_sym == name) return m;
  return nullptr;
}

// The creator of a class whose object this layer does not make itself: it stands in the table
// with a gimme signature until the class's own creator is installed, and meanwhile makes the
// object the way an unknown name would be made.
void *creator_absent(t_symbol *s, long argc, t_atom *argv) { return objectmaker_anything(s, argc, argv); }

// The creator entry that classic classes of a built-in name take: entries from the fourth on.
t_messlist *creator_search(t_symbol *classname) {
  if (!object_maker || !classname) return nullptr;
  t_messlist *m = object_maker->o_messlist;
  for (int i = 0; m[i].m_sym; i++)
    if (i >= 3 && m[i].m_sym == classname) return &m[i];
  return nullptr;
}

// The creators this layer makes itself.
method builtin_creator(const char *name) {
  struct {
    const char *name;
    method fn;
  } const rows[] = {
      {"anything", (method)objectmaker_anything}, {"patcher", (method)patcher_typednew},
      {"p", (method)patcher_typednew},           {"vpatcher", (method)patcher_vpatcher},
      {"vnewobj", (method)newobj_vnewobj},       {"vnewex", (method)nullfn},
      {"bpatcher", (method)nullfn},              {"onecopy", (method)onecopy_new},
      {"pvar", (method)pvar_new},
  };
  for (auto &row : rows)
    if (!std::strcmp(row.name, name)) return row.fn;
  return nullptr;
}

}  // namespace

void *objectmaker_newbyclass(t_symbol *s, long argc, t_atom *argv, bool *found) {
  t_class *c = class_findbyname_nocase(_sym_box, s);
  // A class whose creator is the maker's own stand-in would only come back here.
  *found = c && c->c_newmess && c->c_newmess->c_fun && c->c_newmess->c_fun != (method)creator_absent;
  return *found ? object_new_typed(_sym_box, c->c_sym, argc, argv) : nullptr;
}

void *objectmaker_anything(t_symbol *s, long argc, t_atom *argv) { return loader_newobject_anything(s, argc, argv); }

void objectmaker_init(void) {
  if (object_maker) return;
  t_creatorentry creator{_sym_N, nullptr, {}};
  class_begin(&creator, _sym_N, 0, nullptr);
  setup(&maker_table, nullptr, nullptr, (short)sizeof(t_object), nullptr, 0);
  for (const CreatorRow &row : kCreators) {
    char types[8];
    types_from(row.types, types);
    method fn = builtin_creator(row.name);
    if (!fn) {
      fn = (method)creator_absent;
      types_from("g", types);
    }
    addmess_sym(fn, gensym(row.name), types[0], types[1], types[2], types[3], types[4], types[5], types[6], 0);
  }
  class_end(&maker_table);
  if (!maker_table) return;
  // The maker is no box class of its own.
  maker_class()->c_flags &= ~CLASS_FLAG_BOX;
  std::memset(&maker_instance, 0, sizeof maker_instance);
  maker_instance.o_messlist = maker_table + 1;
  maker_instance.o_magic = KEL_MAGIC;
  object_live_add(&maker_instance);
  object_maker = &maker_instance;
  _sym_N->s_thing = object_maker;
  kel_creator_search = creator_search;
}

extern "C" {

t_messlist *object_maker_addcreator(t_symbol *classname, method creator, int type, ...) {
  if (!object_maker || !classname || !creator) return nullptr;
  char types[8];
  va_list ap;
  va_start(ap, type);
  messlist_readtypes(types, 7, type, ap);
  va_end(ap);
  types[7] = 0;
  // A name of the table gets its creator in its own place; any other name is added at the end.
  t_messlist *entry = entry_named(classname);
  if (!entry) {
    t_class *c = maker_class();
    if (class_addmethod(c, creator, classname->s_name, 0) != KEL_ERR_NONE) return nullptr;
    entry = &c->c_messlist[c->c_messcount - 2];
    // The table may have moved to make room: the maker follows it.
    maker_table = c->c_messlist;
    object_maker->o_messlist = maker_table + 1;
  }
  entry->m_fun = creator;
  std::memcpy(entry->m_type, types, 8);
  return entry;
}

}  // extern "C"
