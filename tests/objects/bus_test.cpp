// Named buses: send, receive and value on one hub per name.
#include <gtest/gtest.h>

#include <algorithm>

#include "console_capture.h"
#include "objects_cases.h"

namespace {

using V = std::vector<std::string>;

// One message into s must come out of both receives, whatever its type, and the hub behind the
// name must take messages too. rec_take hands over what was recorded and starts afresh, so each
// check counts just the messages sent since the one before.
TEST(NamedBuses, SendReachesEveryReceiveAndTheEvaluator) {
  t_object *r1 = make("receive bus_a"), *r2 = make("r bus_a"), *s = make("s bus_a");
  ASSERT_TRUE(r1 && r2 && s);
  watch(r1, 0, "r1");
  watch(r2, 0, "r2");
  send(s, 0, "int 5");
  V got = rec_take();
  // Sorting drops the delivery order: the test fixes that both receives got the message, not which
  // got it first.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (V{"r1 int 5", "r2 int 5"}));
  for (const char *m : {"bang", "float 1.5", "list 1 2", "foo bar"}) {
    send(s, 0, m);
    EXPECT_EQ(rec_take().size(), 2u) << m;
  }
  // A message addressed to the name reaches the hub.
  t_object *hub = gensym("bus_a")->s_thing;
  ASSERT_NE(hub, nullptr);
  t_atom a;
  atom_setlong(&a, 7);
  typedmess(hub, gensym("int"), 1, &a);
  EXPECT_EQ(rec_take().size(), 2u);
  release(r1);
  release(r2);
  release(s);
  EXPECT_EQ(gensym("bus_a")->s_thing, nullptr);  // the last one unbinds the name
}

// v1 is made with 1 2 3 and v2 with the name alone, yet a bang to v2 gives list 1 2 3, so the
// content belongs to the name and not to the box.
TEST(NamedBuses, ValueSharesOneStoredMessage) {
  t_object *v1 = make("v bus_v 1 2 3"), *v2 = make("value bus_v");
  watch(v2, 0, "v2");
  send(v2, 0, "bang");
  EXPECT_EQ(rec_take(), V{"v2 list 1 2 3"});
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"int 4", "v2 int 4"}, {"float 2.5", "v2 float 2.5"}, {"symbol abc", "v2 symbol abc"},
           {"foo 1 2", "v2 foo 1 2"}, {"list 9 x", "v2 list 9 x"}}) {
    send(v1, 0, in);
    EXPECT_EQ(rec_take(), V{}) << in;  // storing sends nothing
    send(v2, 0, "bang");
    EXPECT_EQ(rec_take(), V{out}) << in;
  }
  release(v1);
  release(v2);
  // A new value of the freed name holds nothing.
  t_object *v3 = make("v bus_v");
  watch(v3, 0, "v3");
  send(v3, 0, "bang");
  EXPECT_EQ(rec_take(), V{});
  release(v3);
}

// A second set moves r instead of adding a name: int 3 on bus_set is dropped and int 4 on
// bus_other comes through. A set without a name detaches r, so int 5 gives nothing.
TEST(NamedBuses, ReceiveWithoutANameWaitsForSet) {
  t_object *r = make("r"), *s = make("s bus_set");
  ASSERT_TRUE(r && s);
  EXPECT_EQ(inlet_count(r), 1);
  watch(r, 0, "r");
  send(s, 0, "int 1");
  EXPECT_EQ(rec_take(), V{});
  send(r, 0, "set bus_set");
  send(s, 0, "int 2");
  EXPECT_EQ(rec_take(), V{"r int 2"});
  t_object *s2 = make("s bus_other");
  send(r, 0, "set bus_other");
  send(s, 0, "int 3");
  send(s2, 0, "int 4");
  EXPECT_EQ(rec_take(), V{"r int 4"});
  send(r, 0, "set");
  send(s2, 0, "int 5");
  EXPECT_EQ(rec_take(), V{});
  release(r);
  release(s);
  release(s2);
  EXPECT_EQ(gensym("bus_other")->s_thing, nullptr);
}

// An int box is put straight into the symbol's s_thing, so something other than a bus holds the
// name. The makers must return null and leave that binding as it was.
TEST(NamedBuses, NamesBoundToOtherObjectsAreRefused) {
  t_object *other = make("int");
  gensym("bus_taken")->s_thing = other;
  ConsoleCapture console;
  EXPECT_EQ(make("s bus_taken"), nullptr);
  EXPECT_EQ(make("r bus_taken"), nullptr);
  EXPECT_EQ(make("v bus_taken"), nullptr);
  EXPECT_EQ(make("v"), nullptr);
  EXPECT_EQ(make("v 1"), nullptr);
  t_object *r = make("r bus_free");
  send(r, 0, "set bus_taken");
  EXPECT_EQ(console.lines(), (V{error_line("send: bus_taken: already exists"), error_line("receive: bus_taken: already exists"),
                                error_line("value: bus_taken: already exists"), error_line("value: new: missing or bad arguments"),
                                error_line("value: new: missing or bad arguments"),
                                error_line("receive: bus_taken: already exists")}));
  EXPECT_EQ(gensym("bus_taken")->s_thing, other);
  // Bound by hand, so cleared by hand before the object is freed; otherwise the symbol would point
  // at freed memory.
  gensym("bus_taken")->s_thing = nullptr;
  release(r);
  release(other);
}

TEST(NamedBuses, PresetThroughTheBusRewritesTheCollectedMessages) {
  t_object *s = make("s bus_preset"), *r = make("r bus_preset"), *p = make("pack 3 4");
  outlet_add(r->o_outlet, p);
  t_binbuf *store = binbuf_new();
  gensym("_preset")->s_thing = (t_object *)store;
  send(s, 0, "preset");
  EXPECT_EQ(gensym("_preset")->s_thing, (t_object *)store);
  t_atom_long type = 0, val = 0;
  t_atom a;
  V words;
  // type and val carry the reading position from call to call, so they start at 0 and aren't
  // touched in the loop.
  while (!binbuf_getatom(store, &type, &val, &a)) {
    if (a.a_type == A_OBJ) words.push_back(a.a_w.w_obj == s ? "<send>" : "<other>");
    else if (a.a_type == A_SEMI) words.push_back(";");
    else words.push_back(atom_string(&a));
  }
  // The stored line starts with the s box and the word send, so pack's slots 3 4 are saved as a
  // message through the bus, not to pack itself.
  EXPECT_EQ(words, (V{"<send>", "send", "list", "3", "4", ";"}));
  gensym("_preset")->s_thing = nullptr;
  freeobject(store);
  release(s);
  release(r);
  release(p);
}

}  // namespace
