// The timeline window's mouse, cursors, scrolling and Edit-menu state, worked with real presses,
// moves and releases: the ruler's time drag and Command-click, the loop selection drag (Shift
// keeps the far end), the divider, zoom and track height drags, the cursor of each area and the
// loop-bar line that follows the mouse.
#include "toolbox/controls.h"
#include "window_fixture.h"

namespace {

using CursorFn = void *(*)(void *, Point, t_atom_long, t_atom_long);

class TimelineMouse : public TimelineWindow {
 protected:
  static void cursor(t_timeline *tl, int h, int v) {
    auto fn = (CursorFn)zgetfn(tl, gensym("cursor"));
    ASSERT_NE(fn, nullptr);
    fn(tl, Point{int16_t(v), int16_t(h)}, 0, 1);
  }
  static void set_loop(t_timeline *tl, int32_t start, int32_t end) {
    tl->tl_loopstart = start;
    tl->tl_loopend = end;
  }
};

TEST_F(TimelineMouse, CommandClickInTheRulerLocatesAndPlaysUnlessPlaying) {
  t_timeline *tl = shown();
  const int d = tl->tl_divider;
  click(tl, d + 10, 38, cmdKey);  // 500 ms, before the marker event
  EXPECT_GE(tl->tl_time, 500);
  EXPECT_EQ(tl->tl_playstate, TL_PLAYING);
  click(tl, d + 200, 38, cmdKey);
  click(tl, d + 200, 38);
  EXPECT_LT(tl->tl_time, 10000) << "the ruler does nothing while playing";
  EXPECT_EQ(tl->tl_wmode, TL_MODE_NONE);
  timeline_stop(tl);
}

TEST_F(TimelineMouse, TimeDragMovesTheMarkerAndSetsTheTimeOnTheRelease) {
  t_timeline *tl = shown();
  const int d = tl->tl_divider;
  const uint32_t track_pixel = pixel(tl, d + 100, 80);
  press(tl, d + 20, 38);
  EXPECT_EQ(tl->tl_wmode, TL_MODE_DRAGTIME);
  EXPECT_STREQ(tl->tl_status, "Drag Time");
  move(tl, d + 60, 38);
  move(tl, d + 100, 38);
  EXPECT_EQ(tl->tl_markerx, d + 100);
  EXPECT_EQ(tl->tl_draglinex, d + 100);
  EXPECT_NE(pixel(tl, d + 100, 80) == track_pixel && pixel(tl, d + 100, 81) == track_pixel, true)
      << "a line across the tracks";
  EXPECT_EQ(tl->tl_time, 0) << "the time moves only on the release";
  dump(tl, "timeline_timedrag.png");
  release(tl, d + 100, 38);
  EXPECT_EQ(tl->tl_time, 5000);
  EXPECT_EQ(tl->tl_wmode, TL_MODE_NONE);
  EXPECT_EQ(tl->tl_draglinex, TL_NOX);
  EXPECT_EQ(pixel(tl, d + 100, 80), track_pixel) << "the line is gone";
  // The marker event at 1000 ms is behind the new time: nothing is next on its track.
  EXPECT_EQ(track_at(tl, 0)->t_nextev, nullptr);
  // A drag past the left end scrolls back (here nowhere: the display starts at 0) and leaves the
  // time at 0.
  drag(tl, {{d + 40, 38}, {d - 30, 38}});
  EXPECT_EQ(tl->tl_time, 0);
}

TEST_F(TimelineMouse, TimeDragPastTheRightEndScrollsTheDisplay) {
  t_timeline *tl = shown();
  typedmess((t_object *)tl, gensym("displaysize"), 1, [] {
    static t_atom a;
    atom_setlong(&a, 100);
    return &a;
  }());
  timeline_setscroll(tl);
  const int right = timeline_width(tl) - TL_BAR;
  press(tl, tl->tl_divider + 40, 38);
  move(tl, right + 5, 38);
  EXPECT_EQ(tl->tl_displaystart, tl->tl_step) << "one step forward";
  release(tl, right + 5, 38);
  EXPECT_GE(tl->tl_time, tl->tl_step);
}

TEST_F(TimelineMouse, LoopDragSelectsAndShiftKeepsTheFarEnd) {
  t_timeline *tl = shown();
  const int d = tl->tl_divider;
  drag(tl, {{d + 40, 46}, {d + 80, 46}, {d + 120, 46}});
  EXPECT_EQ(tl->tl_loopstart, 2000);
  EXPECT_EQ(tl->tl_loopend, 6000);
  EXPECT_EQ(tl->tl_wmode, TL_MODE_LOOPSEL);
  EXPECT_STREQ(tl->tl_status, "Select Time For Looping");
  settle();
  EXPECT_EQ(pixel(tl, d + 80, 49), palette(32));
  dump(tl, "timeline_loopdrag.png");
  // Dragged from right to left: the same selection, the smaller time first.
  drag(tl, {{d + 120, 46}, {d + 40, 46}});
  EXPECT_EQ(tl->tl_loopstart, 2000);
  EXPECT_EQ(tl->tl_loopend, 6000);
  struct Case {
    int from, to;  // x right of the divider
    int32_t start, end;
  } cases[] = {
      {50, 20, 1000, 6000},   // 2500 ms lies in the left half: the right end stays
      {110, 140, 2000, 7000},  // 5500 ms lies in the right half: the left end stays
  };
  for (const Case &c : cases) {
    set_loop(tl, 2000, 6000);
    drag(tl, {{d + c.from, 46}, {d + c.to, 46}}, shiftKey);
    EXPECT_EQ(tl->tl_loopstart, c.start) << c.from;
    EXPECT_EQ(tl->tl_loopend, c.end) << c.from;
  }
  // Without Shift a click starts afresh: an empty selection.
  click(tl, d + 60, 46);
  EXPECT_EQ(tl->tl_loopstart, 3000);
  EXPECT_EQ(tl->tl_loopend, 3000);
  // While a loop plays, a new selection moves the time play wraps at.
  set_loop(tl, 0, 2000);
  timeline_playloop(tl);
  drag(tl, {{d + 20, 46}, {d + 60, 46}});
  EXPECT_EQ(tl->tl_loopstoptime, 3000);
  timeline_stop(tl);
}

TEST_F(TimelineMouse, DividerZoomAndTrackHeightDrags) {
  t_timeline *tl = shown();
  drag(tl, {{102, 100}, {70, 100}, {40, 100}});
  EXPECT_EQ(tl->tl_divider, 102) << "never left of 102";
  drag(tl, {{102, 100}, {160, 100}});
  EXPECT_EQ(tl->tl_divider, 160);
  settle();
  EXPECT_EQ(track_at(tl, 0)->t_visible, 1);
  EXPECT_EQ(events_of(track_at(tl, 0))[0]->e_rect->left, 160 + 20) << "the events follow the divider";
  // The zoom control: the level under the mouse while the button is down, x held to 9 .. 64.
  const int bottom = timeline_height(tl) - 7;
  press(tl, 36, bottom);
  EXPECT_EQ(tl->tl_zoomlevel, 4);
  move(tl, 70, bottom);
  EXPECT_EQ(tl->tl_zoomlevel, 1);
  EXPECT_STREQ(tl->tl_status, "10 sec/div");
  move(tl, 5, bottom);
  EXPECT_EQ(tl->tl_zoomlevel, 10);
  release(tl, 5, bottom);
  EXPECT_EQ(tl->tl_zoomlevel, 10);
  settle();
  // A track's bottom edge: never shorter than 21 pixels; its saved height follows.
  t_track *t = track_at(tl, 0);
  const int edge = t->t_top + t->t_height;
  drag(tl, {{50, edge}, {50, edge + 30}});
  EXPECT_EQ(t->t_height, 72);
  EXPECT_EQ(t->t_savedheight, 72);
  EXPECT_EQ(tl->tl_current, t);
  drag(tl, {{50, t->t_top + 72}, {50, t->t_top + 3}});
  EXPECT_EQ(t->t_height, 21);
  settle();
  EXPECT_EQ(track_at(tl, 1)->t_top, t->t_top + 21) << "the tracks below move up";
}

TEST_F(TimelineMouse, CursorsByAreaAndTheLoopBarLine) {
  t_timeline *tl = shown();
  const int d = tl->tl_divider;
  t_track *t = track_at(tl, 0);
  struct Case {
    int h, v, cursor;
  } cases[] = {
      {d, 100, 4001},                      // the divider
      {d + 1, 100, 4001},                  //
      {d, 30, 1},                          // the divider in the header: the arrow
      {50, t->t_top + t->t_height, 4000},  // a track's bottom edge
      {50, t->t_top + 10, 1},              // a track's header
      {d + 50, t->t_top + 10, 1},          // its event area
  };
  for (const Case &c : cases) {
    cursor(tl, c.h, c.v);
    EXPECT_EQ(cursor_current(), c.cursor) << c.h << "," << c.v;
  }
  // The loop-bar line follows the mouse (drawn in XOR: a second pass takes it away).
  const uint32_t bar = pixel(tl, d + 60, 47);
  cursor(tl, d + 60, 120);
  EXPECT_EQ(tl->tl_looplinex, d + 60);
  EXPECT_NE(pixel(tl, d + 60, 47), bar);
  cursor(tl, d + 80, 120);
  EXPECT_EQ(pixel(tl, d + 60, 47), bar);
  EXPECT_EQ(tl->tl_looplinex, d + 80);
  cursor(tl, 50, 120);  // left of the divider: no line
  EXPECT_EQ(tl->tl_looplinex, TL_NOX);
  EXPECT_EQ(pixel(tl, d + 80, 47), bar);
  // While a drag runs the cursor is left alone.
  press(tl, d + 40, 38);
  cursor(tl, d, 100);
  EXPECT_EQ(cursor_current(), 1);
  release(tl, d + 40, 38);
}

TEST_F(TimelineMouse, ScrollWithUnchangedValuesRedrawsNothing) {
  t_timeline *tl = shown();
  const int d = tl->tl_divider;
  void *saved = wind_setport(tl->tl_wind);
  Rect mark = {58, int16_t(d + 200), 62, int16_t(d + 204)};
  PaintRect(&mark);
  if (saved) MacSetPort((GrafPtr)saved);
  timeline_setmode(tl, TL_MODE_LOOPSEL);
  object_method(tl, gensym("scroll"));
  settle();
  EXPECT_EQ(tl->tl_wmode, TL_MODE_NONE);
  EXPECT_EQ(pixel(tl, d + 201, 60), palette(1)) << "nothing was drawn";
}

// With an event area 400 pixels wide: a move forward by 150 pixels' worth of time scrolls the
// pixels, by 250 leaves it to a full redraw, a move back by 600 scrolls.
TEST_F(TimelineMouse, ScrollingMovesTheEventAreasPixelsUnlessMostOfItIsNew) {
  t_timeline *tl = make_timeline("wide 0 50 50 567 400 0");
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append \"Marker Track\" A 0 1;\n#TR TREnd;\n"));
  typedmess((t_object *)tl, gensym("open"), 0, nullptr);
  settle();
  const int d = tl->tl_divider;
  ASSERT_EQ(timeline_width(tl) - TL_BAR - d, 400);
  struct Case {
    int32_t from, to;
    bool scrolled;
  } cases[] = {{0, 7500, true}, {0, 12500, false}, {30000, 0, true}};
  for (const Case &c : cases) {
    void *saved = wind_setport(tl->tl_wind);
    tl->tl_displaystart = c.from;
    Rect mark = {60, int16_t(d + 200), 64, int16_t(d + 204)};
    PaintRect(&mark);
    RgnHandle clip = timeline_scrollevents(tl, c.to, c.from);
    EXPECT_EQ(clip != nullptr, c.scrolled) << c.from << " to " << c.to;
    if (clip) {
      SetClip(clip);
      DisposeRgn(clip);
    }
    if (saved) MacSetPort((GrafPtr)saved);
    if (c.scrolled && c.to > c.from) {
      EXPECT_EQ(pixel(tl, d + 51, 62), palette(1)) << "the mark moved left by 150 pixels";
    }
    tl->tl_displaystart = c.to;
    timeline_update(tl);
  }
  // Through the time drag: the events are where the new start puts them.
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append \"Marker Track\" A 0 1;\n"
                                    "#TR event marker marker marker 9000 1000 2 22 2 9 3 1 m;\n#TR TREnd;\n"));
  tl->tl_displaysize = 100000;  // longer than the view: the display can move
  tl->tl_displaystart = 0;
  timeline_update(tl);
  const int right = timeline_width(tl) - TL_BAR;
  press(tl, d + 40, 38);
  move(tl, right + 5, 38);
  EXPECT_EQ(tl->tl_displaystart, 2000);
  t_tlevent *e = events_of(track_at(tl, 0))[0];
  EXPECT_EQ(e->e_rect->left, timeline_MSToPos(tl, 9000));
  EXPECT_EQ(pixel(tl, e->e_rect->left, track_at(tl, 0)->t_top + 10), palette(1)) << "the event's frame";
  EXPECT_EQ(pixel(tl, e->e_rect->left + 40, track_at(tl, 0)->t_top + 10), palette(0)) << "no frame at its old place";
  release(tl, right + 5, 38);
  dump(tl, "timeline_scrolled_by_drag.png");
}

// The wheel turns the vertical scroll bar: the tracks scrolled away leave the top to the next.
TEST_F(TimelineMouse, TheWheelScrollsTheTracks) {
  t_timeline *tl = make_timeline("song");
  std::string doc = "#N timeline;\n";
  for (int i = 0; i < 8; i++) doc += "#TL newTrack append \"Marker Track\" T" + std::to_string(i) + " 0 1;\n#TR TREnd;\n";
  ASSERT_TRUE(timeline_readtext(tl, doc));
  typedmess((t_object *)tl, gensym("open"), 0, nullptr);
  settle();
  // 8 tracks of 42 pixels below 51, down to 335: 2 must go before the rest fits.
  EXPECT_EQ(tl->tl_wind->w_vscrollmax, 3);
  tb_scroll_wheel(global(tl, 200, 150), -1);
  settle();
  EXPECT_EQ(tl->tl_firstvisible, tl->tl_wind->w_vscroll);
  ASSERT_GT(tl->tl_firstvisible, 0);
  EXPECT_EQ(track_at(tl, tl->tl_firstvisible)->t_top, 51);
  EXPECT_FALSE(track_at(tl, 0)->t_visible);
  dump(tl, "timeline_wheel.png");
  tb_scroll_wheel(global(tl, 200, 150), 1);
  settle();
  EXPECT_EQ(tl->tl_firstvisible, 0);
  EXPECT_EQ(track_at(tl, 0)->t_top, 51);
}

TEST_F(TimelineMouse, EditMenuStateByWindowMode) {
  t_timeline *tl = shown();
  struct Case {
    int16_t mode;
    int16_t paste;
  } cases[] = {{TL_MODE_NONE, 1}, {TL_MODE_SETTIME, 0}, {TL_MODE_DRAGTIME, 0}, {TL_MODE_TRACKSEL, 1},
               {TL_MODE_INSERT, 0}, {TL_MODE_LOOPSEL, 1}, {7, 1}};
  for (const Case &c : cases) {
    tl->tl_wmode = c.mode;
    int16_t state[38] = {};
    object_method(tl, gensym("chkmenu"), state);
    EXPECT_EQ(state[0], 0) << c.mode;
    EXPECT_EQ(state[1], c.paste) << c.mode;
  }
  tl->tl_wmode = TL_MODE_NONE;
}

}  // namespace
