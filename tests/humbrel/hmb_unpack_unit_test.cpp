// hmb.unpack loaded from its file into the test program: its outlets as made from the box's
// arguments, the order and types of what a split sends, its reports, its attribute and its
// assistance texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "kel/kel.h"
#include "objects_support.h"
#include "patcher/patcher_internal.h"

namespace {

using Log = std::vector<std::string>;

bool unpack_loaded() {
  static bool loaded = [] {
    char name[512];
    short path = 0;
    if (path_frompathname((std::string(KEL_BINARY_DIR) + "/examples/hmb.unpack.kle").c_str(), &path, name))
      return false;
    return loader_loadexternal(name, path, gensym("hmb.unpack")) == 0;
  }();
  return loaded;
}

// Outlets are tagged by position, 0 the leftmost; the dumpout is the rightmost.
struct SplitCase {
  std::string box;
  std::string message;
  Log out;
};

class HmbUnpackSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(HmbUnpackSplit, SendsRightToLeftThenDone) {
  ASSERT_TRUE(unpack_loaded());
  const SplitCase &c = GetParam();
  EXPECT_EQ(run(c.box, {{0, c.message}}), c.out);
}

const char *const kNoOutlet = "error not enough outlets for list";

INSTANTIATE_TEST_SUITE_P(
    Cases, HmbUnpackSplit,
    ::testing::Values(
        // Two data outlets by default: the element without one is reported first.
        SplitCase{"hmb.unpack", "list 1 2.5 foo", {std::string("2 ") + kNoOutlet, "1 float 2.5", "0 int 1", "2 done"}},
        SplitCase{"hmb.unpack", "list 1 2", {"1 int 2", "0 int 1", "2 done"}},
        SplitCase{"hmb.unpack", "list 4", {"0 int 4", "2 done"}},
        // A symbol element leaves as a message of its own, without arguments.
        SplitCase{"hmb.unpack", "list stop go", {"1 go", "0 stop", "2 done"}},
        // A message: its arguments one outlet further right, then its selector.
        SplitCase{"hmb.unpack", "set 7", {"1 int 7", "0 set", "2 done"}},
        SplitCase{"hmb.unpack", "stop", {"0 stop", "2 done"}},
        SplitCase{"hmb.unpack", "a b c", {std::string("2 ") + kNoOutlet, "1 b", "0 a", "2 done"}},
        SplitCase{"hmb.unpack", "pos 0.25", {"1 float 0.25", "0 pos", "2 done"}},
        // No data outlets: every element is reported, and so is a message's selector.
        SplitCase{"hmb.unpack 0", "list 1 2", {std::string("0 ") + kNoOutlet, std::string("0 ") + kNoOutlet, "0 done"}},
        SplitCase{"hmb.unpack 0", "foo bar", {std::string("0 ") + kNoOutlet, std::string("0 ") + kNoOutlet, "0 done"}},
        SplitCase{"hmb.unpack 0", "foo", {std::string("0 ") + kNoOutlet, "0 done"}},
        // The count is the low 16 bits of a whole first argument; anything else gives two.
        SplitCase{"hmb.unpack 3", "list 5 x 1.5 go", {std::string("3 ") + kNoOutlet, "2 float 1.5", "1 x", "0 int 5", "3 done"}},
        SplitCase{"hmb.unpack 1", "list 8 9", {std::string("1 ") + kNoOutlet, "0 int 8", "1 done"}},
        SplitCase{"hmb.unpack 1", "x 9", {std::string("1 ") + kNoOutlet, "0 x", "1 done"}},
        SplitCase{"hmb.unpack 65537", "list 8 9", {std::string("1 ") + kNoOutlet, "0 int 8", "1 done"}},
        SplitCase{"hmb.unpack -1", "list 8", {std::string("0 ") + kNoOutlet, "0 done"}},
        SplitCase{"hmb.unpack 40000", "list 8", {std::string("0 ") + kNoOutlet, "0 done"}},
        SplitCase{"hmb.unpack foo", "list 1 2", {"1 int 2", "0 int 1", "2 done"}},
        SplitCase{"hmb.unpack 2.5", "list 1 2", {"1 int 2", "0 int 1", "2 done"}}));

struct Unpack {
  t_object *x = nullptr;
  explicit Unpack(const std::string &box) {
    if (!unpack_loaded()) return;
    x = make(box);
    if (x) watch_all(x);
    rec_take();
  }
  ~Unpack() {
    if (x) release(x);
  }
  Log send_atoms(const char *selector, std::vector<t_atom> atoms) {
    typedmess(x, gensym(selector), (short)atoms.size(), atoms.empty() ? nullptr : atoms.data());
    return rec_take();
  }
};

TEST(HmbUnpackUnit, OutletsFromTheArgument) {
  struct Count {
    std::string box;
    int outlets;  // the dumpout counted
  } cases[] = {{"hmb.unpack", 3}, {"hmb.unpack 0", 1}, {"hmb.unpack 5", 6}, {"hmb.unpack -2", 1},
               {"hmb.unpack 250", 251}, {"hmb.unpack 65536", 1}, {"hmb.unpack sym 4", 3}};
  for (const Count &c : cases) {
    Unpack u(c.box);
    ASSERT_NE(u.x, nullptr) << c.box;
    EXPECT_EQ(outlet_count(u.x), c.outlets) << c.box;
    EXPECT_EQ(inlet_count(u.x), 1) << c.box;
  }
}

// More outlets than the box has room for are not made: it keeps 250 and says so.
TEST(HmbUnpackUnit, OutletCountIsBounded) {
  ConsoleCapture console;
  Unpack u("hmb.unpack 300");
  ASSERT_NE(u.x, nullptr);
  EXPECT_TRUE(console.has(error_line("hmb.unpack: outlets limited to 250"))) << console.text();
  EXPECT_EQ(outlet_count(u.x), 251);
  std::vector<t_atom> many(260);
  for (size_t i = 0; i < many.size(); i++) atom_setlong(&many[i], (t_atom_long)i);
  const Log out = u.send_atoms("list", many);
  ASSERT_EQ(out.size(), 261u);
  for (size_t i = 0; i < 10; i++) EXPECT_EQ(out[i], std::string("250 ") + kNoOutlet);
  EXPECT_EQ(out[10], "249 int 249");
  EXPECT_EQ(out[259], "0 int 0");
  EXPECT_EQ(out[260], "250 done");
}

// An atom that is neither a number nor a symbol has no outlet type: it is reported in its place.
TEST(HmbUnpackUnit, OtherAtomsAreReported) {
  Unpack u("hmb.unpack 3");
  ASSERT_NE(u.x, nullptr);
  std::vector<t_atom> a = atoms_of("1 x 2");
  atom_setobj(&a[1], u.x);
  EXPECT_EQ(u.send_atoms("list", a), (Log{"2 int 2", "3 error unrecognised atom for list element", "0 int 1", "3 done"}));
  a = atoms_of("5 6");
  a[0].a_type = A_DOLLAR;
  EXPECT_EQ(u.send_atoms("go", a), (Log{"2 int 6", "3 error unrecognised atom for list element", "0 go", "3 done"}));
}

// A message whose count says atoms but which comes without them is a message without arguments.
TEST(HmbUnpackUnit, CountWithoutAtomsSendsNothingOfThem) {
  Unpack u("hmb.unpack");
  ASSERT_NE(u.x, nullptr);
  typedmess(u.x, gensym("list"), 3, nullptr);
  EXPECT_EQ(rec_take(), (Log{"2 done"}));
  typedmess(u.x, gensym("go"), 2, nullptr);
  EXPECT_EQ(rec_take(), (Log{"0 go", "2 done"}));
}

// The attribute keeps up to 250 values as bytes and reports them out of the dumpout; the
// split never sees its messages.
TEST(HmbUnpackUnit, TriggersAttribute) {
  Unpack u("hmb.unpack");
  ASSERT_NE(u.x, nullptr);
  EXPECT_EQ(u.send_atoms("gettriggers", {}), (Log{"2 triggers"}));
  EXPECT_EQ(u.send_atoms("triggers", atoms_of("1 2 300 -1 3.7 z")), Log{});
  EXPECT_EQ(u.send_atoms("gettriggers", {}), (Log{"2 triggers 1 2 44 255 3 0"}));
  std::vector<t_atom> many(260);
  for (size_t i = 0; i < many.size(); i++) atom_setlong(&many[i], (t_atom_long)(i % 7));
  u.send_atoms("triggers", many);
  const Log got = u.send_atoms("gettriggers", {});
  ASSERT_EQ(got.size(), 1u);
  std::string expected = "2 triggers";
  for (int i = 0; i < 250; i++) expected += " " + std::to_string(i % 7);
  EXPECT_EQ(got[0], expected);
  EXPECT_EQ(u.send_atoms("triggers", {}), Log{});
  EXPECT_EQ(u.send_atoms("gettriggers", {}), (Log{"2 triggers"}));
}

TEST(HmbUnpackUnit, AssistanceTexts) {
  Unpack u("hmb.unpack");
  ASSERT_NE(u.x, nullptr);
  auto assist = (void *(*)(void *, void *, intptr_t, intptr_t, char *))zgetfn(u.x, gensym("assist"));
  ASSERT_NE(assist, nullptr);
  struct Text {
    intptr_t msg, arg;
    const char *text;
  } cases[] = {{1, 0, "Input"}, {2, 0, "Output"}, {2, 1, "Attribute Stuff"}, {2, 2, ""}};
  for (const Text &c : cases) {
    char text[256] = "";
    assist(u.x, nullptr, c.msg, c.arg, text);
    EXPECT_STREQ(text, c.text) << c.msg << " " << c.arg;
  }
}

}  // namespace
