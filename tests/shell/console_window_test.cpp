// The console window on the desktop: its lines drawn, following the newest line, scrolling by
// keys, bars and the wheel, whole-line selection copied to the scrap, clearing, saving, and
// the line limit, all driven by input injected into the Toolbox's event queue.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../toolbox/ui_fixture.h"
#include "console_capture.h"
#include "files/files_internal.h"
#include "kel/kel.h"
#include "kel/kel_path.h"
#include "kel/kel_qelem.h"
#include "kernel/kernel_internal.h"
#include "shell/shell_internal.h"
#include "shell/windows/console_window.h"
#include "temp_folder.h"
#include "thread_test.h"
#include "toolbox/controls.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "platform/toolbox/png_write.h"
#include "toolbox/scrap.h"

namespace {

// The window's content starts at this global place; its size follows.
constexpr int kLeft = 40, kTop = 40, kRight = 400, kBottom = 400;

class ConsoleWindowTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    while (qelem_run()) {
    }
    console_clear();
    kel_settings.consolerect[0] = kTop;
    kel_settings.consolerect[1] = kLeft;
    kel_settings.consolerect[2] = kBottom;
    kel_settings.consolerect[3] = kRight;
    kel_settings.kelwindowvisible = 1;
    console_window_open();
    ASSERT_NE(console_window(), nullptr);
    settle();
    GrafPtr saved;
    GetPort(&saved);
    MacSetPort(console_window());
    TextFont(3);
    TextSize(9);
    FontInfo fi;
    GetFontInfo(&fi);
    lineheight = fi.ascent + fi.descent + fi.leading;
    MacSetPort(saved);
    perpage = (kBottom - kTop - 34) / lineheight;
  }
  void TearDown() override {
    console_window_reset();
    kel_settings.kelwindowvisible = 0;
    filedialog_reset();
    UiTest::TearDown();
  }
  // Runs the redraw element, then dispatches every waiting event as the run loop does.
  static void settle() {
    while (qelem_run()) {
    }
    EventRecord ev;
    while (WaitNextEvent(everyEvent, &ev, 0, nullptr)) main_dispatchevent(&ev);
  }
  // A pixel of the desktop as 0xRRGGBB; pm: the desktop composited already.
  static uint32_t pixel(int h, int v, const PixMap *pm = nullptr) {
    if (!pm) pm = tb_desktop_composite();
    const auto *p = reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(v) * size_t(pm->rowBytes & 0x3FFF) + size_t(h) * 4;
    return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  // Dark pixels in the text row of a page line, across the text area.
  int ink_in_row(int row) {
    int n = 0;
    const PixMap *pm = tb_desktop_composite();
    for (int v = kTop + 19 + row * lineheight; v < kTop + 19 + (row + 1) * lineheight; ++v)
      for (int h = kLeft; h < kRight - 15; ++h) n += (pixel(h, v, pm) & 0xFF) < 0x80;
    return n;
  }
  Point in_row(int row) const { return pt(kLeft + 30, kTop + 19 + row * lineheight + lineheight / 2); }
  static void post_lines(int from, int to) {
    for (int i = from; i <= to; ++i) post("line %d", i);
  }
  int lineheight = 12, perpage = 1;
};

TEST_F(ConsoleWindowTest, DrawsTheBannerAndThePostedLines) {
  post("hello from the console");
  settle();
  TempFolder tmp;
  const std::string png = tmp.path() + "/console.png";
  ASSERT_EQ(tb_pixmap_write_png(tb_desktop_composite(), png.c_str()), noErr);
  EXPECT_TRUE(std::filesystem::file_size(png) > 0);
  if (const char *keep = std::getenv("KEL_KEEP_PNG")) std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
  // The band is light grey (60000 of 65535 in each component), the rule under it black.
  EXPECT_EQ(pixel(kLeft + 200, kTop + 3), 0xEAEAEAu);
  EXPECT_EQ(pixel(kLeft + 100, kTop + 17), 0x000000u);
  EXPECT_GT(ink_in_row(0), 20);  // the line's letters
  EXPECT_EQ(ink_in_row(1), 0);   // nothing below it
  // Drawing happens only through the redraw element: a post alone changes nothing yet.
  post("second line");
  EXPECT_EQ(ink_in_row(1), 0);
  settle();
  EXPECT_GT(ink_in_row(1), 20);
}

TEST_F(ConsoleWindowTest, FollowsTheNewestLineAndScrollsByKeysBarsAndTheWheel) {
  post_lines(0, 99);
  settle();
  const long bottom = 100 - perpage;
  EXPECT_EQ(console_window_topline(), bottom);
  EXPECT_GT(ink_in_row(perpage - 1), 0);  // the newest line sits on the last row
  tb_post_key(keyDown, 1, 0x73, 0);       // Home
  settle();
  EXPECT_EQ(console_window_topline(), 0);
  tb_post_key(keyDown, 31, 0x7D, 0);  // down arrow
  tb_post_key(keyDown, 12, 0x79, 0);  // page down
  settle();
  EXPECT_EQ(console_window_topline(), 1 + perpage - 1);
  // The wheel: three lines a notch, towards the older lines when turned away.
  tb_scroll_wheel(pt(kLeft + 50, kTop + 100), 1);
  settle();
  EXPECT_EQ(console_window_topline(), perpage - 3);
  // A click in the bar's down arrow moves one line.
  Point arrow = pt(kRight - 7, kBottom - 15 - 8);
  tb_post_mouse(mouseDown, arrow, 0);
  tb_post_mouse(mouseUp, arrow, 0);
  settle();
  EXPECT_EQ(console_window_topline(), perpage - 2);
  // A new line brings the newest line back into view.
  post("one more");
  settle();
  EXPECT_EQ(console_window_topline(), 101 - perpage);
  tb_post_key(keyDown, 4, 0x77, 0);  // End: one blank row below the newest line
  settle();
  EXPECT_EQ(console_window_topline(), 101 - perpage + 1);
}

TEST_F(ConsoleWindowTest, ADraggedSelectionIsCopiedToTheScrap) {
  post_lines(0, 4);
  settle();
  ASSERT_EQ(console_window_topline(), 0);
  press_path(in_row(1), {in_row(2), in_row(3)});
  settle();
  long first, last;
  console_window_selection(&first, &last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  console_copy();
  Handle h = NewHandle(0);
  int32_t offset = 0;
  const int32_t size = GetScrap(h, 0x54455854, &offset);
  ASSERT_GT(size, 0);
  EXPECT_EQ(std::string(*h, size_t(size)), std::string("line 1\nline 2\nline 3\n") + '\0');
  DisposeHandle(h);
  // Shift extends from the same anchor; a plain click selects one line.
  tb_post_mouse(mouseDown, in_row(4), shiftKey);
  tb_post_mouse(mouseUp, in_row(4), shiftKey);
  settle();
  console_window_selection(&first, &last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 4);
}

TEST_F(ConsoleWindowTest, ClearEmptiesTheWindowAndForgetsTheSelection) {
  post_lines(0, 9);
  settle();
  press_path(in_row(2), {in_row(2)});
  settle();
  ASSERT_GT(ink_in_row(0), 0);
  console_clear();
  settle();
  EXPECT_EQ(ink_in_row(0), 0);
  EXPECT_EQ(ink_in_row(2), 0);
  long first, last;
  console_window_selection(&first, &last);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(console_window_topline(), 0);
  // Copy with nothing in the console puts just the final NUL.
  console_copy();
  Handle h = NewHandle(0);
  int32_t offset = 0;
  EXPECT_EQ(GetScrap(h, 0x54455854, &offset), 1);
  DisposeHandle(h);
}

TEST_F(ConsoleWindowTest, SaveAsWritesEveryLineWithCrLf) {
  TempFolder tmp;
  static std::string target;
  target = tmp.path() + "/console.txt";
  filedialog_setanswer([](short, const char *, const char *, short, const char *, char *chosen, size_t size) -> short {
    std::snprintf(chosen, size, "%s", target.c_str());
    return 0;
  });
  console_setcreatefile(path_createfile);
  post("a");
  post("b");
  console_saveas();
  std::ifstream in(target, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "a\r\nb\r\n");
  console_setcreatefile(nullptr);
}

TEST_F(ConsoleWindowTest, TheLineLimitKeepsTheSelectionOnItsLines) {
  post_lines(0, 9);
  settle();
  press_path(in_row(5), {in_row(5)});
  settle();
  post_lines(10, CONSOLE_MAXLINES - 1);
  settle();
  // The oldest thousand went: the newest line is still the last one shown.
  EXPECT_EQ(console_linecount(), CONSOLE_MAXLINES - 1000);
  EXPECT_EQ(console_window_topline(), CONSOLE_MAXLINES - 1000 - perpage);
  long first, last;
  console_window_selection(&first, &last);
  EXPECT_EQ(first, -1);  // its line was dropped
  post_lines(0, 0);
  settle();
  EXPECT_STREQ(console_line(console_linecount() - 1), "line 0");
  EXPECT_GT(ink_in_row(perpage - 1), 0);
}

TEST_F(ConsoleWindowTest, TheCloseBoxHidesTheWindowAndShowBringsItBack) {
  WindowPtr w = console_window();
  const Rect goaway = tbx::window_goaway_box(reinterpret_cast<WindowPeek>(w));
  Point p = pt((goaway.left + goaway.right) / 2, (goaway.top + goaway.bottom) / 2);
  press_path(p, {p});
  settle();
  EXPECT_FALSE(IsWindowVisible(w));
  post("while hidden");
  settle();
  console_window_show();
  settle();
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(console_window(), w);  // the same window: the console is never destroyed
  EXPECT_GT(ink_in_row(0), 0);
}

// Another thread posts while the window reads and draws the store on the main thread, copies
// and clears it: every read takes copies under the store's lock.
class ConsoleWindowThreads : public ConsoleWindowTest {};

KEL_THREAD_TEST_F(ConsoleWindowThreads, DrawingCopyingAndClearingWhileAnotherThreadPosts) {
  std::atomic<bool> done{false};
  std::thread poster([&] {
    for (int i = 0; i < 3000; ++i) post("from the thread %d with some length to it", i);
    done = true;
  });
  int rounds = 0;
  while (!done || rounds < 3) {
    settle();
    console_copy();
    if (++rounds % 50 == 0) console_clear();
  }
  poster.join();
  post("last");
  settle();
  EXPECT_STREQ(console_line(console_linecount() - 1), "last");
  EXPECT_EQ(console_window_topline(), std::max(0L, console_linecount() - perpage));
}

}  // namespace
