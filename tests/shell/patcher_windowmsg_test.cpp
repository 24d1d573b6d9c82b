// The patcher's window messages on the desktop: "window" with its flags, size, exec, zoom,
// scroll and get answers, full screen on two windows, raw titles, obscuring, the Edit menu's
// state, what is redrawn behind a box, and an object image read back from a document and
// drawn once its picture is ready (kept as a PNG to look at).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "console_capture.h"
#include "files/files_internal.h"
#include "kernel/binbuf_internal.h"
#include "kel/kel_qelem.h"
#include "media/media_internal.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/png_write.h"
#include "temp_folder.h"
#include "toolbox/menus.h"
#include "wind_fixture.h"

namespace {

class PatcherWindowMessages : public ShownPatcherTest {
 protected:
  void SetUp() override {
    ShownPatcherTest::SetUp();
    message_classinit();
    comment_classinit();
    inoutbox_classinit();
  }
  static void window(t_patcher *p, const std::string &words) { send_words(p, "window " + words); }
  static void send_words(void *x, const std::string &message) {
    std::vector<t_atom> atoms(64);
    short n = 0;
    atoms_fromtext(message.c_str(), atoms.data(), short(atoms.size()), &n);
    if (n > 0 && atoms[0].a_type == A_SYM) typedmess(x, atoms[0].a_w.w_sym, short(n - 1), atoms.data() + 1);
  }
  static Rect content_size(t_wind *w) { return ((WindowPtr)w->w_syswind)->portRect; }

};

const char *kTwoBoxes =
    "#N vpatcher 40 40 340 240;\n"
    "#P message 20 20 80 196617 front;\n"
    "#P message 40 22 80 196617 behind;\n"
    "#P pop;\n";

TEST_F(PatcherWindowMessages, FlagsThenExecRemovesTheGrowBox) {
  t_patcher *p = open(kTwoBoxes);
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  ASSERT_TRUE(w->w_growbox);
  window(p, "flags nogrow noclose");
  EXPECT_TRUE(w->w_growbox) << "nothing changes before exec";
  window(p, "exec");
  EXPECT_FALSE(w->w_growbox);
  EXPECT_FALSE(w->w_flags & 0x2);
  EXPECT_FALSE(w->w_closebox);
  EXPECT_FALSE(w->w_flags & 0x10);
  EXPECT_FALSE(w->w_hashscroll || w->w_hasvscroll);
  // A second exec has nothing left to apply.
  w->w_growbox = 1;
  window(p, "exec");
  EXPECT_TRUE(w->w_growbox);
}

TEST_F(PatcherWindowMessages, SizeThenExecMovesAndResizesAVisibleWindow) {
  t_patcher *p = open(kTwoBoxes);
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  window(p, "size 10 40 210 240");
  window(p, "exec");
  EXPECT_EQ(w->w_left, 10);
  EXPECT_EQ(w->w_top, 40);
  EXPECT_EQ(w->w_right, 210);
  EXPECT_EQ(w->w_bottom, 240);
  const Rect r = content_size(w);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 200);
  // Three numbers are no size: a pending one is cancelled.
  window(p, "size 50 50 400 400");
  window(p, "size 1 2 3");
  window(p, "exec");
  EXPECT_EQ(w->w_right, 210);
}

TEST_F(PatcherWindowMessages, NotitleMakesAPlainWindowAndTitleGivesItsKindBack) {
  t_patcher *p = open(kTwoBoxes);
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  window(p, "notitle");
  window(p, "exec");
  EXPECT_EQ(w->w_kind, WIND_KINDPLAIN);
  EXPECT_TRUE(w->w_notitle);
  EXPECT_EQ(((WindowPeek)w->w_syswind)->qdProcID, plainDBox);
  window(p, "title");
  window(p, "exec");
  EXPECT_EQ(w->w_kind, WIND_KINDDOCUMENT);
  EXPECT_FALSE(w->w_notitle);
  EXPECT_TRUE(w->w_growbox);
}

TEST_F(PatcherWindowMessages, BadArgumentsAreReported) {
  t_patcher *p = open(kTwoBoxes);
  ASSERT_NE(p, nullptr);
  ConsoleCapture cap;
  typedmess((t_object *)p, gensym("window"), 0, nullptr);
  t_atom n;
  atom_setlong(&n, 3);
  typedmess((t_object *)p, gensym("window"), 1, &n);
  const std::string bad = error_line("patcher: window: bad arguments");
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{bad, bad}));
}

TEST_F(PatcherWindowMessages, GetAnswersComeOutOfTheThispatcherOutlet) {
  t_patcher *p = open(
      "#N vpatcher 40 40 340 240;\n"
      "#P newex 20 20 70 196617 thispatcher;\n"
      "#P newex 20 60 60 196617 print got;\n"
      "#P connect 1 0 0 0;\n"
      "#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_box *tp = patcher_boxat(p, 1);
  ASSERT_EQ(object_classname(box_object(tp)), gensym("thispatcher"));
  ConsoleCapture cap;
  window(p, "size 10 40 210 240");
  window(p, "flags nogrow");
  window(p, "exec");
  for (const char *get : {"window getsize", "window getflags", "window gettitle"}) {
    send_words(box_object(tp), get);
    settle();
  }
  // The window has a zoom box and keeps its close box and title.
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"got: window size 10 40 210 240 ",
                                                    "got: window flags nogrow close zoom nofloat ",
                                                    "got: window title "}));
}

TEST_F(PatcherWindowMessages, ZoomThenExecFitsTheWindowAndZoomsBack) {
  t_patcher *p = open(kTwoBoxes);
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  const int16_t before[4] = {w->w_left, w->w_top, w->w_right, w->w_bottom};
  window(p, "zoom");
  window(p, "exec");
  EXPECT_GT(w->w_right - w->w_left, before[2] - before[0]);
  EXPECT_GT(w->w_bottom - w->w_top, before[3] - before[1]);
  window(p, "zoom");
  window(p, "exec");
  EXPECT_EQ(w->w_left, before[0]);
  EXPECT_EQ(w->w_top, before[1]);
  EXPECT_EQ(w->w_right, before[2]);
  EXPECT_EQ(w->w_bottom, before[3]);
}

TEST_F(PatcherWindowMessages, ScrollSetsTheValuesAndMovesTheBoxes) {
  t_patcher *p = open(
      "#N vpatcher 40 40 240 190;\n"
      "#P message 20 20 80 196617 near;\n"
      "#P message 500 400 80 196617 far;\n"
      "#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_box *near = patcher_boxat(p, 1);
  const int16_t left = near->b_rect.left;
  window(p, "scroll 20 10");
  EXPECT_EQ(near->b_rect.left, left - 20);
  EXPECT_EQ(p->p_origin[1], 20);
  EXPECT_EQ(p->p_origin[0], 10);
}

TEST_F(PatcherWindowMessages, FullScreenOnTwoWindowsKeepsTheFrameUntilBothLeave) {
  t_patcher *a = open(kTwoBoxes), *b = open(kTwoBoxes);
  ASSERT_TRUE(a && b);
  MenuHandle m = NewMenu(300, (const unsigned char *)"\x04Test");
  InsertMenu(m, 0);
  const int16_t rect[4] = {a->p_wind->w_left, a->p_wind->w_top, a->p_wind->w_right, a->p_wind->w_bottom};
  send_words(a, "fullscreen 1");
  send_words(b, "fullscreen 1");
  settle();
  EXPECT_EQ(patcher_fullscreencount(), 2);
  EXPECT_EQ(GetMenuHandle(300), nullptr) << "the frame has no menu in full screen";
  EXPECT_TRUE(a->p_wind->w_flags & 0x2000);
  EXPECT_TRUE(a->p_wind->w_notitle);
  EXPECT_EQ(a->p_wind->w_left, 0);
  EXPECT_EQ(a->p_wind->w_top, 0);
  // Only the get answers and scrolling are taken while in full screen.
  window(a, "size 10 10 100 100");
  window(a, "exec");
  EXPECT_EQ(a->p_wind->w_left, 0);

  send_words(a, "fullscreen 0");
  settle();
  EXPECT_EQ(patcher_fullscreencount(), 1);
  EXPECT_EQ(GetMenuHandle(300), nullptr);
  EXPECT_FALSE(a->p_wind->w_flags & 0x2000);
  EXPECT_FALSE(a->p_wind->w_notitle);
  EXPECT_EQ(a->p_wind->w_left, rect[0]);
  EXPECT_EQ(a->p_wind->w_top, rect[1]);
  EXPECT_EQ(a->p_wind->w_right, rect[2]);
  EXPECT_EQ(a->p_wind->w_bottom, rect[3]);
  // A second "fullscreen 0" on a window that left it counts nothing down.
  send_words(a, "fullscreen 0");
  settle();
  EXPECT_EQ(patcher_fullscreencount(), 1);

  // Freeing the last window in full screen gives the frame its menu back.
  patchers.pop_back();
  freeobject((t_object *)b);
  EXPECT_EQ(patcher_fullscreencount(), 0);
  EXPECT_EQ(GetMenuHandle(300), m);
  MacDeleteMenu(300);
  DisposeMenu(m);
}

TEST_F(PatcherWindowMessages, RawTitleSetsTheShownTitle) {
  t_patcher *p = open(kTwoBoxes);
  ASSERT_NE(p, nullptr);
  p->p_wind->w_fixedtitle = 1;
  send_words(p, "rawtitle [not a file] 2");
  Str255 t;
  GetWTitle((WindowPtr)p->p_wind->w_syswind, t);
  EXPECT_EQ(std::string((const char *)t + 1, t[0]), "[not a file] 2");
  EXPECT_EQ(p->p_wind->w_fixedtitle, 0);
}

TEST_F(PatcherWindowMessages, ObscuredPatchersDrawNoBoxes) {
  t_patcher *p = open(kTwoBoxes);
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  EXPECT_EQ(pixel(w, 20, 25), 0x000000u);
  send_words(p, "setobscured 1");
  typedmess((t_object *)p, gensym("refresh"), 0, nullptr);
  GrafPtr saved;
  ASSERT_TRUE(patcher_port(p, &saved));
  patcher_update(p, nullptr);
  MacSetPort(saved);
  EXPECT_EQ(pixel(w, 20, 25), 0xFFFFFFu);
  send_words(p, "setobscured 0");
  ASSERT_TRUE(patcher_port(p, &saved));
  patcher_update(p, nullptr);
  MacSetPort(saved);
  EXPECT_EQ(pixel(w, 20, 25), 0x000000u);
}

TEST_F(PatcherWindowMessages, TheBoxesBehindABoxAreDrawnAgainInItsArea) {
  t_patcher *p = open(kTwoBoxes);
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  t_box *front = patcher_boxat(p, 1), *behind = patcher_boxat(p, 0);
  // The behind box's top edge runs at y 22 under the front box from x 40.
  ASSERT_EQ(behind->b_rect.top, 22);
  GrafPtr saved;
  ASSERT_TRUE(patcher_port(p, &saved));
  const RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  Rect all{0, 0, 300, 300};
  PaintRect(&all);
  MacSetPort(saved);
  box_redrawbehind(front);
  // Inside the front box the behind box's frame is back; outside it nothing was drawn.
  EXPECT_EQ(pixel(w, 50, 22), 0x000000u);
  EXPECT_EQ(pixel(w, 110, 22), 0xFF0000u);
  EXPECT_EQ(pixel(w, 20, 25), 0xFF0000u);
}

// An update of an area draws inside it only: boxes and cords reaching out of it leave the rest
// of the window as it was.
TEST_F(PatcherWindowMessages, AnAreaUpdateDrawsInsideTheAreaOnly) {
  t_patcher *p = open(
      "#N vpatcher 40 40 340 240;\n"
      "#P newex 20 20 60 196617 print a;\n"
      "#P newex 120 120 60 196617 print b;\n"
      "#P connect 1 0 0 0;\n"
      "#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  GrafPtr saved;
  ASSERT_TRUE(patcher_port(p, &saved));
  const RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  Rect all{0, 0, 300, 300};
  PaintRect(&all);
  const Rect area{25, 30, 35, 50};  // inside the first box, under its text
  patcher_update(p, &area);
  MacSetPort(saved);
  int red_inside = 0;
  for (int v = area.top; v < area.bottom; v++)
    for (int h = area.left; h < area.right; h++) red_inside += pixel(w, h, v) == 0xFF0000u;
  EXPECT_EQ(red_inside, 0) << "the area is erased and drawn";
  EXPECT_EQ(pixel(w, 20, 25), 0xFF0000u) << "the box's frame outside the area stays";
  EXPECT_EQ(pixel(w, 120, 125), 0xFF0000u) << "a box outside the area is not drawn";
  EXPECT_EQ(pixel(w, 10, 10), 0xFF0000u);
}

TEST_F(PatcherWindowMessages, TheEditMenuStateOfALockedPatcher) {
  t_patcher *p = open(kTwoBoxes);
  ASSERT_NE(p, nullptr);
  int16_t state[38] = {};
  state[9] = -1;
  method m = zgetfn((t_object *)p, gensym("chkmenu"));
  ASSERT_NE(m, nullptr);
  m(p, state);
  EXPECT_EQ(state[0], 0);  // nothing to cut: no hilite target
  EXPECT_EQ(state[1], 0);
  EXPECT_EQ(state[2], 1);  // may be saved
  EXPECT_EQ(state[3], 0);
  EXPECT_EQ(state[9], -1) << "words the patcher does not fill stay as they were";
}

// A patcher shown in a box with a file of its own offers "Open Original" in the box's context
// menu; chosen, the file opens in a window of its own.
TEST_F(PatcherWindowMessages, OpenOriginalOpensTheFileOfAPatcherInABox) {
  TempFolder dir;
  dir.write("inner.pat", "#N vpatcher 60 60 260 200;\n#P message 10 10 60 196617 original;\n#P pop;\n");
  short folder = 0;
  char name[1024];
  ASSERT_EQ(path_frompathname((dir.path() + "/").c_str(), &folder, name), 0);
  t_patcher *p = open(
      "#N vpatcher 40 40 340 240;\n"
      "#N vpatcher 20 20 220 220;\n"
      "#P pop;\n"
      "#P newobj 20 20 60 196617 p inner;\n"
      "#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_atom_long index = 0;
  auto *inner = (t_patcher *)object_subpatcher(box_object(patcher_boxat(p, 0)), &index, nullptr);
  ASSERT_TRUE(inner && ispatcher(inner));
  method m = zgetfn((t_object *)inner, gensym("contextmenu"));
  ASSERT_NE(m, nullptr);
  int16_t state = 0;
  char item[256] = "";
  m(inner, &state, item);
  EXPECT_EQ(state, 0) << "no file of its own: nothing offered";

  inner->p_ownfile = 1;
  wind_settitle(inner->p_wind, "[inner.pat]", 0);
  inner->p_wind->w_path = folder;
  m(inner, &state, item);
  EXPECT_EQ(state, 1);
  EXPECT_STREQ(item, "Open Original 'inner.pat'");
  ConsoleCapture cap;
  m(inner, &state, item);
  settle();
  EXPECT_EQ(cap.text(), "");
  t_wind *front = patcher_windows()->front();
  ASSERT_NE(front, nullptr);
  EXPECT_STREQ(front->w_title, "inner.pat");
  t_patcher *opened = (t_patcher *)front->w_owner;
  ASSERT_TRUE(ispatcher(opened));
  patchers.push_back(opened);
  EXPECT_NE(opened, inner);
}

std::string image_fixture(const std::string &name) {
  std::ifstream in(std::string(KEL_FIXTURES) + "/patcher/images/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The picture is decoded on a worker thread.
// Object images decode through the QuickTime helper library built beside the tests.
class ObjectImageThreads : public PatcherWindowMessages {
 protected:
  void SetUp() override {
    PatcherWindowMessages::SetUp();
    media::xqt_setlibrary(KEL_BINARY_DIR "/support/KelQuicktime.so");
  }
  void TearDown() override {
    media::xqt_setlibrary(nullptr);
    PatcherWindowMessages::TearDown();
  }
};

TEST_F(ObjectImageThreads, AnObjectImageLineShowsThePictureOnceItIsReady) {
  TempFolder dir;
  const std::string bytes = image_fixture("redblue.png");
  ASSERT_FALSE(bytes.empty());
  dir.write("redblue.png", bytes);
  short folder = 0;
  char name[1024];
  ASSERT_EQ(path_frompathname((dir.path() + "/").c_str(), &folder, name), 0);
  const short before = path_getdefault();
  path_setdefault_single(folder);
  t_patcher *p = open(
      "#N vpatcher 40 40 340 240;\n"
      "#P newex 20 20 60 196617 print pic;\n"
      "#P objectimage redblue.png 60 20 0;\n"
      "#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_box *b = patcher_boxat(p, 0);
  t_boximage *x = boximage_ofbox(b);
  ASSERT_NE(x, nullptr);
  // The worker decodes the picture; its ready element marks the box and the redraw element
  // draws it.
  for (int i = 0; i < 500 && !boximage_loaded(x); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    settle();
  }
  ASSERT_EQ(boximage_loaded(x), 1);
  settle();
  const int mid = (b->b_rect.top + b->b_rect.bottom) / 2;
  const std::filesystem::path out = std::filesystem::path(KEL_BINARY_DIR) / "test-output";
  std::filesystem::create_directories(out);
  tb_port_write_png((GrafPtr)p->p_wind->w_syswind, (out / "patcher_objectimage.png").c_str());
  EXPECT_EQ(pixel(p->p_wind, b->b_rect.left + 5, b->b_rect.top + 2), 0xFF0000u);
  EXPECT_EQ(pixel(p->p_wind, b->b_rect.left + 5, b->b_rect.bottom - 2), 0x0000FFu);
  EXPECT_NE(pixel(p->p_wind, b->b_rect.left + 5, mid - 3), 0xFFFFFFu);
  path_setdefault_single(before);
}

}  // namespace
