// Routing and collecting objects: gate, grab, bangbang, bag and pack.
#include <gtest/gtest.h>

#include "console_capture.h"
#include "objects_cases.h"

namespace {

using V = std::vector<std::string>;

// Each row is a box text, its inputs as inlet and message in sending order, and the expected
// outputs as outlet and message. For gate, numbers above the outlet count are clipped: int 5 on
// gate 2 1 opens outlet 2, which is listed as 1, and gate 200 500 ends up at index 99. An argument
// of -4 leaves the gate closed, while an int -1 sent later opens outlet 1.
TEST(CollectObjects, Table) {
  // In the first bag row the opening int 3 adds nothing, as the right inlet is still 0. After int
  // 1 there, 3 and 5 go in and the repeated 3 is ignored, so the length is 2; bang gives the
  // newest first, and cut takes out the oldest, 3. With dup both 3s are kept, and float 3.5 with
  // the right inlet at 0 removes one of them.
  check_cases({
      {"gate 2 1", {{1, "int 9"}, {0, "int 5"}, {1, "foo 1"}, {0, "int -1"}, {0, "bang"}},
       V{"0 int 9", "1 foo 1", "0 int 1"}},
      {"gate", {{1, "int 9"}, {0, "int 1"}, {1, "list 1 2"}, {0, "int 0"}, {1, "bang"}, {0, "bang"}},
       V{"0 list 1 2", "0 int 0"}},
      {"gate 3 -4", {{1, "int 1"}, {0, "float 2.9"}, {1, "float 1.5"}}, V{"1 float 1.5"}},
      {"gate 200 500", {{1, "bang"}}, V{"99 bang"}},
      {"bangbang 3", {{0, "bang"}}, V{"2 bang", "1 bang", "0 bang"}},
      {"b", {{0, "int 4"}, {0, "foo"}}, V{"1 bang", "0 bang", "1 bang", "0 bang"}},
      {"bag", {{0, "int 3"}, {1, "int 1"}, {0, "int 3"}, {0, "int 3"}, {0, "int 5"}, {0, "length"}, {0, "bang"}, {0, "cut"},
               {0, "length"}},
       V{"0 int 2", "0 int 5", "0 int 3", "0 int 3", "0 int 1"}},
      {"bag dup", {{1, "int 1"}, {0, "int 3"}, {0, "int 3"}, {1, "int 0"}, {0, "float 3.5"}, {0, "length"}, {0, "clear"},
                   {0, "cut"}, {0, "length"}},
       V{"0 int 1", "0 int 0"}},
      {"pack 1 2.5 foo", {{0, "int 7"}}, V{"0 list 7 2.5 foo"}},
      {"pack foo 1", {{1, "int 2"}, {0, "bang"}}, V{"0 foo 2"}},
      {"pack", {{1, "float 3.7"}, {0, "int 1"}, {0, "nth 0"}, {0, "nth 2"}, {0, "nth 3"}}, V{"0 list 1 3", "0 int 3"}},
      {"list i f s", {{0, "list 1.5 2 x"}, {1, "symbol y"}, {2, "symbol z"}, {0, "bang"}},
       V{"0 list 1 2 x", "0 list 1 0 z"}},
      {"pack 0 0 0", {{1, "set 5 6"}, {0, "bang"}, {1, "bar 9"}, {0, "foo"}}, V{"0 list 0 5 6", "0 list 0 0 9"}},
      {"pack a 0", {{0, "b 4"}, {0, "nth 1"}}, V{"0 b 4", "0 b"}},
  });
}

// While g drives the + 1, the 6 leaves by g's left outlet and the watcher on plus sees nothing. A
// message sent to plus directly reaches its watcher again, so the redirection ends with the call.
TEST(CollectObjects, GrabCatchesWhatTheObjectItFeedsSends) {
  t_object *g = make("grab");
  t_object *plus = make("+ 1");
  ASSERT_TRUE(g && plus);
  outlet_add(g->o_outlet->o_next, plus);  // the right outlet feeds the + 1
  watch(g, 0, "caught");
  watch(plus, 0, "plus");
  send(g, 0, "int 5");
  EXPECT_EQ(rec_take(), V{"caught int 6"});
  send(plus, 0, "int 1");
  EXPECT_EQ(rec_take(), V{"plus int 2"});
  release(g);
  release(plus);
}

TEST(CollectObjects, GrabByNameFromABoundObjectAndFromABus) {
  t_object *target = make("+ 10");
  gensym("grab_test_target")->s_thing = target;
  t_object *g = make("grab 1 grab_test_target");
  ASSERT_TRUE(g);
  // With the target given by name no right outlet is needed, so one outlet is left.
  EXPECT_EQ(outlet_count(g), 1);
  watch(g, 0, "caught");
  watch(target, 0, "target");
  send(g, 0, "int 5");
  EXPECT_EQ(rec_take(), V{"caught int 15"});
  // Clearing the binding is enough to stop the output, so g has to go through the symbol and not
  // through a pointer kept from when it was made.
  gensym("grab_test_target")->s_thing = nullptr;
  send(g, 0, "int 5");
  EXPECT_EQ(rec_take(), V{});

  // By a bus name: every receive's receivers are grabbed.
  t_object *r = make("r grab_test_bus"), *times = make("* 2");
  outlet_add(r->o_outlet, times);
  watch(times, 0, "times");
  send(g, 0, "set grab_test_bus");
  send(g, 0, "int 4");
  EXPECT_EQ(rec_take(), V{"caught int 8"});
  release(g);
  release(r);
  release(times);
  release(target);
}

// send needs a symbol as its first argument: bag gets no argument and pack gets a number.
TEST(CollectObjects, BagAndPackSendReportBadArguments) {
  t_object *bag = make("bag"), *pack = make("pack");
  ConsoleCapture console;
  send(bag, 0, "send");
  send(pack, 0, "send 4");
  EXPECT_EQ(console.lines(), (V{error_line("bag: missing or incorrect arguments to send"),
                                error_line("pack: missing or incorrect arguments to send")}));
  release(bag);
  release(pack);
}

// The target is an int box, which passes on what it gets, so values sent by name show up as its
// output. The bag sends 6 before 4, newest first, and the added word length makes it send its
// count, 2.
TEST(CollectObjects, BagAndPackSendToANamedObject) {
  t_object *target = make("int");
  watch(target, 0, "t");
  gensym("collect_test_target")->s_thing = target;
  t_object *bag = make("bag");
  send(bag, 1, "int 1");
  send(bag, 0, "int 4");
  send(bag, 0, "int 6");
  send(bag, 0, "send collect_test_target");
  send(bag, 0, "send collect_test_target length");
  EXPECT_EQ(rec_take(), (V{"t int 6", "t int 4", "t int 2"}));
  // pack sends its slots to the object's list method, or as a message when slot 1 is a symbol.
  gensym("collect_test_target")->s_thing = recorder("r");
  t_object *pack = make("pack 7 8"), *named = make("pack a 8");
  send(pack, 0, "send collect_test_target");
  send(named, 0, "send collect_test_target");
  EXPECT_EQ(rec_take(), (V{"r list 7 8", "r a 8"}));
  release(named);
  gensym("collect_test_target")->s_thing = nullptr;
  release(bag);
  release(pack);
  release(target);
}

// A receiver that frees the bag (or clears it) while the bag sends its values.
struct Killer {
  // The header has to be the first field, because the kernel handles a Killer through a t_object
  // pointer.
  t_object ob;
  // Set to null once freed, so later values neither reach the dead bag nor free it twice.
  t_object *victim;
  const char *how;
};
// Runs in the middle of the bag's own bang. Freeing the bag here, or sending it clear or cut,
// changes it while its output loop is still going on.
void *killer_int(Killer *x, t_atom_long) {
  if (!x->victim) return nullptr;
  if (x->how[0] == 'f') freeobject(x->victim), x->victim = nullptr;
  else typedmess(x->victim, gensym(x->how), 0, nullptr);
  return nullptr;
}

TEST(CollectObjects, BagSurvivesReceiversThatChangeOrFreeIt) {
  static t_class *killer = nullptr;
  // The class is made and registered once and kept in the static pointer for any later run of this
  // test.
  if (!killer) {
    killer = class_new("bagkiller", nullptr, nullptr, sizeof(Killer), nullptr, 0);
    class_addmethod(killer, (method)killer_int, "int", A_LONG, 0);
    class_register(gensym("nobox"), killer);
  }
  for (const char *how : {"clear", "cut", "free"}) {
    t_object *bag = make("bag");
    send(bag, 1, "int 1");
    for (const char *v : {"int 1", "int 2", "int 3"}) send(bag, 0, v);
    auto *k = (Killer *)object_alloc(killer);
    k->victim = bag;
    k->how = how;
    outlet_add(bag->o_outlet, k);
    watch(bag, 0, "0");
    send(bag, 0, "bang");
    if (how[0] == 'f') {
      EXPECT_LE(rec_take().size(), 1u) << how;  // nothing after the first value
      // The killer has already freed the bag, so null stands in its place; the call is still made
      // for the recorders.
      release(nullptr);
    } else {
      EXPECT_FALSE(rec_take().empty()) << how;
      release(bag);
    }
    // The killer goes after the bag, whose outlet lists it as a receiver.
    freeobject(k);
  }
}

}  // namespace
