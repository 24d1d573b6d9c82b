// Interface boxes draw at most once a display frame: values arriving faster are held and the
// newest is drawn at the next frame, by the event timer's visit; with nothing held no visit is
// asked for.
#include <gtest/gtest.h>

#include <climits>

#include "uibox_fixture.h"
#include "shell/shell_internal.h"
#include "shell/ui/uibox.h"

namespace {

uint64_t pace_now = 0;
uint64_t pace_clock() { return pace_now; }

class RedrawPace : public UiBoxTest {
 protected:
  void SetUp() override {
    UiBoxTest::SetUp();
    number_classinit();
    pace_now = 1000 * kUiboxFrameNs;
    uibox_setframeclock(pace_clock);
  }
  static void next_frame() { pace_now += kUiboxFrameNs; }
  static void run_queue() {
    while (qelem_run()) {
    }
  }
  // The pixels of a box's area, as a string to compare.
  static std::string area(t_wind *w, t_box *b) {
    PixMap *pm = const_cast<PixMap *>(tb_desktop_composite());
    const Point g = at(w, b->b_rect.left, b->b_rect.top);
    std::string s;
    for (int v = 0; v < b->b_rect.bottom - b->b_rect.top; v++) {
      const auto *row = reinterpret_cast<const char *>(pm->baseAddr) + size_t(g.v + v) * size_t(GetPixRowBytes(&pm));
      s.append(row + size_t(g.h) * 4, size_t(b->b_rect.right - b->b_rect.left) * 4);
    }
    return s;
  }
};

// Two boxes of one kind at the same height: the first is fed many values within one frame, the
// second only the last, which it draws at once. Boxes are numbered from the newest: the second
// line is box 0.
struct Kind {
  const char *name;
  const char *lines;
};
const Kind kKinds[] = {
    {"number", "#P number 20 20 50 9 0 0 0 3 0 0 0 222 222 222 222 222 222 0 0 0;\n"
               "#P number 120 20 50 9 0 0 0 3 0 0 0 222 222 222 222 222 222 0 0 0;\n"},
    {"slider", "#P slider 20 20 15 128 0 1;\n#P slider 120 20 15 128 0 1;\n"},
    {"toggle", "#P toggle 20 20 15 0;\n#P toggle 120 20 15 0;\n"},
};

TEST_F(RedrawPace, ValuesWithinAFrameDrawOnceAndTheNewestFollowsAtTheNextFrame) {
  for (const Kind &k : kKinds) {
    SCOPED_TRACE(k.name);
    t_patcher *p = open(k.lines);
    ASSERT_NE(p, nullptr);
    t_wind *w = p->p_wind;
    t_box *fed = patcher_boxat(p, 1), *direct = patcher_boxat(p, 0);
    next_frame();
    const uint64_t drawn = uibox_framedrawn();
    // The first value draws at once; the 99 after it within the frame draw nothing.
    const std::string before = area(w, fed);
    send_int(box_object(fed), 1);
    run_queue();
    const std::string first = area(w, fed);
    EXPECT_NE(first, before);
    for (int n = 2; n <= 100; n++) {
      send_int(box_object(fed), n % 2 ? 7 : 100);
      run_queue();
    }
    EXPECT_EQ(uibox_framedrawn() - drawn, 1u);
    EXPECT_EQ(area(w, fed), first);
    EXPECT_NE(uibox_framedue(), INT64_MAX);
    // Still in the frame: the flush leaves it held.
    EXPECT_EQ(uibox_frameflush(0), 0);
    EXPECT_EQ(area(w, fed), first);
    // The next frame draws the newest value, the same picture a box given only it shows.
    next_frame();
    send_int(box_object(direct), 100);
    run_queue();
    EXPECT_EQ(uibox_frameflush(0), 1);
    EXPECT_EQ(area(w, fed), area(w, direct));
    EXPECT_EQ(uibox_framedrawn() - drawn, 3u);
    // Nothing held: no visit is asked for, and a flush draws nothing.
    EXPECT_EQ(uibox_framedue(), INT64_MAX);
    EXPECT_EQ(uibox_frameflush(0), 0);
    dump(w, std::string("redraw_pace_") + k.name + ".png");
    freeobject((t_object *)p);
    patchers.clear();
  }
}

TEST_F(RedrawPace, TheEventTimersVisitDrawsWhatTheFrameHeld) {
  t_patcher *p = open(kKinds[0].lines);
  ASSERT_NE(p, nullptr);
  t_box *fed = patcher_boxat(p, 1), *direct = patcher_boxat(p, 0);
  next_frame();
  send_int(box_object(fed), 5);
  run_queue();
  send_int(box_object(fed), 6);
  run_queue();
  // The held redraw is due at the next frame's start on the pace's clock.
  EXPECT_EQ(uibox_framedue(), int64_t((pace_now / kUiboxFrameNs + 1) * kUiboxFrameNs));
  next_frame();
  main_eventtimerproc();
  send_int(box_object(direct), 6);
  run_queue();
  EXPECT_EQ(area(p->p_wind, fed), area(p->p_wind, direct));
  EXPECT_EQ(uibox_framedue(), INT64_MAX);
}

TEST_F(RedrawPace, ABoxFreedWhileHeldIsNotDrawn) {
  t_patcher *p = open(kKinds[0].lines);
  ASSERT_NE(p, nullptr);
  t_box *fed = patcher_boxat(p, 1);
  next_frame();
  send_int(box_object(fed), 5);
  run_queue();
  send_int(box_object(fed), 6);
  run_queue();
  ASSERT_NE(uibox_framedue(), INT64_MAX);
  // Freed with its patcher while its redraw waits (the sanitizer sees any later touch).
  freeobject((t_object *)p);
  patchers.clear();
  next_frame();
  EXPECT_EQ(uibox_frameflush(0), 0);
  EXPECT_EQ(uibox_framedue(), INT64_MAX);
}

}  // namespace
