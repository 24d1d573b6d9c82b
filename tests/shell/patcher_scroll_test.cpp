// A patcher window's scrolling moves the pixels already drawn and draws only the strips it
// uncovers (the result kept as PNGs beside a full redraw, and compared with it pixel for
// pixel); "refresh" waits for the redraw element; a file dropped on an embedded patcher reaches
// the boxes it shows.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console_capture.h"
#include "kernel/binbuf_internal.h"
#include "kel/kel_objectmaker.h"
#include "kel/kel_qelem.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/host_internal.h"
#include "platform/toolbox/png_write.h"
#include "toolbox/controls.h"
#include "wind_fixture.h"

namespace {

// Boxes on a grid wider and taller than the window, each joined to the next by a cord: cords
// cross the window in every direction, so every strip a scroll uncovers holds boxes and cords.
std::string grid_document() {
  std::string text = "#N vpatcher 40 40 340 240;\n";
  const int columns = 8, rows = 8;
  for (int k = 0; k < columns * rows; k++)
    text += "#P message " + std::to_string(12 + (k % columns) * 70) + " " + std::to_string(14 + (k / columns) * 45) +
            " 48 196617 m" + std::to_string(k) + ";\n";
  // Box numbers count from the newest box.
  const int n = columns * rows;
  for (int k = 0; k + 1 < n; k++) text += "#P connect " + std::to_string(n - 1 - k) + " 0 " + std::to_string(n - 2 - k) + " 0;\n";
  for (int k = 0; k + 9 < n; k += 5)
    text += "#P connect " + std::to_string(n - 1 - k) + " 0 " + std::to_string(n - 10 - k) + " 0;\n";
  text += "#P pop;\n";
  return text;
}

class PatcherScroll : public ShownPatcherTest {
 protected:
  void SetUp() override {
    ShownPatcherTest::SetUp();
    message_classinit();
    comment_classinit();
    inoutbox_classinit();
  }
  // The content area of the patcher's window (its port's coordinates).
  static Rect content_of(t_patcher *p) {
    GrafPtr saved;
    Rect r{0, 0, 0, 0};
    if (patcher_port(p, &saved)) r = patcher_contentrect(p);
    MacSetPort(saved);
    return r;
  }
  // The window's pixels inside its content area, row by row.
  static std::vector<uint32_t> content_pixels(t_patcher *p) {
    const Rect r = content_of(p);
    PixMapHandle pm = GetPortPixMap((CGrafPtr)p->p_wind->w_syswind);
    const int stride = GetPixRowBytes(pm);
    const auto *base = reinterpret_cast<const uint8_t *>(GetPixBaseAddr(pm));
    std::vector<uint32_t> out;
    for (int v = r.top; v < r.bottom; v++)
      for (int h = r.left; h < r.right; h++) {
        uint32_t px;
        std::memcpy(&px, base + size_t(v - (*pm)->bounds.top) * size_t(stride) + size_t(h - (*pm)->bounds.left) * 4, 4);
        out.push_back(px);
      }
    return out;
  }
  static uint32_t pixel(t_patcher *p, int h, int v) {
    PixMapHandle pm = GetPortPixMap((CGrafPtr)p->p_wind->w_syswind);
    const auto *base = reinterpret_cast<const uint8_t *>(GetPixBaseAddr(pm));
    uint32_t px;
    std::memcpy(&px, base + size_t(v - (*pm)->bounds.top) * size_t(GetPixRowBytes(pm)) + size_t(h - (*pm)->bounds.left) * 4, 4);
    return px;
  }
  // Everything drawn again from the boxes and cords, as the window's update does.
  static void redraw_all(t_patcher *p) {
    GrafPtr saved;
    if (patcher_port(p, &saved)) {
      const Rect r = patcher_contentrect(p);
      patcher_update(p, &r);
    }
    MacSetPort(saved);
  }
  static void paint(t_patcher *p, Rect r, const RGBColor &c) {
    GrafPtr saved;
    ASSERT_TRUE(patcher_port(p, &saved));
    RGBForeColor(&c);
    PaintRect(&r);
    MacSetPort(saved);
  }
  static void send_words(void *x, const std::string &message) {
    std::vector<t_atom> atoms(16);
    short n = 0;
    atoms_fromtext(message.c_str(), atoms.data(), short(atoms.size()), &n);
    if (n > 0 && atoms[0].a_type == A_SYM) typedmess(x, atoms[0].a_w.w_sym, short(n - 1), atoms.data() + 1);
  }
  static std::filesystem::path output() {
    const std::filesystem::path out = std::filesystem::path(KEL_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(out);
    return out;
  }
};

const RGBColor kRed{0xFFFF, 0, 0};

// Scrolled by the bar, the wheel and "window scroll" in every direction, the window shows what a
// full redraw of the scrolled boxes and cords shows, to the pixel.
TEST_F(PatcherScroll, ScrolledPixelsMatchAFullRedraw) {
  t_patcher *p = open(grid_document());
  ASSERT_NE(p, nullptr);
  t_wind *w = p->p_wind;
  ASSERT_TRUE(w->w_vis && w->w_growbox);
  struct Step {
    const char *how;
    int h, v;  // the scroll values for "window scroll"
  } steps[] = {
      {"window", 10, 0},    {"window", 10, 25},   {"window", 3, 7},    {"window", 41, 60},  {"wheel down", 0, 0},
      {"bar right", 0, 0},  {"window", 230, 173}, {"window", 229, 172}, {"window", 0, 0},    {"window", 120, 90},
  };
  int shot = 0;
  for (const Step &s : steps) {
    const std::string how = s.how;
    if (how == "window") {
      send_words(p, "window scroll " + std::to_string(s.h) + " " + std::to_string(s.v));
    } else if (how == "wheel down") {
      tb_scroll_wheel(at(w, 100, 100), -1);
      settle();
    } else {
      const Rect r = (*(ControlHandle)w->w_hscrollbar)->contrlRect;
      tb_post_mouse(mouseDown, at(w, r.right - 5, (r.top + r.bottom) / 2), 0);
      tb_post_mouse(mouseUp, at(w, r.right - 5, (r.top + r.bottom) / 2), 0);
      settle();
    }
    const std::vector<uint32_t> scrolled = content_pixels(p);
    if (shot == 1) {
      ASSERT_EQ(tb_port_write_png((GrafPtr)w->w_syswind, (output() / "patcher_scrolled.png").c_str()), noErr);
    }
    redraw_all(p);
    if (shot == 1) {
      ASSERT_EQ(tb_port_write_png((GrafPtr)w->w_syswind, (output() / "patcher_scrolled_redrawn.png").c_str()), noErr);
    }
    const std::vector<uint32_t> redrawn = content_pixels(p);
    ASSERT_EQ(scrolled.size(), redrawn.size());
    size_t differ = 0;
    for (size_t i = 0; i < scrolled.size(); i++) differ += scrolled[i] != redrawn[i];
    EXPECT_EQ(differ, 0u) << how << " to " << w->w_hscroll << " " << w->w_vscroll;
    shot++;
  }
}

// The pixels already drawn move with the scroll instead of being drawn again: a mark painted
// over an empty place moves with it, and only the uncovered strip is drawn.
TEST_F(PatcherScroll, ScrollingMovesThePixelsDrawn) {
  t_patcher *p = open(grid_document());
  ASSERT_NE(p, nullptr);
  // Between the boxes of the first two rows, clear of cords.
  paint(p, Rect{40, 62, 44, 66}, kRed);
  const uint32_t red = pixel(p, 63, 41);
  send_words(p, "window scroll 10 20");
  EXPECT_EQ(pixel(p, 53, 21), red) << "the mark moved with the content";
  EXPECT_NE(pixel(p, 63, 41), red);
  // Scrolled out of the view and back, the place is drawn afresh from the boxes and cords.
  send_words(p, "window scroll 10 160");
  send_words(p, "window scroll 10 20");
  EXPECT_NE(pixel(p, 53, 21), red);
}

// "refresh" draws nothing at once: the redraw element's one pass erases and invalidates the
// content however many refreshes came, and the update that follows draws every box.
TEST_F(PatcherScroll, RefreshWaitsForTheRedrawElement) {
  t_patcher *p = open(grid_document());
  ASSERT_NE(p, nullptr);
  const Rect content = content_of(p);
  paint(p, content, kRed);
  const uint32_t red = pixel(p, 12, 14);
  const uint64_t before = patcher_redrawpasses();
  for (int i = 0; i < 3; i++) typedmess((t_object *)p, gensym("refresh"), 0, nullptr);
  EXPECT_EQ(pixel(p, 12, 14), red) << "nothing drawn before the redraw element runs";
  while (qelem_run()) {
  }
  EXPECT_EQ(patcher_redrawpasses(), before + 1);
  EXPECT_NE(pixel(p, 100, 36), red) << "erased by the pass";
  settle();
  const std::vector<uint32_t> refreshed = content_pixels(p);
  redraw_all(p);
  EXPECT_EQ(refreshed, content_pixels(p)) << "the update drew everything";
  // Nothing is left marked: a box changed later still asks for a pass of its own.
  t_box *b = patcher_boxat(p, 0);
  box_markredraw(b);
  EXPECT_TRUE(b->b_flagsa & BOXA_MARKED);
  while (qelem_run()) {
  }
  EXPECT_EQ(patcher_redrawpasses(), before + 2);
}

// "tdropper": writes down the files dropped on it with its tag.
struct Dropper {
  t_object ob;
  t_symbol *tag;
};
t_class *dropper_class = nullptr;
std::vector<std::string> drops;

void *dropper_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (Dropper *)object_alloc(dropper_class);
  if (x) x->tag = argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : gensym("?");
  return x;
}
void *dropper_drop(Dropper *x, t_symbol *file, t_atom_long) {
  drops.push_back(std::string(x->tag->s_name) + " " + file->s_name);
  return nullptr;
}

const char *kDropDocument =
    "#N vpatcher 40 40 440 340;\n"
    "#P newex 20 20 80 196617 tdropper top;\n"
    "#P bpatcher 100 50 200 150 0 0 3;\n"
    "#N vpatcher 10 10 210 160;\n"
    "#P newex 10 10 80 196617 tdropper inner;\n"
    "#P newex 60 80 80 196617 tdropper low;\n"
    "#P pop;\n"
    "#BP pop 0;\n"
    "#P pop;\n";

// A file dropped on the window reaches the box under the point, inside an embedded patcher too.
TEST_F(PatcherScroll, ADroppedFileReachesTheBoxesOfAnEmbeddedPatcher) {
  if (!dropper_class) {
    dropper_class = class_new("tdropper", nullptr, nullptr, sizeof(Dropper), nullptr, 0);
    class_addmethod(dropper_class, (method)dropper_drop, "drop", A_CANT, 0);
    class_register(gensym("box"), dropper_class);
    object_maker_addcreator(gensym("tdropper"), (method)dropper_new, A_GIMME, 0);
  }
  t_patcher *p = open(kDropDocument);
  ASSERT_NE(p, nullptr);
  const std::string file = std::string(KEL_FIXTURES) + "/shell/hello.pat";
  struct Case {
    int h, v;
    std::vector<std::string> heard;
  } cases[] = {
      {30, 25, {"top hello.pat"}},
      {120, 65, {"inner hello.pat"}},  // (10, 10) in the box at (100, 50)
      {170, 135, {"low hello.pat"}},
      {220, 70, {}},                   // inside the box, over no box of its contents
      {320, 250, {}},
  };
  for (const Case &c : cases) {
    drops.clear();
    tb_post_mousemove(at(p->p_wind, c.h, c.v));
    dispatch_all();
    main_internalmessage(kInternalDrop, file.c_str(), nullptr);
    EXPECT_EQ(drops, c.heard) << c.h << " " << c.v;
  }
  // The box moved (its contents follow at the next drawing or event): the drop finds them.
  t_box *bp = patcher_boxat(p, 0);
  ASSERT_TRUE(isbpatcher(bp));
  bp->b_rect.left = int16_t(bp->b_rect.left + 30);
  bp->b_rect.right = int16_t(bp->b_rect.right + 30);
  drops.clear();
  method wdrop = zgetfn((t_object *)p, gensym("wdrop"));
  ASSERT_NE(wdrop, nullptr);
  ((void *(*)(void *, t_atom_long, t_atom_long, t_symbol *, t_atom_long))wdrop)(p, 150, 65, gensym("x.pat"), 0);
  EXPECT_EQ(drops, std::vector<std::string>{"inner x.pat"});
}

}  // namespace
