// The classic class interface: setup, addmess and friends, aliases, class_end and instances.
#include <gtest/gtest.h>

#include <string>

#include "console_capture.h"
#include "kel/kel.h"

namespace {

// Builds classes with the classic calls, which name no class and work on the builder that
// class_begin opens and class_end closes. In between, setup fills a table cell and the creator
// record, and the add calls and alias extend the class; its name can be found after class_end.
// Handlers write what they received into got, which the tests compare after sending a message.
// classic_new allocates from classic_class, so that cell must be set up first.
t_messlist *classic_class = nullptr;
// Cleared before a message is sent, or the answer of an earlier handler could pass for a new one.
std::string got;

struct Classic {
  t_object ob;
  t_atom_long n;
};

// Allocates from classic_class whichever class names it as creation function, so the tests with
// other cells do not make objects through it.
void *classic_new(t_atom_long n) {
  auto *x = (Classic *)newobject(classic_class);
  x->n = n;
  return x;
}
// The comma expression stores the text in got, then returns null.
void *classic_bang(Classic *x) { return got = "bang " + std::to_string(x->n), nullptr; }
void *classic_int(Classic *, t_atom_long n) { return got = "int " + std::to_string(n), nullptr; }
void *classic_in3(Classic *, t_atom_long n) { return got = "in3 " + std::to_string(n), nullptr; }
void *classic_ft1(Classic *, double f) { return got = "ft1 " + std::to_string(f), nullptr; }
// An A_GIMME handler gets the selector, the atom count and the atoms: "eight" with one atom leaves
// "eight1".
void *classic_eight(Classic *, t_symbol *s, long ac, t_atom *) { return got = std::string(s->s_name) + std::to_string(ac), nullptr; }

TEST(ClassBuilder, BuildsRegistersAndMakesObjects) {
  ConsoleCapture console;
  // Only the name is filled in here; setup adds the creation function and its argument codes.
  t_creatorentry creator{gensym("cb_classic"), nullptr, {}};
  class_begin(&creator, gensym("cb_classic"), 0, nullptr);
  setup(&classic_class, (method)classic_new, nullptr, sizeof(Classic), nullptr, A_DEFLONG, 0);
  addbang((method)classic_bang);
  addint((method)classic_int);
  addinx((method)classic_in3, 3);
  addftx((method)classic_ft1, 0);  // out of range: reported, ft1 used
  addmess((method)classic_eight, "eight", A_GIMME, 0);
  alias("cb_alias");
  class_end(nullptr);
  // The whole list is compared, so the other building steps must stay silent.
  EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("inlet method out of range")});
  ASSERT_NE(classic_class, nullptr);
  EXPECT_EQ(creator.c_fun, (method)classic_new);
  EXPECT_EQ(creator.c_type[0], A_DEFLONG);

  // Entry 0 of the table is private and its m_sym holds the class, which is how a cell leads back
  // to its class.
  t_class *c = (t_class *)classic_class[0].m_sym;
  EXPECT_EQ(c->c_sym, gensym("cb_classic"));
  EXPECT_EQ(c->c_flags, CLASS_FLAG_BOX | CLASS_FLAG_NOATTRIBUTES);
  EXPECT_EQ(class_findbyname(gensym("box"), gensym("cb_classic")), c);
  t_class *aliased = class_findbyname(gensym("box"), gensym("cb_alias"));
  ASSERT_NE(aliased, nullptr);
  // The alias leads to the same message table, not to a copy.
  EXPECT_EQ(aliased->c_messlist, c->c_messlist);

  auto *x = (Classic *)object_new(gensym("box"), gensym("cb_classic"), (void *)(intptr_t)12);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->ob.o_messlist, classic_class + 1);
  // The 12 in "bang 12" is the creation argument kept in the object, while "int 4" and "in3 5"
  // show the number sent with the message.
  struct {
    const char *sel;
    t_atom arg;
    bool has_arg;
    std::string expected;
  } cases[] = {
      {"bang", {}, false, "bang 12"},
      {"int", {A_LONG, {.w_long = 4}}, true, "int 4"},
      {"in3", {A_LONG, {.w_long = 5}}, true, "in3 5"},
      {"ft1", {A_FLOAT, {.w_float = 0.5f}}, true, "ft1 0.500000"},
      {"eight", {A_LONG, {.w_long = 1}}, true, "eight1"},
  };
  for (auto &k : cases) {
    got.clear();
    typedmess(x, gensym(k.sel), k.has_arg ? 1 : 0, &k.arg);
    EXPECT_EQ(got, k.expected) << k.sel;
  }
  // Classic classes answer no attribute messages and have no "classname" entry.
  ConsoleCapture after;
  typedmess(x, gensym("classname"), 0, nullptr);
  EXPECT_EQ(after.text(), error_line("cb_classic: doesn't understand \"classname\""));
  freeobject(x);
}

TEST(ClassBuilder, SetupWithoutACreatorRecordIsRefused) {
  ConsoleCapture console;
  t_messlist *cell = nullptr;
  class_begin(nullptr, gensym("cb_nocreator"), 0, nullptr);
  setup(&cell, (method)classic_new, nullptr, sizeof(Classic), nullptr, 0);
  // Even after a refused setup the builder has to be closed, so that the next setup finds none
  // open.
  class_end(nullptr);
  EXPECT_EQ(console.text(), check_line("extern class install: no newmess defined"));
  setup(&cell, (method)classic_new, nullptr, sizeof(Classic), nullptr, 0);  // no builder at all
  EXPECT_EQ(object_new(gensym("nobox"), gensym("cb_nocreator")), nullptr);
}

TEST(ClassBuilder, ClassesLoadedFromAFileGetTheirFileNameAsAlias) {
  t_creatorentry creator{gensym("cb_file"), nullptr, {}};
  t_messlist *cell = nullptr;
  class_begin(&creator, gensym("cb_file"), -3, gensym("cb_other.kle"));
  setup(&cell, (method)classic_new, nullptr, sizeof(Classic), nullptr, 0);
  class_setname("cb_file", "cb_other.kle");
  class_end(&cell);
  t_class *c = class_findbyname(gensym("box"), gensym("cb_file"));
  ASSERT_NE(c, nullptr);
  // The volume is a number kept in the pointer itself, so it is cast back and not used as an
  // object.
  EXPECT_EQ((intptr_t)class_extra_lookup(c, gensym("filevolume")), -3);
  // The alias is the file name without its extension.
  EXPECT_NE(class_findbyname(gensym("box"), gensym("cb_other")), nullptr);
}

TEST(ClassBuilder, RegisteringABoxClassInsideABuilderHandsItOver) {
  t_creatorentry creator{gensym("cb_obj"), nullptr, {}};
  class_begin(&creator, gensym("cb_obj"), 0, nullptr);
  // No setup call is made: class_register hands this class to the open builder, and the creator
  // record still receives its creation function.
  t_class *c = class_new("cb_obj", (method)classic_new, nullptr, sizeof(Classic), nullptr, 0);
  class_addmethod(c, (method)classic_bang, "bang", 0);
  EXPECT_EQ(class_register(gensym("box"), c), KEL_ERR_NONE);
  EXPECT_EQ(class_findbyname(gensym("box"), gensym("cb_obj")), nullptr);  // not until the builder closes
  class_end(nullptr);
  EXPECT_EQ(class_findbyname(gensym("box"), gensym("cb_obj")), c);
  EXPECT_EQ(creator.c_fun, (method)classic_new);
}

void *classic_later(Classic *x, t_atom_long n) { return got = "later " + std::to_string(x->n + n), nullptr; }

TEST(ClassBuilder, MethodsAddedLaterReachEarlierObjectsAndAliases) {
  t_messlist *cell = nullptr;
  t_creatorentry creator{gensym("cb_late"), nullptr, {}};
  class_begin(&creator, gensym("cb_late"), 0, nullptr);
  setup(&cell, (method)classic_new, nullptr, sizeof(Classic), nullptr, 0);
  addbang((method)classic_bang);
  alias("cb_late_alias");
  class_end(&cell);
  t_class *c = class_findbyname(gensym("box"), gensym("cb_late"));
  t_class *aliased = class_findbyname(gensym("box"), gensym("cb_late_alias"));
  ASSERT_NE(c, nullptr);
  ASSERT_NE(aliased, nullptr);
  // Made straight from the cell, because classic_new would allocate from classic_class instead.
  auto *x = (Classic *)messlist_newobject(cell);
  x->n = 7;
  // The fillers enlarge the table after x and the alias have been made from it.
  for (int i = 0; i < 8; i++) class_addmethod(c, (method)nullfn, ("cb_fill" + std::to_string(i)).c_str(), A_CANT, 0);
  class_addmethod(c, (method)classic_later, "later", A_LONG, 0);
  t_atom one{A_LONG, {.w_long = 1}};
  got.clear();
  typedmess(x, gensym("later"), 1, &one);
  // 7 from the object and 1 from the message.
  EXPECT_EQ(got, "later 8");
  EXPECT_EQ(class_method(aliased, gensym("later")), (method)classic_later);
  EXPECT_EQ(class_method(c, gensym("later")), (method)classic_later);
  // Added through the alias, the method goes to the class the alias names.
  class_addmethod(aliased, (method)classic_bang, "viaalias", A_NOTHING, 0);
  // x was made from the original class, so finding the method through it shows where the alias
  // sent it.
  EXPECT_EQ(zgetfn(x, gensym("viaalias")), (method)classic_bang);
  freeobject(x);
}

}  // namespace
