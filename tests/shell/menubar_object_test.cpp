// The menubar object: made by its "#N menubar" line and described by the "#X" lines after it;
// its saved form reads back to the same lines; definition errors; menu choices through "select"
// reporting out of the menus' outlets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binbuf_text.h"
#include "console_capture.h"
#include "kernel/eval_internal.h"
#include "kernel/inout_internal.h"
#include "kel/kel_qelem.h"
#include "kernel/kernel_internal.h"
#include "shell/shell_internal.h"
#include "toolbox/menus.h"

namespace {

std::vector<std::string> heard;

struct Listener {
  t_object ob;
  int outlet;
};

void *listener_int(Listener *x, t_atom_long v) {
  heard.push_back(std::to_string(x->outlet) + " " + std::to_string(v));
  return nullptr;
}

t_class *listener_class() {
  static t_class *c = [] {
    t_class *k = class_new("menubarlistener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
    class_addmethod(k, (method)listener_int, "int", A_LONG, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

class MenubarObject : public ::testing::Test {
 protected:
  void TearDown() override {
    for (t_object *o : made) freeobject(o);
    made.clear();
    heard.clear();
  }
  // Evaluates document lines; answers the menubar object they made.
  t_object *load(const std::string &text) {
    t_binbuf *b = binbuf_new();
    binbuf_settext(b, text);
    binbuf_evaldocument(b, 0, nullptr, nullptr);
    freeobject(b);
    t_object *x = gensym("#X")->s_thing;
    if (x && std::string(object_classname(x)->s_name) == "menubar") made.push_back(x);
    return x;
  }
  static std::string saved(t_object *x) {
    t_binbuf *b = binbuf_new();
    object_method(x, gensym("save"), b);
    std::string t = binbuf_gettext(b);
    freeobject(b);
    return t;
  }
  static std::string normal(const std::string &text) {
    t_binbuf *b = binbuf_new();
    binbuf_settext(b, text);
    std::string t = binbuf_gettext(b);
    freeobject(b);
    return t;
  }
  static int outlets(t_object *x) {
    int n = 0;
    for (t_outlet *o = x->o_outlet; o; o = o->o_next) n++;
    return n;
  }
  // Every outlet feeds a listener that writes "<outlet> <value>" (outlets counted from 1).
  void listen(t_object *x) {
    int n = 1;
    for (t_outlet *o = x->o_outlet; o; o = o->o_next, n++) {
      auto *l = (Listener *)object_alloc(listener_class());
      l->outlet = n;
      outlet_add(o, l);
      made.insert(made.begin(), &l->ob);
    }
  }
  static int16_t select(t_object *x, int id, int item) {
    int16_t handled = -1;
    using Select = void *(*)(void *, t_wind *, t_atom_long, t_atom_long, int16_t *);
    ((Select)zgetfn(x, gensym("select")))(x, nullptr, id, item, &handled);
    return handled;
  }
  std::vector<t_object *> made;
};

const char kDocument[] =
    "#N menubar 6 4;\n"
    "#X about About My Player;\n"
    "#X newitem 2;\n"
    "#X saveas 7;\n"
    "#X closeitem;\n"
    "#X file 3 Export As Text/E;\n"
    "#X file 300 Print;\n"
    "#X edit 4 Transpose;\n"
    "#X menutitle 5 Tools;\n"
    "#X item 5 1 Run/R;\n"
    "#X item 5 256 Gone;\n"
    "#X item 5 9 Stop;\n"
    "#X menutitle 6 Help;\n"
    "#X end;\n";

TEST_F(MenubarObject, SavedLinesReadBackByteForByte) {
  t_object *x = load(kDocument);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(outlets(x), 6);
  // 300 is kept as 44; 256 as 0, which is not written.
  std::string expected = kDocument;
  expected.replace(expected.find("300"), 3, "44");
  expected.erase(expected.find("#X item 5 256 Gone;\n"), std::string("#X item 5 256 Gone;\n").size());
  const std::string first = saved(x);
  EXPECT_EQ(first, normal(expected));
  t_object *again = load(first);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again, x);
  EXPECT_EQ(saved(again), first);
  // Never built: only "end".
  t_object *bare = load("#N menubar 4 0;\n");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(saved(bare), normal("#N menubar 4 0;\n#X end;\n"));
}

TEST_F(MenubarObject, MenuCountIsClampedToFourToTwenty) {
  struct Case {
    const char *line;
    int menus;
  } cases[] = {{"#N menubar 2 0;", 4}, {"#N menubar 30 0;", 20}, {"#N menubar 7 1;", 7}};
  for (const Case &c : cases) {
    t_object *x = load(c.line);
    ASSERT_NE(x, nullptr) << c.line;
    EXPECT_EQ(outlets(x), c.menus) << c.line;
  }
}

TEST_F(MenubarObject, DefinitionErrorsChangeNothing) {
  ConsoleCapture console;
  t_object *x = load(
      "#N menubar 6 0;\n"
      "#X file 3 Early;\n"
      "#X about Me;\n"
      "#X item 3 1 Wrong;\n"
      "#X item 6 1 Uninitialized;\n"
      "#X menutitle 5 Tools;\n"
      "#X menutitle 5 Again;\n"
      "#X file Three Words;\n"
      "#X end;\n"
      "#X edit 2 Late;\n");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(console.has(error_line("menubar: file message can't occur now"))) << console.text();
  EXPECT_TRUE(console.has(error_line("menubar: item: 3 illegal as item number"))) << console.text();
  EXPECT_TRUE(console.has(error_line("menubar: item: menu 6 not initialized"))) << console.text();
  EXPECT_TRUE(console.has(error_line("already taken"))) << console.text();
  EXPECT_TRUE(console.has(error_line("menubar: file: bad or missing arguments"))) << console.text();
  EXPECT_TRUE(console.has(error_line("menubar: edit message can't occur now"))) << console.text();
  EXPECT_EQ(saved(x), normal("#N menubar 6 0;\n#X about Me;\n#X menutitle 5 Tools;\n#X end;\n"));
  // "append" works at any time; a menu number out of range is refused with its own name.
  object_method_typed(x, gensym("append"), 0, nullptr, nullptr);
  t_atom a[3];
  atom_setlong(a, 5);
  atom_setlong(a + 1, 8);
  atom_setsym(a + 2, gensym("More"));
  object_method_typed(x, gensym("append"), 3, a, nullptr);
  atom_setlong(a, 21);
  object_method_typed(x, gensym("append"), 3, a, nullptr);
  EXPECT_TRUE(console.has(error_line("menubar: append: 21 illegal as item number"))) << console.text();
  EXPECT_EQ(saved(x), normal("#N menubar 6 0;\n#X about Me;\n#X menutitle 5 Tools;\n#X item 5 8 More;\n#X end;\n"));
}

TEST_F(MenubarObject, ChoicesGoOutOfTheMenusOutlets) {
  t_object *x = load(kDocument);
  ASSERT_NE(x, nullptr);
  listen(x);
  // The File menu's id: the application menu's plus 100; read it from the menus as built.
  int base = -1;
  for (int id = 5000; id < 5000 + 1000 && base < 0; id++) {
    int16_t h = select(x, id, 1);
    if (h == 1 && !heard.empty() && heard.back() == "1 1") base = id - 5000;
    heard.clear();
  }
  ASSERT_GE(base, 0);
  // File: New 1, Close 2, separator 3, Save 4, Save As 5, separator 6, then the custom items.
  struct Case {
    int id, item;
    std::vector<std::string> out;
  } cases[] = {
      {5100, 1, {"2 2"}},   // New
      {5100, 4, {"2 6"}},   // Save: saveas - 1
      {5100, 5, {"2 7"}},   // Save As
      {5100, 7, {"2 3"}},   // Export As Text
      {5100, 8, {"2 44"}},  // Print, number kept modulo 256
      {5200, 9, {"3 4"}},   // Transpose, after the standard items and a separator
      {5300 + 500, 2, {"5 2"}},  // Tools: the item's position
      {5300 + 600, 1, {"6 1"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(select(x, c.id + base, c.item), 1) << c.id << " " << c.item;
    EXPECT_EQ(heard, c.out) << c.id << " " << c.item;
    heard.clear();
  }
  EXPECT_EQ(select(x, 4999, 1), 0);
  // Outlet help: defined menus by title, others by number.
  char s[256] = "";
  object_method(x, gensym("assist"), nullptr, (void *)2, (void *)4, s);
  EXPECT_STREQ(s, "Tools Menu");
  object_method(x, gensym("assist"), nullptr, (void *)2, (void *)1, s);
  EXPECT_STREQ(s, "Menu 2");
}

TEST_F(MenubarObject, InstallingTakesTheBarAndASecondBarTakesItOver) {
  t_object *first = load("#N menubar 4 0;\n#X about First;\n#X end;\n");
  t_object *second = load("#N menubar 5 0;\n#X about Second;\n#X menutitle 5 Extra;\n#X end;\n");
  ASSERT_TRUE(first && second);
  object_method(first, gensym("int"), (void *)1);
  while (qelem_run()) {
  }
  EXPECT_EQ(menubar_installed(), first);
  object_method(second, gensym("int"), (void *)1);
  while (qelem_run()) {
  }
  EXPECT_EQ(menubar_installed(), second);
  // The first gave its place up: uninstalling it now changes nothing.
  object_method(first, gensym("stop"));
  EXPECT_EQ(menubar_installed(), second);
  object_method(second, gensym("int"), (void *)0);
  while (qelem_run()) {
  }
  EXPECT_EQ(menubar_installed(), nullptr);
}

TEST_F(MenubarObject, TheShellsMenuChoicesGoToTheInstalledBar) {
  t_object *x = load(kDocument);
  ASSERT_NE(x, nullptr);
  listen(x);
  // The File menu's id as the bar built it: the one whose item 1 reports New.
  int file = -1;
  for (int id = 5000; id < 6000 && file < 0; id++) {
    if (select(x, id, 1) == 1 && !heard.empty() && heard.back() == "2 2") file = id;
    heard.clear();
  }
  ASSERT_GE(file, 0);
  object_method(x, gensym("int"), (void *)1);
  while (qelem_run()) {
  }
  ASSERT_EQ(menubar_installed(), x);
  EXPECT_EQ(main_menuselect((int32_t(file) << 16) | 7, nullptr), 1);
  EXPECT_EQ(heard, std::vector<std::string>{"2 3"});  // Export As Text
  heard.clear();
  // A menu the bar does not have is not handled, and the shell's own routing is not reached.
  EXPECT_EQ(main_menuselect((int32_t(4999) << 16) | 1, nullptr), 0);
  EXPECT_TRUE(heard.empty());
  object_method(x, gensym("int"), (void *)0);
  while (qelem_run()) {
  }
  EXPECT_EQ(menubar_installed(), nullptr);
}

}  // namespace
