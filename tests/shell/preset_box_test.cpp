// The preset box: storing slots through the boxes' preset methods or its left outlet, recalling
// them (the slot number first, freed boxes skipped), saving them with the document, its files
// (which carry only preset lines), and its cells under the mouse.
#include <gtest/gtest.h>

#include <string>

#include "temp_folder.h"
#include "uibox_fixture.h"

namespace {

// The toggle and slider with prints, and a preset whose middle outlet goes to a print:
// from the head, 0 preset, 1 print s, 2 print t, 3 print p, 4 slider, 5 toggle.
const char *kPatch =
    "#P toggle 10 10 15 0;\n"
    "#P slider 40 10 15 128 0 1;\n"
    "#P newex 200 10 60 196617 print p;\n"
    "#P newex 200 40 60 196617 print t;\n"
    "#P newex 200 70 60 196617 print s;\n"
    "#P preset 100 100 47 27;\n"
    "#P connect 5 0 2 0;\n"
    "#P connect 4 0 1 0;\n"
    "#P connect 0 1 3 0;\n";

class Preset : public UiBoxTest {
 protected:
  void SetUp() override {
    UiBoxTest::SetUp();
    p = build(kPatch + extra());
    ASSERT_NE(p, nullptr);
    preset = box(p, 0);
    slider = box(p, 4);
    toggle = box(p, 5);
  }
  virtual std::string extra() { return ""; }
  // Sets the toggle and slider quietly, then stores the slot.
  void store(t_atom_long slot, t_atom_long t, t_atom_long s) {
    send(toggle, "set", t);
    send(slider, "set", s);
    send(preset, "store", slot);
    settle();
  }
  std::vector<std::string> recall(t_atom_long slot) {
    ConsoleCapture cap;
    send_int(preset, slot);
    return cap.lines();
  }
  t_patcher *p = nullptr;
  t_object *preset = nullptr, *slider = nullptr, *toggle = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(Preset, StoresTheBoxesAndRecallsThemAfterTheSlotNumber) {
  EXPECT_EQ(preset_slotcount(preset), 1);
  store(2, 1, 50);
  EXPECT_EQ(preset_slotcount(preset), 2);  // extended to the slot stored
  EXPECT_EQ(preset_slotstate(preset, 1), 0);
  EXPECT_EQ(preset_slotstate(preset, 2), 1);
  store(1, 0, 7);
  EXPECT_EQ(recall(2), (Lines{"p: 2", "s: 50", "t: 1"}));
  settle();
  EXPECT_EQ(preset_current(preset), 2);
  EXPECT_EQ(recall(1), (Lines{"p: 1", "s: 7", "t: 0"}));
  // bang recalls the current slot (the one recalled last, once the redraw ran); an empty or
  // missing slot, 0 and negatives recall nothing.
  settle();
  ConsoleCapture cap;
  typedmess(preset, gensym("bang"), 0, nullptr);
  EXPECT_EQ(cap.lines(), (Lines{"p: 1", "s: 7", "t: 0"}));
  EXPECT_EQ(recall(3), Lines{});
  EXPECT_EQ(recall(0), Lines{});
  EXPECT_EQ(recall(-1), Lines{});
  // store beyond 2048 or below 0 is ignored.
  send(preset, "store", 3000);
  send(preset, "store", -1);
  settle();
  EXPECT_EQ(preset_slotcount(preset), 2);
  // clear empties one slot; clearall every slot.
  send(preset, "clear", 2);
  settle();
  EXPECT_EQ(preset_slotstate(preset, 2), 0);
  EXPECT_EQ(recall(2), Lines{});
  typedmess(preset, gensym("clearall"), 0, nullptr);
  settle();
  EXPECT_EQ(recall(1), Lines{});
}

TEST_F(Preset, AFreedBoxInASlotIsSkipped) {
  store(1, 1, 33);
  // The toggle goes: its message stays in the slot, pointing at freed memory.
  patcher_deleteobj(p, patcher_boxat(p, 5));
  settle();
  ASSERT_FALSE(object_isvalid(toggle));
  EXPECT_EQ(recall(1), (Lines{"p: 1", "s: 33"}));
  // Saving leaves the freed box's message out.
  const std::string text = saved(p);
  EXPECT_EQ(text.find("toggle"), std::string::npos) << text;
  EXPECT_NE(text.find("#X append 1 2 4 10 40 slider int 33 \\;;"), std::string::npos) << text;
}

TEST_F(Preset, SavesItsSlotsWithTheDocument) {
  store(1, 1, 12);
  store(3, 0, 99);
  const std::string text = saved(p);
  EXPECT_NE(text.find("#N vpreset 3;\n"
                      "#X append 1 2 4 10 40 slider int 12 \\; 5 10 10 toggle int 1 \\;;\n"
                      "#X append 3 2 4 10 40 slider int 99 \\; 5 10 10 toggle int 0 \\;;\n"
                      "#P preset 100 100 47 27;\n"),
            std::string::npos)
      << text;
  t_patcher *again = build(text.substr(text.find("#P toggle"), text.rfind("#P pop;") - text.find("#P toggle")));
  ASSERT_NE(again, nullptr);
  t_object *copy = box(again, 0);
  ConsoleCapture cap;
  send_int(copy, 1);
  send_int(copy, 3);
  EXPECT_EQ(cap.lines(), (Lines{"p: 1", "s: 12", "t: 1", "p: 3", "s: 99", "t: 0"}));
  // The original's boxes are not touched by the copy.
  t_atom_long n = 0;
  t_atom *v = nullptr;
  object_getvalueof(slider, &n, &v);
  EXPECT_EQ(atom_getlong(v), 99);
  freebytes(v, (short)sizeof(t_atom));
}

// A box made later at the address of a freed one is another box: the slot's message for the
// freed one neither reaches it when recalled nor is saved for it.
TEST_F(Preset, ANewBoxAtAFreedBoxsAddressIsNotTheStoredOne) {
  store(1, 1, 33);
  t_object *old = toggle;
  patcher_deleteobj(p, patcher_boxat(p, 5));
  settle();
  ASSERT_FALSE(object_isvalid(old));
  // Toggles are made until one lands where the freed one was.
  std::vector<t_box *> others;
  t_object *again = nullptr;
  for (int i = 0; i < 64 && !again; i++) {
    t_atom line[4];
    for (int k = 0; k < 4; k++) atom_setlong(line + k, k == 2 ? 15 : k == 3 ? 0 : 300 + i);
    typedmess((t_object *)p, gensym("toggle"), 4, line);
    t_box *made = p->p_firstbox;
    if ((t_object *)made == old)
      again = (t_object *)made;
    else
      others.push_back(made);
  }
  for (t_box *b : others) patcher_deleteobj(p, b);
  settle();
  ASSERT_NE(again, nullptr) << "no toggle was made at the freed address";
  EXPECT_EQ(recall(1), (Lines{"p: 1", "s: 33"}));
  t_atom_long ac = 0;
  t_atom *av = nullptr;
  method getvalueof = zgetfn(again, gensym("getvalueof"));
  ASSERT_NE(getvalueof, nullptr);
  getvalueof(again, &ac, &av);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(atom_getlong(av), 0) << "the new toggle kept its own value";
  freebytes(av, (short)sizeof(t_atom));
  const std::string text = saved(p);
  EXPECT_EQ(text.find("toggle int"), std::string::npos) << text;
}

TEST_F(Preset, ALongSlotIsCutIntoLinesOf40Atoms) {
  // Two messages stored, nine more added while the slot is the one stored last: eleven messages
  // of five atoms each (object, class, selector, value, separator) make lines of 40 and 15.
  store(1, 0, 0);
  for (int i = 1; i <= 9; i++) preset_int(slider, i);
  const std::string text = saved(p);
  const size_t first = text.find("#X append 1 2 ");
  ASSERT_NE(first, std::string::npos) << text;
  const size_t second = text.find("#X append 1 2 ", first + 1);
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_EQ(text.find("#X append 1 2 ", second + 1), std::string::npos);
  auto messages = [&](size_t at) {
    const std::string line = text.substr(at, text.find('\n', at) - at);
    int n = 0;
    for (size_t i = line.find("\\;"); i != std::string::npos; i = line.find("\\;", i + 1)) n++;
    return n;
  };
  EXPECT_EQ(messages(first), 8);
  EXPECT_EQ(messages(second), 3);
  // Read back, the slot sends all eleven messages.
  t_patcher *again = build(text.substr(text.find("#P toggle"), text.rfind("#P pop;") - text.find("#P toggle")));
  ASSERT_NE(again, nullptr);
  ConsoleCapture cap;
  send_int(box(again, 0), 1);
  EXPECT_EQ(cap.lines(), (Lines{"p: 1", "s: 0", "t: 0", "s: 1", "s: 2", "s: 3", "s: 4", "s: 5", "s: 6", "s: 7",
                                "s: 8", "s: 9"}));
}

// A preset whose right outlet reaches the toggle leaves it out of what it stores.
class PresetRightOutlet : public Preset {
  std::string extra() override { return "#P connect 0 2 5 0;\n"; }
};

TEST_F(PresetRightOutlet, SkipsTheBoxesItsRightOutletReaches) {
  store(1, 1, 44);
  EXPECT_EQ(recall(1), (Lines{"p: 1", "s: 44"}));
}

// A preset whose left outlet is connected asks only the objects it reaches.
class PresetLeftOutlet : public Preset {
  std::string extra() override { return "#P connect 0 0 5 0;\n"; }
};

TEST_F(PresetLeftOutlet, StoresWhatItsLeftOutletReaches) {
  store(1, 1, 44);
  EXPECT_EQ(recall(1), (Lines{"p: 1", "t: 1"}));
  EXPECT_NE(saved(p).find("#X append 1 1 5 10 10 toggle int 1 \\;;"), std::string::npos) << saved(p);
}

// An object whose preset method names another class: its message is refused on recall.
void *wrongclass_preset(t_object *x) {
  preset_store("ossl", x, gensym("toggle"), gensym("int"), (t_atom_long)5);
  return nullptr;
}
void *wrongclass_int(t_object *, t_atom_long n) {
  post("wrongclass got %ld", (long)n);
  return nullptr;
}

TEST_F(Preset, AMessageForAnotherClassIsRefused) {
  t_class *c = class_new("wrongclass", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, (method)wrongclass_preset, "preset", 0);
  class_addmethod(c, (method)wrongclass_int, "int", A_LONG, 0);
  t_object *odd = object_alloc(c);
  // Asked through the left outlet, which reaches it.
  auto *left = (t_outlet *)((t_object *)preset)->o_outlet;
  ASSERT_EQ(outlet_add(left, odd), 0);
  send(preset, "store", 1);
  settle();
  EXPECT_EQ(recall(1), (Lines{"p: 1", error_line("wow, wrong class")}));
  outlet_rm(left, odd);
  freeobject(odd);
  // Freed, its message is skipped without a word.
  EXPECT_EQ(recall(1), (Lines{"p: 1"}));
}

// ---- files ----

class PresetFile : public Preset {
 protected:
  std::string file(const std::string &name) { return dir / name; }
  void read(const std::string &path) {
    t_atom a;
    atom_setsym(&a, gensym(path.c_str()));
    typedmess(preset, gensym("read"), 1, &a);
    settle();
  }
  TempFolder dir;
};

TEST_F(PresetFile, WritesAndReadsItsSlots) {
  store(2, 1, 21);
  t_atom a;
  atom_setsym(&a, gensym(file("bank.txt").c_str()));
  typedmess(preset, gensym("write"), 1, &a);
  settle();
  const std::string written = dir.read("bank.txt");
  EXPECT_NE(written.find("#N vpreset 2;"), std::string::npos) << written;
  EXPECT_NE(written.find("#X append 2 2 4 10 40 slider int 21 \\; 5 10 10 toggle int 1 \\;;"), std::string::npos)
      << written;
  typedmess(preset, gensym("clearall"), 0, nullptr);
  settle();
  ConsoleCapture cap;
  read(file("bank.txt"));
  EXPECT_EQ(cap.text(), "");
  EXPECT_EQ(recall(2), (Lines{"p: 2", "s: 21", "t: 1"}));
}

TEST_F(PresetFile, ANamedPresetWritesAndReadsOneSlot) {
  t_atom name;
  atom_setsym(&name, gensym("bank"));
  typedmess(preset, gensym("name"), 1, &name);
  store(1, 1, 11);
  store(2, 0, 22);
  t_atom args[2];
  atom_setlong(args, 2);
  atom_setsym(args + 1, gensym(file("slot2").c_str()));
  typedmess(preset, gensym("write"), 2, args);
  settle();
  const std::string written = dir.read("slot2");
  EXPECT_EQ(written.find("#X append 1 "), std::string::npos) << written;
  EXPECT_NE(written.find("#X name bank;"), std::string::npos) << written;
  EXPECT_NE(written.find("#X append 2 2 4 10 40 slider int 22 \\; 5 10 10 toggle int 0 \\;;"), std::string::npos)
      << written;
  // Read back into slot 2 only: slot 1 keeps its messages.
  send(preset, "clear", 2);
  settle();
  ConsoleCapture cap;
  t_atom again[2];
  atom_setlong(again, 2);
  atom_setsym(again + 1, gensym(file("slot2").c_str()));
  typedmess(preset, gensym("read"), 2, again);
  settle();
  EXPECT_EQ(cap.text(), "");
  EXPECT_EQ(recall(2), (Lines{"p: 2", "s: 22", "t: 0"}));
  EXPECT_EQ(recall(1), (Lines{"p: 1", "s: 11", "t: 1"}));
}

// A receiver that notes every message it gets.
void *target_anything(t_object *, t_symbol *s, long, t_atom *) {
  post("target got %s", s->s_name);
  return nullptr;
}

TEST_F(PresetFile, TakesOnlyPresetLinesFromAFile) {
  t_class *c = class_new("presettarget", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, (method)target_anything, "anything", A_GIMME, 0);
  t_object *target = object_alloc(c);
  gensym("presettarget")->s_thing = target;
  dir.write("hostile.txt",
            "#N vpreset 1;\n"
            "presettarget open;\n"
            "#X append 1 2 5 10 10 toggle int 1 \\;;\n"
            "#X presettarget quit;\n"
            "#N vpreset 9;\n"
            "#X name shared;\n");
  ConsoleCapture cap;
  read(file("hostile.txt"));
  gensym("presettarget")->s_thing = nullptr;
  freeobject(target);
  EXPECT_EQ(cap.lines(), (Lines{error_line("preset: hostile.txt: 2 lines that are not preset lines ignored")}));
  EXPECT_EQ(preset_slotcount(preset), 1);  // no other preset was made from the file
  EXPECT_EQ(recall(1), (Lines{"p: 1", "t: 1"}));
}

TEST_F(PresetFile, AMissingOrUnreadableFileChangesNothing) {
  store(1, 1, 5);
  ConsoleCapture cap;
  read("nosuchbank.txt");
  EXPECT_EQ(cap.lines(), (Lines{error_line("preset: nosuchbank.txt not found")}));
  EXPECT_EQ(preset_slotstate(preset, 1), 1);
}

// ---- cells ----

class PresetCells : public UiBoxTest {};

TEST_F(PresetCells, ShiftClickStoresAtTheReleaseAndAClickRecalls) {
  t_patcher *p = open("#P toggle 10 10 15 0;\n#P newex 200 40 60 196617 print t;\n#P preset 100 100 47 27;\n"
                      "#P connect 2 0 1 0;\n");
  ASSERT_NE(p, nullptr);
  t_object *preset = box(p, 0), *toggle = box(p, 2);
  t_wind *w = p->p_wind;
  // 47 x 27: four cells by two; cell 3 is at 100 + 23 .. 34, 100 + 4 .. 15.
  send(toggle, "set", 1);
  click_at(w, 128, 109, 0x200);
  EXPECT_EQ(preset_slotcount(preset), 3);
  EXPECT_EQ(preset_slotstate(preset, 3), 1);
  EXPECT_EQ(preset_current(preset), 3);
  // A plain click on an empty cell does nothing; on a stored one it recalls.
  click_at(w, 108, 109);
  EXPECT_EQ(preset_current(preset), 3);
  send(toggle, "set", 0);
  ConsoleCapture cap;
  click_at(w, 128, 109);
  EXPECT_EQ(cap.lines(), (Lines{"t: 1"}));
  // Slot 5 is the first cell of the second row.
  click_at(w, 108, 119, 0x200);
  EXPECT_EQ(preset_slotstate(preset, 5), 1);
  EXPECT_EQ(preset_slotcount(preset), 5);
  // Outside the cells nothing happens.
  click_at(w, 145, 125, 0x200);
  EXPECT_EQ(preset_slotcount(preset), 5);
}

}  // namespace

namespace {

// A document that ends between its vpreset line and its preset box leaves no preset waiting: the
// next document's preset box is a new one, and nothing is left unfreed.
TEST_F(UiBoxTest, APresetWithoutItsBoxLineIsNotTakenByTheNextDocument) {
  ASSERT_NE(build("#P toggle 10 10 15 0;\n#N vpreset 4;\n#X append 1 2 0 10 10 toggle int 1 \\;;\n"), nullptr);
  t_patcher *p = build("#P toggle 10 10 15 0;\n#P preset 100 100 47 27;\n");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(preset_slotcount(box(p, 0)), 1);
  EXPECT_EQ(preset_slotstate(box(p, 0), 1), 0);
  // A second vpreset line frees one still waiting.
  ASSERT_NE(build("#N vpreset 3;\n#N vpreset 2;\n#P preset 100 100 47 27;\n"), nullptr);
  EXPECT_EQ(preset_slotcount(box(patchers.back(), 0)), 2);
  EXPECT_EQ(gensym("#X")->s_thing, nullptr);
}

}  // namespace
