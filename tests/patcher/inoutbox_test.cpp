// Inlet and outlet boxes: a subpatcher and an abstraction get their inlets and outlets from
// them, ordered left to right by the boxes' positions; messages pass through them both ways;
// moving, freeing and putting the patcher into a box sort them again; their lines and
// comments are saved and read back unchanged.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "console_capture.h"
#include "kel/kel_sysmem.h"
#include "document_folder.h"
#include "patcher_support.h"
#include "shell/shell_internal.h"
#include "temp_folder.h"

namespace {

class InOutBox : public testing::Test, protected DocumentFiles {
 protected:
  void SetUp() override {
    probe_classes_init();
    message_classinit();
    comment_classinit();
    inoutbox_classinit();
    document_kel_receiver();
    ASSERT_EQ(open_folder(), 0);
    dir.write("iobox_swap.pat", fixture_text("iobox_swap.pat"));
    probe_log().clear();
  }
  void TearDown() override { free_loaded(); }
};

// The box holding a patcher whose text begins with the word given.
t_box *box_texted(t_patcher *p, const char *word) {
  for (t_box *b : boxes_of(p))
    if (b->b_text && b->b_text->a_argc && b->b_text->a_argv[0].a_type == A_SYM &&
        !std::strcmp(b->b_text->a_argv[0].a_w.w_sym->s_name, word))
      return b;
  return nullptr;
}

// The inner boxes of a kind (BOXA_INLETBOX or BOXA_OUTLETBOX), oldest first.
std::vector<t_box *> inout_boxes(t_patcher *p, uint16_t flag) {
  std::vector<t_box *> out;
  for (t_box *b : boxes_of(p))
    if (b->b_flagsa & flag) out.insert(out.begin(), b);
  return out;
}

std::vector<t_inlet *> inlets_of(t_box *b) {
  std::vector<t_inlet *> out;
  for (t_inlet *i = b->b_ob.o_inlet; i; i = i->i_next) out.push_back(i);
  return out;
}
std::vector<t_outlet *> outlets_of(t_box *b) {
  std::vector<t_outlet *> out;
  for (t_outlet *o = b->b_ob.o_outlet; o; o = o->o_next) out.push_back(o);
  return out;
}

// The left edges of the inlet (outlet) boxes behind a box's inlets (outlets), in their order.
std::vector<int> inlet_order(t_box *container) {
  auto *p = (t_patcher *)container->b_obj;
  std::vector<int> out;
  for (t_inlet *i : inlets_of(container))
    for (t_box *b : inout_boxes(p, BOXA_INLETBOX))
      if (b->b_classword == i) out.push_back(b->b_rect.left);
  return out;
}
std::vector<int> outlet_order(t_box *container) {
  auto *p = (t_patcher *)container->b_obj;
  std::vector<int> out;
  for (t_outlet *o : outlets_of(container))
    for (t_box *b : inout_boxes(p, BOXA_OUTLETBOX))
      if (b->b_classword == o) out.push_back(b->b_rect.left);
  return out;
}

void send_int(void *receiver, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  typedmess(receiver, gensym("int"), 1, &a);
}

// A value into the left inlet comes out of the right outlet, one into the right inlet out of
// the left one, in a subpatcher and in an abstraction alike, whatever order the boxes were made in.
TEST_F(InOutBox, MessagesPassThroughInLeftToRightOrder) {
  ConsoleCapture console;
  t_patcher *p = load_text(fixture_text("inoutbox.pat"));
  ASSERT_NE(p, nullptr);
  struct Case {
    const char *word;
    const char *left, *right;
  };
  for (const Case &c : {Case{"p", "outL", "outR"}, Case{"iobox_swap", "absL", "absR"}}) {
    t_box *container = box_texted(p, c.word);
    ASSERT_NE(container, nullptr) << c.word;
    ASSERT_TRUE(ispatcher(container->b_obj)) << c.word;
    EXPECT_EQ(inlet_order(container), (std::vector<int>{20, 100})) << c.word;
    EXPECT_EQ(outlet_order(container), (std::vector<int>{20, 100})) << c.word;
    auto in = inlets_of(container);
    ASSERT_EQ(in.size(), 2u);
    probe_log().clear();
    send_int(in[0], 5);
    send_int(in[1], 7);
    const std::vector<std::string> want{std::string("list ") + c.right + " 5 1",
                                        std::string("list ") + c.left + " 7 2"};
    EXPECT_EQ(probe_log(), want) << c.word;
  }
  // The source's cord ends at the inlet of the inlet box at x 100, the subpatcher's second.
  probe_log().clear();
  outlet_int(box_tagged(p, "src")->b_ob.o_outlet, 3);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"list outL 3 2"}));
  EXPECT_EQ(console.text().find("doesn't understand"), std::string::npos) << console.text();
}

// The document saved, read and saved again is the same, comments before their boxes.
TEST_F(InOutBox, SaveLoadSaveIsIdentical) {
  const std::string source = fixture_text("inoutbox.pat");
  t_patcher *p = load_text(source);
  ASSERT_NE(p, nullptr);
  const std::string first = save(p, "first.pat");
  EXPECT_EQ(plain(first), source);
  t_patcher *again = load("first.pat");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(save(again, "second.pat"), first);
}

// Two inlet boxes at x 100 and x 20 give the box two inlets, the one at x 20 first; moving it
// to x 200 makes it the second, and the cord into it goes along with it.
TEST_F(InOutBox, MovingAnInletBoxSortsTheBoxAgain) {
  t_patcher *p = load_text(fixture_text("inoutbox.pat"));
  ASSERT_NE(p, nullptr);
  t_box *container = box_texted(p, "p");
  auto *sub = (t_patcher *)container->b_obj;
  auto ins = inout_boxes(sub, BOXA_INLETBOX);
  ASSERT_EQ(ins.size(), 2u);
  t_box *right = ins[1];
  ASSERT_EQ(right->b_rect.left, 100);
  t_inlet *right_inlet = (t_inlet *)right->b_classword;
  EXPECT_EQ(inlets_of(container)[1], right_inlet);
  patcher_moveobj(sub, ins[0], 200, 20, 0);
  EXPECT_EQ(inlet_order(container), (std::vector<int>{100, 200}));
  EXPECT_EQ(inlets_of(container)[0], right_inlet);
  // The cord from src still ends at the same inlet, now the first, and is saved so.
  t_patchline *cord = nullptr;
  for (t_patchline *l : cords_of(p))
    if (l->l_src == box_tagged(p, "src")) cord = l;
  ASSERT_NE(cord, nullptr);
  EXPECT_EQ(cord->l_inlet, right_inlet);
  EXPECT_EQ(box_inletnumber(container, cord->l_inlet), 0);
  // Outlets follow their boxes in the same way, and the cords from them go along: what left
  // through the outlet box at x 20 still reaches the same receiver.
  auto outs = inout_boxes(sub, BOXA_OUTLETBOX);
  patcher_moveobj(sub, outs[1], 0, 150, 0);
  EXPECT_EQ(outlet_order(container), (std::vector<int>{0, 20}));
  EXPECT_EQ(outlets_of(container)[1], (t_outlet *)outs[0]->b_classword);
  probe_log().clear();
  outlet_int(box_tagged(p, "src")->b_ob.o_outlet, 4);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"list outL 4 2"}));
  const std::string moved = plain(save(p, "moved.pat"));
  EXPECT_NE(moved.find("#P connect 5 1 4 0;"), std::string::npos) << moved;
  EXPECT_EQ(moved.find("#P connect 5 0 4 0;"), std::string::npos) << moved;
}

// A patcher whose inlet boxes moved while it stood in no box takes their present order when it
// is put into one: boxes made at x 20, 60 and 100, the first moved to x 80, give the order 60,
// 80, 100.
TEST_F(InOutBox, ImbedSortsByThePresentPositions) {
  t_patcher *inner = load_text(
      "kel v2;\n#N vpatcher 10 10 200 200;\n#P inlet 20 10 15 0;\n#P inlet 60 10 15 0;\n#P inlet 100 10 15 0;\n"
      "#P outlet 20 100 15 0;\n#P outlet 100 100 15 0;\n"
      "#P newex 20 50 60 196617 tprobe a 0 0;\n#P newex 60 50 60 196617 tprobe b 0 0;\n"
      "#P newex 100 50 60 196617 tprobe c 0 0;\n"
      "#P connect 7 0 2 0;\n#P connect 6 0 1 0;\n#P connect 5 0 0 0;\n#P pop;\n");
  ASSERT_NE(inner, nullptr);
  made.pop_back();  // the box that takes it frees it
  auto ins = inout_boxes(inner, BOXA_INLETBOX);
  auto outs = inout_boxes(inner, BOXA_OUTLETBOX);
  box_move(ins[0], 80, 10, 1);
  box_move(outs[1], 0, 100, 1);
  t_patcher *outer = load_text("kel v2;\n#N vpatcher 10 10 300 300;\n#P pop;\n");
  ASSERT_NE(outer, nullptr);
  newest_object_set((t_object *)inner);
  t_atom line[6];
  for (int i = 0; i < 4; i++) atom_setlong(line + i, i < 3 ? 10 * (i + 1) : 196617);
  atom_setsym(line + 4, gensym("p"));
  atom_setsym(line + 5, gensym("held"));
  auto *container = (t_box *)typedmess(outer, gensym("newobj"), 6, line);
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(container->b_obj, (t_object *)inner);
  EXPECT_EQ(inlet_order(container), (std::vector<int>{60, 80, 100}));
  EXPECT_EQ(outlet_order(container), (std::vector<int>{0, 20}));
  probe_log().clear();
  for (t_atom_long i = 0; i < 3; i++) send_int(inlets_of(container)[(size_t)i], i + 1);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"int b 1", "int a 2", "int c 3"}));
  // A second box is refused.
  ConsoleCapture console;
  method imbed = zgetfn(inner, gensym("imbed"));
  ASSERT_NE(imbed, nullptr);
  imbed(inner, container);
  EXPECT_TRUE(console.has(error_line("patcher: already in a box"))) << console.text();
}

// Freeing an inlet box takes its inlet off the box and the cords into it with it; the other
// inlet moves up and still delivers.
TEST_F(InOutBox, FreeingAnInletBoxTakesItsCords) {
  t_patcher *p = load_text(fixture_text("inoutbox.pat"));
  ASSERT_NE(p, nullptr);
  t_box *container = box_texted(p, "p");
  auto *sub = (t_patcher *)container->b_obj;
  const size_t cords = cords_of(p).size();
  freeobject(inout_boxes(sub, BOXA_INLETBOX)[1]);  // the one at x 100, with the cord from src
  EXPECT_EQ(cords_of(p).size(), cords - 1);
  ASSERT_EQ(inlets_of(container).size(), 1u);
  EXPECT_EQ(inlet_order(container), (std::vector<int>{20}));
  probe_log().clear();
  outlet_int(box_tagged(p, "src")->b_ob.o_outlet, 9);
  send_int(inlets_of(container)[0], 6);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"list outR 6 1"}));
  // An outlet box goes the same way, with the cords from its outlet.
  freeobject(inout_boxes(sub, BOXA_OUTLETBOX)[1]);
  EXPECT_EQ(outlets_of(container).size(), 1u);
  EXPECT_EQ(outlet_order(container), (std::vector<int>{20}));
  probe_log().clear();
  send_int(inlets_of(container)[0], 6);
  EXPECT_TRUE(probe_log().empty());
}

// A "comlet" line gives its words to the next inlet or outlet box made, even past a comment
// box; the box's state message carries them, and a box hidden on lock is saved so.
TEST_F(InOutBox, ComletGoesToTheNextInletOrOutletBox) {
  t_patcher *p = load_text(
      "kel v2;\n#N vpatcher 10 10 200 200;\n#N comlet left operand;\n#P inlet 20 30 15 0;\n"
      "#N comlet the result;\n#P comment 10 60 80 196617 a note;\n#P outlet 20 100 15 0;\n"
      "#P hidden outlet 60 100 15 0;\n"
      "#P pop;\n");
  ASSERT_NE(p, nullptr);
  auto state = [](t_box *b) {
    t_binbuf *buf = binbuf_new();
    zgetfn(b, gensym("pstate"))(b, buf);
    Handle text = sysmem_newhandle(0);
    t_atom_long size = 0;
    binbuf_totext(buf, text, &size);
    std::string out = plain(std::string(*text, (size_t)size));
    sysmem_freehandle(text);
    freeobject(buf);
    return out;
  };
  auto ins = inout_boxes(p, BOXA_INLETBOX);
  auto outs = inout_boxes(p, BOXA_OUTLETBOX);
  EXPECT_EQ(ins[0]->b_rect.right - ins[0]->b_rect.left, 15);
  EXPECT_EQ(ins[0]->b_rect.bottom - ins[0]->b_rect.top, 15);
  EXPECT_EQ(state(ins[0]), "#N inlet left operand;\n");
  EXPECT_EQ(state(outs[0]), "#N outlet the result;\n");
  EXPECT_EQ(state(outs[1]), "#N outlet;\n");
  // A comment given by message replaces the old one; its words are saved before the box, a
  // separator among them too, and read back the same.
  t_atom words[3];
  atom_setsym(words, gensym("a"));
  atom_setsym(words + 1, gensym(";"));
  atom_setsym(words + 2, gensym("b"));
  typedmess(ins[0], gensym("comment"), 3, words);
  EXPECT_EQ(state(ins[0]), "#N inlet a \\; b;\n");
  save(p, "commented.pat");
  t_patcher *again = load("commented.pat");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(state(inout_boxes(again, BOXA_INLETBOX)[0]), "#N inlet a \\; b;\n");
  EXPECT_EQ(save(again, "again.pat"), dir.read("commented.pat"));
  EXPECT_NE(dir.read("again.pat").find("#P hidden outlet 60 100 15 0;"), std::string::npos);
}

// "vinlet" and "voutlet" make their boxes in the patcher their first word is bound to.
TEST_F(InOutBox, ObjectMakerNames) {
  t_patcher *p = load_text("kel v2;\n#N vpatcher 10 10 200 200;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_symbol *bound = gensym("iobox-test-patcher");
  bound->s_thing = (t_object *)p;
  for (const char *name : {"vinlet", "voutlet"}) {
    t_atom args[4];
    atom_setsym(args, bound);
    atom_setlong(args + 1, 30), atom_setlong(args + 2, 40), atom_setlong(args + 3, 20);
    auto *b = (t_box *)typedmess(object_maker, gensym(name), 4, args);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(b->b_patcher, p);
    EXPECT_EQ(b->b_rect.left, 30);
    EXPECT_EQ(b->b_rect.bottom - b->b_rect.top, 20);
  }
  bound->s_thing = nullptr;
  EXPECT_EQ(inout_boxes(p, BOXA_INLETBOX).size(), 1u);
  EXPECT_EQ(inout_boxes(p, BOXA_OUTLETBOX).size(), 1u);
}

}  // namespace
