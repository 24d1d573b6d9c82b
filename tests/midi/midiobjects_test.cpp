// The MIDI objects end to end: output objects send through the loopback driver, whose ports
// echo to the input ports, and the input objects give what arrived. Port a has channels 1-16,
// port b 17-32.
#include <gtest/gtest.h>

#include "console_capture.h"
#include "midi_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class MidiObjects : public MidiFolderTest {
 protected:
  void SetUp() override {
    MidiFolderTest::SetUp();
    loopback();
  }
  // Makes an input object watched on every outlet.
  t_object *in(const std::string &box) {
    t_object *x = obj(box);
    EXPECT_NE(x, nullptr) << box;
    if (x) watch_all(x);
    return x;
  }
  t_object *out(const std::string &box) {
    t_object *x = obj(box);
    EXPECT_NE(x, nullptr) << box;
    return x;
  }
  Lines arrived() {
    pump();
    return rec_take();
  }
};

TEST_F(MidiObjects, NotesArriveWithTheirChannelsAcrossPorts) {
  in("notein");
  t_object *o = out("noteout");
  send(o, 1, "int 100");
  send(o, 0, "int 60");
  EXPECT_EQ(arrived(), (Lines{"2 int 1", "1 int 100", "0 int 60"}));
  // Channel 17 is channel 1 of the port at offset 16.
  send(o, 2, "int 17");
  send(o, 1, "int 0");
  send(o, 0, "int 61");
  EXPECT_EQ(arrived(), (Lines{"2 int 17", "1 int 0", "0 int 61"}));
}

TEST_F(MidiObjects, FixedChannelsAndPorts) {
  struct Case {
    std::string box;
    int outlets;
    Lines heard;  // of channel 18 (port b, channel 2), then channel 17, then channel 2
  };
  const Case cases[] = {
      {"notein b 2", 2, {"1 int 9", "0 int 60"}},
      {"notein 17", 2, {"1 int 9", "0 int 61"}},
      {"notein b", 3, {"2 int 2", "1 int 9", "0 int 60", "2 int 1", "1 int 9", "0 int 61"}},
      {"notein 2", 2, {"1 int 9", "0 int 62"}},
  };
  for (const Case &c : cases) {
    t_object *x = in(c.box);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(outlet_count(x), c.outlets) << c.box;
    t_object *o = out("noteout 18");
    send(o, 1, "int 9");
    send(o, 0, "int 60");
    send(o, 2, "int 17");
    send(o, 0, "int 61");
    send(o, 2, "int 2");
    send(o, 0, "int 62");
    EXPECT_EQ(arrived(), c.heard) << c.box;
    for (t_object *each : {o, x}) {
      objs.pop_back();
      release(each);
    }
  }
}

TEST_F(MidiObjects, EveryMessageKindArrivesWithItsValues) {
  struct Case {
    std::string inbox, outbox;
    std::vector<Input> sends;
    Lines heard;
  };
  const Case cases[] = {
      {"ctlin", "ctlout", {{0, "int 64"}}, {"2 int 1", "1 int 1", "0 int 64"}},
      {"ctlin 7", "ctlout 7 3", {{0, "int 5"}, {1, "int 8"}, {0, "int 6"}}, {"1 int 3", "0 int 5"}},
      {"ctlin 0 2", "ctlout 0 2", {{0, "int 300"}}, {"0 int 127"}},
      {"polyin", "polyout 60 5", {{0, "int 30"}}, {"2 int 5", "1 int 60", "0 int 30"}},
      {"pgmin", "pgmout", {{0, "int 1"}, {0, "int 0"}, {0, "int 200"}, {0, "float 5.9"}},
       {"1 int 1", "0 int 1", "1 int 1", "0 int 1", "1 int 1", "0 int 128", "1 int 1", "0 int 5"}},
      {"midiin", "pgmout", {{0, "int 1"}, {0, "int 200"}}, {"0 int 192", "0 int 0", "0 int 192", "0 int 127"}},
      {"touchin 4", "touchout 4", {{0, "int 50"}, {1, "int 3"}, {0, "int 51"}}, {"0 int 50"}},
      {"bendin", "bendout", {{0, "int 100"}, {0, "int -5"}}, {"1 int 1", "0 int 100", "1 int 1", "0 int 0"}},
      {"midiin", "bendout 2", {{0, "int 100"}}, {"0 int 225", "0 int 0", "0 int 100"}},
      // A note-off arrives as velocity 0; running status carries the note-on on.
      {"notein", "midiout", {{0, "list 128 60 64"}}, {"2 int 1", "1 int 0", "0 int 60"}},
      {"notein", "midiout", {{0, "list 144 60 100 62 101"}},
       {"2 int 1", "1 int 100", "0 int 60", "2 int 1", "1 int 101", "0 int 62"}},
      // Values are masked to bytes by the driver.
      {"midiin", "midiout", {{0, "int 300"}, {0, "list 192 5"}}, {"0 int 192", "0 int 5"}},
  };
  for (const Case &c : cases) {
    t_object *x = in(c.inbox);
    t_object *o = out(c.outbox);
    ASSERT_TRUE(x && o) << c.inbox;
    for (const Input &s : c.sends) send(o, s.inlet, s.message);
    EXPECT_EQ(arrived(), c.heard) << c.inbox << " / " << c.outbox;
    for (t_object *each : {o, x}) {
      objs.pop_back();
      release(each);
    }
  }
}

TEST_F(MidiObjects, SystemExclusiveAndRealTimeBytes) {
  in("sysexin");
  t_object *rt = obj("rtin");
  watch(rt, 0, "rt");
  t_object *o = out("midiout");
  // A real-time byte inside a system-exclusive message goes to rtin alone.
  send(o, 0, "list 240 126 127 248 9 1 247");
  EXPECT_EQ(arrived(), (Lines{"rt int 248", "0 int 240", "0 int 126", "0 int 127", "0 int 9", "0 int 1", "0 int 247"}));
  // Once ended, channel messages no longer reach sysexin.
  send(o, 0, "list 144 60 100 250");
  EXPECT_EQ(arrived(), (Lines{"rt int 250"}));
}

TEST_F(MidiObjects, PortsByNameLetterAndMessage) {
  t_object *m = obj("midiin b");
  watch(m, 0, "m");
  t_object *o = out("midiout a");
  send(o, 0, "list 192 1");
  EXPECT_EQ(arrived(), Lines{});
  send(o, 0, "port b");
  send(o, 0, "list 192 2");
  EXPECT_EQ(arrived(), (Lines{"m int 192", "m int 2"}));
  send(o, 0, "enable 0");
  send(o, 0, "list 192 3");
  EXPECT_EQ(arrived(), Lines{});
  // The selector of an unknown message names the port; channels then count within it.
  t_object *n = in("notein");
  send(n, 0, "b");
  t_object *no = out("noteout b 1");
  send(no, 0, "int 5");
  EXPECT_EQ(arrived(), (Lines{"m int 144", "m int 5", "m int 0", "2 int 1", "1 int 0", "0 int 5"}));
  t_object *na = out("noteout 1");
  send(na, 0, "int 6");
  EXPECT_EQ(arrived(), Lines{});
}

TEST_F(MidiObjects, ByteInputsTakeThePortAtTheirChannelOffset) {
  // "midiin n" listens to the port whose channels start after 16 n; a number that no port's
  // offset matches, however large, leaves it without a port.
  t_object *b = obj("midiin 1");
  t_object *far = obj("midiin 200000000");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(((t_midilink *)b)->port, inport("loop 2"));
  EXPECT_EQ(((t_midilink *)far)->port, nullptr);
  watch(b, 0, "b");
  watch(far, 0, "far");
  send(out("midiout b"), 0, "list 192 2");
  EXPECT_EQ(arrived(), (Lines{"b int 192", "b int 2"}));
}

TEST_F(MidiObjects, ArgumentsThatMakeNoObject) {
  for (const char *box : {"notein 1.5", "ctlout a 2.", "midiin foo bar"}) {
    ConsoleCapture cap;
    EXPECT_EQ(obj(box), nullptr) << box;
    const std::string name = std::string(box).substr(0, std::string(box).find(' '));
    EXPECT_TRUE(cap.has(error_line(name + ": bad argument"))) << box;
  }
  EXPECT_EQ(obj("tcin"), nullptr);
  // A placeholder argument counts as 1.
  t_object *x = in("notein #1");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(outlet_count(x), 2);
}

TEST_F(MidiObjects, ADeletedPortMovesItsObjectsAndDropsItsQueuedInput) {
  t_object *n = in("notein b");
  t_object *m = obj("midiin b");
  watch(m, 0, "m");
  t_object *o = out("noteout b 1");
  const unsigned char note[3] = {0x90, 60, 100};
  for (int i = 0; i < 5; i++) sysmidi_enqbigpacket(inport("loop 2"), note, 0, 3, 1);
  midi("deleteinport \"loop 2\"");
  midi("deleteoutport \"loop 2\"");
  EXPECT_EQ(inport("loop 2"), nullptr);
  // The queued records of the deleted port are dropped, never read through it.
  EXPECT_EQ(arrived(), Lines{});
  EXPECT_EQ(((t_midilink *)n)->port, inport("loop 1"));
  EXPECT_EQ(((t_midilink *)m)->port, inport("loop 1"));
  EXPECT_EQ(((t_midilink *)o)->port, outport("loop 1"));
  send(o, 0, "int 70");
  EXPECT_EQ(arrived(), (Lines{"m int 144", "m int 70", "m int 0", "2 int 1", "1 int 0", "0 int 70"}));
}

// Deletes the input port "loop 1" when it receives an int.
t_class *deleter_class = nullptr;
void *deleter_int(t_object *, t_atom_long) {
  t_atom a[2];
  atom_setsym(a, gensym("deleteinport"));
  atom_setsym(a + 1, gensym("loop 1"));
  sysmidi_message(2, a);
  return nullptr;
}

TEST_F(MidiObjects, APortDeletedByItsOwnInputOutlivesTheDelivery) {
  if (!deleter_class) {
    deleter_class = class_new("midi_deleter", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(deleter_class, (method)deleter_int, "int", A_LONG, 0);
    class_register(gensym("box"), deleter_class);
  }
  t_object *n = obj("notein a");
  watch(n, 0, "key");
  auto *deleter = (t_object *)object_alloc(deleter_class);
  // The channel goes out first: the port is deleted before the key is sent.
  t_outlet *chan = n->o_outlet->o_next->o_next;
  outlet_add(chan, deleter);
  const unsigned char note[3] = {0x90, 60, 100};
  sysmidi_enqbigpacket(inport("loop 1"), note, 0, 3, 1);
  sysmidi_enqbigpacket(inport("loop 1"), note, 0, 3, 1);
  EXPECT_EQ(arrived(), (Lines{"key int 60"}));
  EXPECT_EQ(inport("loop 1"), nullptr);
  EXPECT_EQ(((t_midilink *)n)->port, inport("loop 2"));
  freeobject(deleter);
}

// Frees its victim when it receives an int.
t_class *freer_class = nullptr;
t_object *victim = nullptr;
void *freer_int(t_object *, t_atom_long) {
  if (victim) freeobject(victim);
  victim = nullptr;
  return nullptr;
}

TEST_F(MidiObjects, AnObjectFreedByWhatADeliveryReachedIsNotDeliveredTo) {
  if (!freer_class) {
    freer_class = class_new("midi_freer", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(freer_class, (method)freer_int, "int", A_LONG, 0);
    class_register(gensym("box"), freer_class);
  }
  // The newest object of a kind is delivered to first: the second notein frees the first.
  victim = make("notein");
  ASSERT_NE(victim, nullptr);
  watch(victim, 0, "first");
  t_object *second = obj("notein");
  watch(second, 0, "second");
  auto *freer = (t_object *)object_alloc(freer_class);
  outlet_add(second->o_outlet, freer);
  const unsigned char note[3] = {0x90, 60, 100};
  sysmidi_enqbigpacket(inport("loop 1"), note, 0, 3, 1);
  EXPECT_EQ(arrived(), (Lines{"second int 60"}));
  EXPECT_EQ(victim, nullptr);
  freeobject(freer);
}

}  // namespace
