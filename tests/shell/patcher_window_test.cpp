// A patcher window on the desktop: its boxes and cords drawn into the window's port (kept as a
// PNG to look at), clicks to the box under the mouse, keys to the key objects, scrolling by the
// bars and the wheel, and the redraw element drawing many changes in one pass.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console_capture.h"
#include "kel/kel_qelem.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/png_write.h"
#include "toolbox/controls.h"
#include "wind_fixture.h"

namespace {

std::string fixture(const char *name) {
  std::ifstream in(std::string(KEL_FIXTURES) + "/patcher/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PatcherWindow : public ShownPatcherTest {
 protected:
  void SetUp() override {
    ShownPatcherTest::SetUp();
    message_classinit();
    comment_classinit();
    inoutbox_classinit();
  }
  static void click_at(t_wind *w, int h, int v) {
    tb_post_mouse(mouseDown, at(w, h, v), 0);
    tb_post_mouse(mouseUp, at(w, h, v), 0);
    settle();
  }
  static uint32_t rgb(const RGBColor &c) { return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8); }
  static std::string tag(t_box *b) { return b ? object_classname(box_object(b))->s_name : "none"; }

};

TEST_F(PatcherWindow, DrawsBoxesAndCordsIntoTheWindow) {
  t_patcher *p = open(fixture("window.pat"));
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  ASSERT_TRUE(w && w->w_vis);
  // Kept for a person to look at.
  const std::filesystem::path out = std::filesystem::path(KEL_BINARY_DIR) / "test-output";
  std::filesystem::create_directories(out);
  ASSERT_EQ(tb_port_write_png((GrafPtr)w->w_syswind, (out / "patcher_window.png").c_str()), noErr);

  t_box *loadbang = patcher_boxat(p, 9), *hello = patcher_boxat(p, 8), *button = patcher_boxat(p, 6);
  ASSERT_EQ(tag(loadbang), "loadbang");
  const int lb = loadbang->b_rect.bottom;
  // Object and message boxes are framed in black with their text inside; the comment shows
  // its text without a frame; the hidden box shows nothing at all.
  EXPECT_EQ(pixel(w, 20, 25), 0x000000u);
  EXPECT_EQ(pixel(w, 60, 20), 0x000000u);
  EXPECT_GT(ink(w, 24, 23, 96, lb - 2), 20);
  EXPECT_EQ(pixel(w, hello->b_rect.left, 25), 0x000000u);
  EXPECT_GT(ink(w, 124, 23, 166, hello->b_rect.bottom - 3), 20);
  EXPECT_EQ(pixel(w, 200, 25), 0xFFFFFFu);
  EXPECT_GT(ink(w, 201, 21, 300, 33), 10);
  EXPECT_EQ(ink(w, 118, 58, 182, 80), 0);
  // Inlet and outlet marks: the object box's outlet, filled at its bottom edge.
  EXPECT_EQ(pixel(w, 23, lb - 2), 0x000000u);
  // The button: frame and disc.
  EXPECT_EQ(pixel(w, button->b_rect.left, 67), 0x000000u);
  EXPECT_GT(ink(w, 22, 62, 33, 73), 10);

  // Cords: the coloured one through its bend points (its vertical run at x 170), the one with
  // a colour index past the table in black (its run at y 45), the hidden one not at all.
  RGBColor five;
  box_getcolor(nullptr, 4, &five);
  EXPECT_EQ(pixel(w, 170, 180), rgb(five));
  EXPECT_EQ(pixel(w, 70, 45), 0x000000u);
  EXPECT_EQ(ink(w, 73, 146, 78, 151), 0);
  for (t_patchline *l = p->p_firstline; l; l = l->l_next)
    EXPECT_EQ((l->l_state & PATCHLINE_DRAWN) != 0, !l->l_hidden);
}

TEST_F(PatcherWindow, ClicksGoToTheBoxUnderTheMouse) {
  t_patcher *p = open(fixture("window.pat"));
  ASSERT_NE(p, nullptr);
  struct Case {
    int h, v;
    const char *box;
  } cases[] = {
      {25, 25, "loadbang"},
      {130, 25, "message"},  // hello
      {205, 25, "none"},     // a comment takes no clicks in a locked patcher
      {25, 65, "button"},
      {130, 65, "none"},     // hidden
      {30, 115, "patcher"},  // the subpatcher's box
      {5, 5, "none"},
      {100, 25, "none"},     // the right edge lies outside
  };
  for (const Case &c : cases)
    EXPECT_EQ(tag(patcher_boxatpoint(p, Point{int16_t(c.v), int16_t(c.h)})), c.box) << c.h << " " << c.v;

  ConsoleCapture cap;
  click_at(p->p_wind, 130, 115);  // ping
  EXPECT_NE(cap.text().find("out: ping"), std::string::npos) << cap.text();
  click_at(p->p_wind, 25, 65);  // the button bangs into the subpatcher and the print
  EXPECT_TRUE(cap.has("sub: bang")) << cap.text();
  EXPECT_TRUE(cap.has("out: bang")) << cap.text();
}

TEST_F(PatcherWindow, OverlappingBoxesTheOneWhoseLineCameFirstWins) {
  t_patcher *p = open(
      "#N vpatcher 40 40 340 240;\n"
      "#P message 20 20 80 196617 front;\n"
      "#P message 40 22 80 196617 behind;\n"
      "#P pop;\n");
  ASSERT_NE(p, nullptr);
  ConsoleCapture cap;
  t_box *b = patcher_boxatpoint(p, Point{30, 60});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b, patcher_boxat(p, 1));
}

TEST_F(PatcherWindow, KeysReachTheKeyObjects) {
  t_patcher *p = open(fixture("window.pat"));
  ASSERT_NE(p, nullptr);
  ConsoleCapture cap;
  tb_post_key(keyDown, 'a', 0, 0);
  settle();
  EXPECT_TRUE(cap.has("out: 97")) << cap.text();
}

// A box whose key method writes down what it got.
struct KeyBox {
  t_box box;
};
std::vector<std::string> keys_seen;
void *keybox_key(KeyBox *, t_atom_long c, t_atom_long mods, t_atom_long code) {
  keys_seen.push_back(std::to_string(c) + " " + std::to_string(mods) + " " + std::to_string(code));
  return nullptr;
}

TEST_F(PatcherWindow, TheHiliteTargetGetsCharacterModifiersAndCode) {
  t_patcher *p = open("#N vpatcher 40 40 340 240;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  static t_class *c = [] {
    t_class *k = class_new("tkeybox", nullptr, (method)box_free, sizeof(KeyBox), nullptr, 0);
    class_addmethod(k, (method)keybox_key, "key", A_CANT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  auto *x = (KeyBox *)object_alloc(c);
  box_new(&x->box, p, BOXNEW_FOCUSCLICK, 10, 10, 60, 30);
  keys_seen.clear();
  click_at(p->p_wind, 20, 20);  // focus on click: the box becomes the hilite target
  EXPECT_EQ(p->p_hilited, &x->box);
  tb_post_key(keyDown, 'q', 12, shiftKey);
  settle();
  EXPECT_EQ(keys_seen, std::vector<std::string>{"113 " + std::to_string(shiftKey) + " 12"});
  click_at(p->p_wind, 200, 150);  // a click on nothing clears it
  EXPECT_EQ(p->p_hilited, nullptr);
}

void *keybox_bidle(KeyBox *x, Point pt, t_atom_long) {
  keys_seen.push_back("bidle " + std::to_string(x->box.b_rect.left) + " " + std::to_string(pt.h));
  return nullptr;
}
void *keybox_bidleout(KeyBox *x, Point, t_atom_long) {
  keys_seen.push_back("bidleout " + std::to_string(x->box.b_rect.left));
  return nullptr;
}

TEST_F(PatcherWindow, TheMouseOverBoxesHearsBidleAndBidleout) {
  t_patcher *p = open("#N vpatcher 40 40 340 240;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  static t_class *c = [] {
    t_class *k = class_new("tidlebox", nullptr, (method)box_free, sizeof(KeyBox), nullptr, 0);
    class_addmethod(k, (method)keybox_bidle, "bidle", A_CANT, 0);
    class_addmethod(k, (method)keybox_bidleout, "bidleout", A_CANT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  auto *a = (KeyBox *)object_alloc(c);
  box_new(&a->box, p, 0, 10, 10, 60, 30);
  auto *b = (KeyBox *)object_alloc(c);
  box_new(&b->box, p, 0, 100, 10, 160, 30);
  method cursor = zgetfn((t_object *)p, gensym("cursor"));
  ASSERT_NE(cursor, nullptr);
  using Cursor = void *(*)(void *, Point, t_atom_long, t_atom_long);
  keys_seen.clear();
  ((Cursor)cursor)(p, Point{20, 20}, 0, 1);
  ((Cursor)cursor)(p, Point{20, 25}, 0, 1);
  ((Cursor)cursor)(p, Point{20, 110}, 0, 1);
  EXPECT_EQ(keys_seen, (std::vector<std::string>{"bidle 10 20", "bidle 10 25", "bidleout 10", "bidle 100 110"}));
  // The box under the mouse freed: the next move tells nobody it was left.
  freeobject((t_object *)b);
  keys_seen.clear();
  ((Cursor)cursor)(p, Point{100, 200}, 0, 1);
  EXPECT_TRUE(keys_seen.empty());
}

TEST_F(PatcherWindow, ScrollingByBarAndWheelMovesTheView) {
  t_patcher *p = open(
      "#N vpatcher 40 40 340 240;\n"
      "#P message 20 20 60 196617 near;\n"
      "#P message 500 400 60 196617 far;\n"
      "#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  // Bounds: the union of the shown boxes; the ranges reach the far box.
  t_box *near = patcher_boxat(p, 1);
  EXPECT_EQ(p->p_bounds[1], 20);
  EXPECT_EQ(p->p_bounds[0], 20);
  EXPECT_EQ(p->p_bounds[3], 560);
  EXPECT_EQ(w->w_hscroll, 0);
  EXPECT_EQ(w->w_hscrollmax, 560 - 300 + 16);
  EXPECT_EQ(pixel(w, 20, 25), 0x000000u);
  EXPECT_EQ(pixel(w, 10, 25), 0xFFFFFFu);

  // The right arrow of the horizontal bar: one step of 10 to the right.
  ControlHandle bar = (ControlHandle)w->w_hscrollbar;
  ASSERT_NE(bar, nullptr);
  const Rect r = (*bar)->contrlRect;
  click_at(w, r.right - 5, (r.top + r.bottom) / 2);
  EXPECT_EQ(near->b_rect.left, 10);
  EXPECT_EQ(p->p_origin[1], 10);
  EXPECT_EQ(p->p_bounds[1], 10);
  EXPECT_EQ(pixel(w, 10, 25), 0x000000u);

  // The wheel turned towards the user scrolls down three steps.
  tb_scroll_wheel(at(w, 100, 100), -1);
  settle();
  EXPECT_EQ(near->b_rect.top, -10);
  EXPECT_EQ(p->p_origin[0], 30);
  EXPECT_EQ(pixel(w, 10, 25), 0xFFFFFFu);
}

TEST_F(PatcherWindow, RestoreOriginScrollsBackByTheSavedOrigin) {
  t_patcher *p = open(
      "#N vpatcher 40 40 340 240;\n"
      "#P message 10 20 60 196617 a;\n"
      "#P message 10 80 60 196617 b;\n"
      "#P connect 1 0 0 0;\n"
      "#P origin 30 5;\n"
      "#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_patchline *l = p->p_firstline;
  ASSERT_NE(l, nullptr);
  const int16_t x0 = l->l_x[0], y0 = l->l_y[0];
  method restore = zgetfn((t_object *)p, gensym("restoreorigin"));
  ASSERT_NE(restore, nullptr);
  restore(p);
  EXPECT_EQ(patcher_boxat(p, 1)->b_rect.left, 40);
  EXPECT_EQ(patcher_boxat(p, 1)->b_rect.top, 25);
  EXPECT_EQ(l->l_x[0], x0 + 30);
  EXPECT_EQ(l->l_y[0], y0 + 5);
  EXPECT_EQ(p->p_origin[0], 0);
  EXPECT_EQ(p->p_origin[1], 0);
  EXPECT_EQ(pixel(p->p_wind, 40, 30), 0x000000u);
}

TEST_F(PatcherWindow, BoundsWithoutBoxesAndWithOnlyHiddenOnes) {
  t_patcher *p = open("#N vpatcher 40 40 340 240;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->p_bounds[0], 26);
  EXPECT_EQ(p->p_bounds[3], 26);
  t_patcher *q = open("#N vpatcher 40 40 340 240;\n#P hidden message 50 50 60 196617 x;\n#P pop;\n");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->p_bounds[0], 5);
  EXPECT_EQ(q->p_bounds[2], 5);
}

TEST_F(PatcherWindow, TheRedrawElementDrawsManyChangesInOnePass) {
  t_patcher *p = open(fixture("window.pat"));
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  // Paint over the boxes, then mark each of them: one pass draws them all again.
  GrafPtr saved = (GrafPtr)wind_setport(w);
  const RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  Rect all{0, 0, 200, 200};
  PaintRect(&all);
  MacSetPort(saved);
  EXPECT_EQ(pixel(w, 20, 25), 0xFF0000u);
  const uint64_t before = patcher_redrawpasses();
  for (int round = 0; round < 3; round++)
    for (t_box *b = p->p_firstbox; b; b = b->b_next) {
      b->b_flagsa |= BOXA_DRAWN;
      box_erase(b);
    }
  while (qelem_run()) {
  }
  EXPECT_EQ(patcher_redrawpasses(), before + 1);
  EXPECT_EQ(pixel(w, 20, 25), 0x000000u);
  EXPECT_EQ(pixel(w, patcher_boxat(p, 8)->b_rect.left, 25), 0x000000u);
}

}  // namespace
