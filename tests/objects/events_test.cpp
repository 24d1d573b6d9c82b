// Objects fired by patcher events and by the shell's key events.
#include <gtest/gtest.h>

#include "console_capture.h"
#include "kel/kel.h"
#include "objects/objects_internal.h"
#include "objects_support.h"
#include "patcher/patcher_internal.h"

namespace {

using Lines = std::vector<std::string>;

t_patcher *load(const std::string &text) { return patcher_loadtext(text.data(), (t_atom_long)text.size()); }

// The connect lines count boxes back from the last one made: 0 is print fb and 3 is loadbang. So 3
// to 2 joins loadbang to print lb, and 1 to 0 joins freebang to print fb.
const char *kLoadbangDoc =
    "#N vpatcher 10 10 410 310;\n"
    "#P newex 10 10 60 196617 loadbang;\n"
    "#P newex 10 40 60 196617 print lb;\n"
    "#P newex 10 70 60 196617 freebang;\n"
    "#P newex 10 100 60 196617 print fb;\n"
    "#P connect 3 0 2 0;\n"
    "#P connect 1 0 0 0;\n"
    "#P pop;\n";

// ctrlshift answers with this value, so a test presses and lets go of the keys by writing 1 or 0.
int held = 0;
int ctrlshift() { return held; }

TEST(PatcherEvents, LoadbangAndFreebangReachTheirPatchers) {
  ConsoleCapture cap;
  t_patcher *p = load(kLoadbangDoc);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(cap.lines(), Lines{"lb: bang"});
  freeobject(p);
  EXPECT_EQ(cap.lines(), (Lines{"lb: bang", "fb: bang"}));
}

TEST(PatcherEvents, CtrlShiftHeldQuietsLoadbangUnlessTheOptionIsOn) {
  loadbang_setkeystate(ctrlshift);
  held = 1;
  {
    ConsoleCapture cap;
    t_patcher *p = load(kLoadbangDoc);
    // Checked before the patcher is freed, since freeing it fires the freebang box.
    EXPECT_TRUE(cap.lines().empty());
    freeobject(p);
  }
  {
    t_object *lb = make("loadbang");
    watch(lb, 0, "lb");
    send(lb, 0, "bang");  // a bang always sends
    typedmess(lb, gensym("loadbang"), 0, nullptr);
    loadbang_setnodisable(true);
    typedmess(lb, gensym("loadbang"), 0, nullptr);
    // Two lines for three messages: the first loadbang message is swallowed because the keys count
    // as held, and the second passes because the option is on.
    EXPECT_EQ(rec_take(), (Lines{"lb bang", "lb bang"}));
    release(lb);
  }
  // Option and key reader outlive the test's objects, so both are put back for the tests that
  // follow.
  loadbang_setnodisable(false);
  loadbang_setkeystate(nullptr);
  held = 0;
}

TEST(PatcherEvents, ClosebangActiveAndTheirMissingInlet) {
  t_object *cb = make("closebang");
  t_object *ac = make("active");
  EXPECT_EQ(inlet_count(cb), 0 + 1);  // the object's own entry, which the box hides
  watch(cb, 0, "cb");
  watch(ac, 0, "ac");
  typedmess(cb, gensym("bang"), 0, nullptr);
  typedmess(ac, gensym("int"), 1, std::vector<t_atom>(atoms_of("7")).data());
  typedmess(ac, gensym("int"), 1, std::vector<t_atom>(atoms_of("0")).data());
  // active turns a nonzero number into 1, so the 7 comes out as 1.
  EXPECT_EQ(rec_take(), (Lines{"cb bang", "ac int 1", "ac int 0"}));
  freeobject(cb);
  release(ac);
}

// An event goes through the outlets from right to left across all objects: both modifiers come out
// first, then both codes, then both characters, with a before b each time.
TEST(KeyEvents, ModifiersThenCodeThenCharacterToEveryObject) {
  key_event(0, 1, 2, 3);  // before any key object: nothing to reach
  t_object *a = make("key"), *b = make("key"), *up = make("keyup");
  watch(a, 2, "a-mods");
  watch(a, 1, "a-code");
  watch(a, 0, "a-char");
  watch(b, 2, "b-mods");
  watch(b, 1, "b-code");
  watch(b, 0, "b-char");
  watch(up, 0, "up");
  key_event(0, 0x100, 65, 97);
  EXPECT_EQ(rec_take(), (Lines{"a-mods int 256", "b-mods int 256", "a-code int 65", "b-code int 65",
                               "a-char int 97", "b-char int 97"}));
  // A first argument of 1 reaches keyup and leaves the key objects silent.
  key_event(1, 0, 300, 98);
  EXPECT_EQ(rec_take(), (Lines{"up int 98"}));
  freeobject(a);
  freeobject(b);
  release(up);
  // With the objects freed, the event must not find their old pointers.
  key_event(0, 0, 1, 1);
  EXPECT_TRUE(rec_take().empty());
}

}  // namespace
