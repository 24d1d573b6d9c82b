// The object maker bound to #N: its creator table, the creators classic classes take from it
// and the making of names it does not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "kernel/kernel_internal.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"

namespace {

const char *const kTable[] = {
    "anything", "patcher", "vpatcher", "vbutton", "vtoggle", "vslider", "vmessage", "vnewobj", "vnewex",
    "vnumber", "vflonum", "vinlet", "voutlet", "vcomment", "vpreset", "picture", "bpatcher", "comlet",
    "loadbang", "closebang", "freebang", "active", "p", "print", "i", "int", "f", "float", "pack", "unpack",
    "swap", "fswap", "trigger", "t", "pipe", "list", "change", "+", "-", "*", "/", ">", ">=", "<", "<=", "==",
    "!=", "&", "|", "&&", "||", "%", "<<", ">>", "metro", "gate", "del", "delay", "random", "switch", "send",
    "s", "receive", "r", "value", "v", "line", "timer", "abs", "bangbang", "b", "select", "sel", "expr",
    "pgmin", "pgmout", "bendin", "bendout", "touchin", "touchout", "ctlin", "ctlout", "notein", "noteout",
    "midiout", "midiin", "sysexin", "rtin", "tcin", "polyin", "polyout", "table", "vtable", "key", "keyup",
    "midiformat", "midiparse", "accum", "seq", "follow", "stripnote", "makenote", "sustain", "bag", "graphic",
    "setclock", "menubar", "if", "opened", "grab", "pcontrol", "thispatcher", "messfilt", "route",
    "thisobject", "error", "findwindow", "onecopy", "pvar", "timeline"};

t_messlist *entry(const char *name) {
  for (t_messlist *m = object_maker->o_messlist; m->m_sym; m++)
    if (m->m_sym == gensym(name)) return m;
  return nullptr;
}

TEST(ObjectMaker, IsAClassicClassWithTheCreatorTableInItsOrder) {
  ASSERT_NE(object_maker, nullptr);
  EXPECT_EQ(gensym("#N")->s_thing, object_maker);
  t_class *c = object_class(object_maker);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->c_sym, gensym("#N"));
  // Made by the class builder: no attribute messages, no entry of the object interface.
  EXPECT_TRUE(c->c_flags & CLASS_FLAG_NOATTRIBUTES);
  EXPECT_EQ(entry("classname"), nullptr);
  std::vector<std::string> names;
  for (t_messlist *m = object_maker->o_messlist; m->m_sym && names.size() < 120; m++) names.push_back(m->m_sym->s_name);
  EXPECT_EQ(names, std::vector<std::string>(std::begin(kTable), std::end(kTable)));
  // Argument types of entries this layer makes itself.
  EXPECT_EQ(entry("anything")->m_type[0], A_GIMME);
  EXPECT_EQ(entry("vnewex")->m_type[0], A_GIMME);
}

struct Classic {
  t_object ob;
};
t_messlist *vbutton_table = nullptr;
t_messlist *patcher_like_table = nullptr;

// A classic class named like an entry from the fourth on takes that entry as its creator; the
// maker's first three entries are its own.
TEST(ObjectMaker, ClassicClassesTakeTheirEntryFromTheFourthOn) {
  t_creatorentry creator{gensym("vbutton"), nullptr, {}};
  class_begin(&creator, gensym("vbutton"), 0, nullptr);
  setup(&vbutton_table, nullptr, nullptr, sizeof(Classic), nullptr, 0);
  class_end(nullptr);
  t_class *c = class_findbyname(gensym("box"), gensym("vbutton"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ((t_messlist *)c->c_newmess, entry("vbutton"));

  t_creatorentry creator2{gensym("vpatcher"), nullptr, {}};
  class_begin(&creator2, gensym("vpatcher"), 0, nullptr);
  setup(&patcher_like_table, nullptr, nullptr, sizeof(Classic), nullptr, 0);
  class_end(nullptr);
  t_class *other = class_findbyname(gensym("box"), gensym("vpatcher"));
  ASSERT_NE(other, nullptr);
  EXPECT_NE((t_messlist *)other->c_newmess, entry("vpatcher"));
}

t_object *made = nullptr;
void *make_timeline(t_symbol *, long, t_atom *) { return made; }

TEST(ObjectMaker, UnknownNamesAndInstalledCreators) {
  {
    ConsoleCapture console;
    newest_object_set(nullptr);
    EXPECT_EQ(typedmess(object_maker, gensym("nosuchthing"), 0, nullptr), nullptr);
    EXPECT_EQ(console.text(), error_line("nosuchthing: No such object"));
  }
  {
    // A name of the table whose class is not there is made like an unknown name. Every name
    // of the table has its class at start-up now: the timeline's entry is put back to the
    // form it has without one.
    object_maker_addcreator(gensym("timeline"), (method)objectmaker_anything, A_GIMME, 0);
    ConsoleCapture console;
    t_atom one{A_LONG, {.w_long = 1}};
    EXPECT_EQ(typedmess(object_maker, gensym("timeline"), 1, &one), nullptr);
    EXPECT_EQ(console.text(), error_line("timeline: No such object"));
  }
  // Installing a table name's creator fills its own place.
  const long before = object_class(object_maker)->c_messcount;
  made = (t_object *)object_maker;
  t_messlist *e = object_maker_addcreator(gensym("timeline"), (method)make_timeline, A_GIMME, 0);
  EXPECT_EQ(e, entry("timeline"));
  EXPECT_EQ(object_class(object_maker)->c_messcount, before);
  newest_object_set(nullptr);
  EXPECT_EQ(typedmess(object_maker, gensym("timeline"), 0, nullptr), made);
  EXPECT_EQ(newest_object_get(), made);
  newest_object_set(nullptr);
}

}  // namespace
