// hmb.change loaded from its file into the test program: messages sent straight to it with
// arrays the test controls, so that reused and fresh arrays can be told apart, and its
// assistance texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kel/kel.h"
#include "objects_support.h"
#include "patcher/patcher_internal.h"

namespace {

using Log = std::vector<std::string>;

struct Change {
  t_object *x = nullptr;
  Change() {
    static bool loaded = [] {
      char name[512];
      short path = 0;
      if (path_frompathname((std::string(KEL_BINARY_DIR) + "/examples/hmb.change.kle").c_str(), &path, name)) return false;
      return loader_loadexternal(name, path, gensym("hmb.change")) == 0;
    }();
    if (!loaded) return;
    x = make("hmb.change");
    if (x) watch_all(x);
    rec_take();
  }
  ~Change() {
    if (x) release(x);
  }
  Log send(const char *selector, std::vector<t_atom> &atoms) {
    typedmess(x, gensym(selector), (short)atoms.size(), atoms.empty() ? nullptr : atoms.data());
    return rec_take();
  }
};

TEST(HmbChangeUnit, HasTwoOutletsAndOneInlet) {
  Change c;
  ASSERT_NE(c.x, nullptr);
  EXPECT_EQ(outlet_count(c.x), 2);
  EXPECT_EQ(inlet_count(c.x), 1);
}

// One array refilled between sends: new contents pass, the same contents bang.
TEST(HmbChangeUnit, ReusedArrayWithNewContentsPasses) {
  Change c;
  ASSERT_NE(c.x, nullptr);
  std::vector<t_atom> a = atoms_of("1 two");
  EXPECT_EQ(c.send("x", a), (Log{"0 x 1 two"}));
  EXPECT_EQ(c.send("x", a), (Log{"1 bang"}));
  atom_setlong(&a[0], 2);
  EXPECT_EQ(c.send("x", a), (Log{"0 x 2 two"}));
  EXPECT_EQ(c.send("x", a), (Log{"1 bang"}));
}

// A fresh array with the contents of the last message is the same message; a symbol alone
// repeats whatever array pointer comes with it.
TEST(HmbChangeUnit, FreshArrayWithTheSameContentsRepeats) {
  Change c;
  ASSERT_NE(c.x, nullptr);
  std::vector<t_atom> a = atoms_of("3.5 q"), b = atoms_of("3.5 q"), none;
  EXPECT_EQ(c.send("y", a), (Log{"0 y 3.5 q"}));
  EXPECT_EQ(c.send("y", b), (Log{"1 bang"}));
  EXPECT_EQ(c.send("z", none), (Log{"0 z"}));
  typedmess(c.x, gensym("z"), 0, a.data());
  EXPECT_EQ(rec_take(), (Log{"1 bang"}));
  EXPECT_EQ(c.send("y", a), (Log{"0 y 3.5 q"}));
  std::vector<t_atom> fewer = atoms_of("3.5");
  EXPECT_EQ(c.send("y", fewer), (Log{"0 y 3.5"}));
}

// A long message is kept whole: a change in its last argument passes.
TEST(HmbChangeUnit, LongMessagesAreKeptWhole) {
  Change c;
  ASSERT_NE(c.x, nullptr);
  std::string text;
  for (int i = 0; i < 300; i++) text += std::to_string(i) + " ";
  std::vector<t_atom> a = atoms_of(text), b = atoms_of(text);
  ASSERT_EQ(c.send("long", a).size(), 1u);
  EXPECT_EQ(c.send("long", b), (Log{"1 bang"}));
  atom_setlong(&b[299], -1);
  EXPECT_EQ(c.send("long", b).size(), 1u);
  EXPECT_EQ(rec_take(), Log{});
}

TEST(HmbChangeUnit, AssistanceTexts) {
  Change c;
  ASSERT_NE(c.x, nullptr);
  auto assist = (void *(*)(void *, void *, intptr_t, intptr_t, char *))zgetfn(c.x, gensym("assist"));
  ASSERT_NE(assist, nullptr);
  char text[256];
  assist(c.x, nullptr, 1, 0, text);
  EXPECT_STREQ(text, "Symbol Input");
  assist(c.x, nullptr, 2, 0, text);
  EXPECT_STREQ(text, "Repetition Filtered Output");
  assist(c.x, nullptr, 2, 1, text);
  EXPECT_STREQ(text, "(bang) symbol the same as the last symbol");
}

}  // namespace
