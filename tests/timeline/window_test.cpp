// The timeline's window: opened on request, drawn with its ruler in the time format, its tracks
// and their events (checked at pixels of the port and kept as a PNG), redrawn through the redraw
// element only when something asked for it; the time formats and the track mapping functions.
#include <string>

#include "window_fixture.h"

namespace {

TEST_F(TimelineWindow, OpensOnceWithItsNameAndIsFreedWithTheTimeline) {
  t_timeline *tl = make_timeline("song");
  EXPECT_EQ(tl->tl_wind, nullptr);
  typedmess((t_object *)tl, gensym("open"), 0, nullptr);
  settle();
  ASSERT_NE(tl->tl_wind, nullptr);
  EXPECT_TRUE(timeline_visible(tl));
  EXPECT_STREQ(tl->tl_wind->w_title, "song");
  EXPECT_EQ(tl->tl_wind->w_right - tl->tl_wind->w_left, 450);
  t_wind *w = tl->tl_wind;
  object_method(tl, gensym("dblclick"));
  settle();
  EXPECT_EQ(tl->tl_wind, w);
}

TEST_F(TimelineWindow, DrawsTheRulerTheTracksAndTheirEvents) {
  t_timeline *tl = shown();
  dump(tl, "timeline_window.png");
  const int d = tl->tl_divider;  // 102; 20 pixels a second, a major tick every 2 s
  // The ruler: its baseline, a major tick 40 pixels on, a minor tick between, in colour 22.
  EXPECT_EQ(pixel(tl, d + 10, 42), palette(1));
  EXPECT_EQ(pixel(tl, d + 40, 35), palette(1));
  EXPECT_EQ(pixel(tl, d + 41, 35), palette(0));
  EXPECT_EQ(pixel(tl, d + 8, 38), palette(22));
  // Labels every 80 pixels: "00:00.00" at the divider and "00:04.00" further on.
  EXPECT_GT(ink(tl, d - 5, 23, d + 5, 33), 0);
  EXPECT_GT(ink(tl, d + 75, 23, d + 100, 33), 0);
  EXPECT_EQ(ink(tl, d + 45, 23, d + 70, 33), 0);
  // The first track: its number and name in the header, the line under it.
  t_track *t = track_at(tl, 0);
  EXPECT_EQ(t->t_top, 51);
  EXPECT_GT(ink(tl, 2, 53, 17, 68), 0);
  EXPECT_GT(ink(tl, 42, 56, 90, 68), 0);
  EXPECT_EQ(pixel(tl, 60, 51 + t->t_height), palette(1));
  // The event: 1000 ms is 20 pixels right of the divider; 3000 ms is 60 pixels wide; its rows
  // 2 to 22 below the track's top. A frame, a white inside and its label inside.
  const int left = d + 20, right = d + 80, top = 51 + 2, bottom = 51 + 22;
  EXPECT_EQ(pixel(tl, left, top + 10), palette(1));
  EXPECT_EQ(pixel(tl, right - 1, top + 10), palette(1));
  EXPECT_EQ(pixel(tl, left + 30, top), palette(1));
  EXPECT_EQ(pixel(tl, left - 2, top + 10), palette(0));
  EXPECT_EQ(pixel(tl, left + 50, bottom - 3), palette(0));
  EXPECT_GT(ink(tl, left + 2, top + 2, right - 2, bottom - 2), 0);
  // The second track's event area is empty; below it the empty area in colour 22.
  t_track *t2 = track_at(tl, 1);
  ASSERT_NE(t2, nullptr);
  EXPECT_EQ(ink(tl, d + 2, t2->t_top + 2, d + 200, t2->t_top + t2->t_height - 1), 0);
  // Dots of colour 22 on the background (pattern 21 of the pattern list).
  int dots = 0, clear = 0;
  for (int v = tl->tl_trackbottom + 2; v < tl->tl_trackbottom + 18; v++)
    for (int h = d + 40; h < d + 56; h++) (pixel(tl, h, v) == palette(22) ? dots : clear)++;
  EXPECT_GT(dots, 4);
  EXPECT_GT(clear, dots);
}

TEST_F(TimelineWindow, LabelsFollowTheTimeFormat) {
  t_timeline *tl = shown();
  const int d = tl->tl_divider;
  t_atom a[2];
  atom_setlong(a, 0);
  atom_setlong(a + 1, 1000);
  typedmess((t_object *)tl, gensym("timeFormat"), 2, a);
  settle();
  const int plain = ink(tl, d + 75, 23, d + 160, 33);
  atom_setlong(a, 2);
  atom_setlong(a + 1, 25);
  typedmess((t_object *)tl, gensym("timeFormat"), 2, a);
  settle();
  dump(tl, "timeline_window_smpte.png");
  // "00:04.00" is wider than "4000".
  EXPECT_GT(ink(tl, d + 75, 23, d + 160, 33), plain);
}

TEST_F(TimelineWindow, RedrawsOnlyWhenAskedAndOnlyTheQueuedEvent) {
  t_timeline *tl = shown();
  const int d = tl->tl_divider;
  // Marks the port where nothing is drawn: a redraw pass that draws would cover them.
  void *saved = wind_setport(tl->tl_wind);
  Rect inside = {58, int16_t(d + 60), 62, int16_t(d + 64)};
  Rect away = {58, int16_t(d + 200), 62, int16_t(d + 204)};
  PaintRect(&inside);
  PaintRect(&away);
  if (saved) MacSetPort((GrafPtr)saved);
  settle();
  EXPECT_EQ(pixel(tl, d + 61, 60), palette(1)) << "redrawn with nothing changed";
  // One event queued: its rectangle is drawn again, the rest of the track is not.
  t_tlevent *e = events_of(track_at(tl, 0))[0];
  event_spool(e);
  event_spool(e);
  EXPECT_EQ(tl->tl_redrawlist, track_at(tl, 0));
  settle();
  EXPECT_EQ(pixel(tl, d + 61, 60), palette(0));
  EXPECT_EQ(pixel(tl, d + 201, 60), palette(1));
  EXPECT_EQ(tl->tl_redrawlist, nullptr);
  EXPECT_EQ(track_at(tl, 0)->t_redraw, 0);
  // The whole event area of every track.
  timeline_invalidate(0x20, tl, 0);
  settle();
  EXPECT_EQ(pixel(tl, d + 201, 60), palette(0));
}

TEST_F(TimelineWindow, PlayMarkerFollowsTheTime) {
  t_timeline *tl = shown();
  const int d = tl->tl_divider;
  EXPECT_EQ(tl->tl_markerx, d);
  EXPECT_EQ(pixel(tl, d, 39), palette(1));
  tl->tl_time = 5000;
  timeline_setredraw(tl, 0x08);
  settle();
  EXPECT_EQ(tl->tl_markerx, d + 100);
  EXPECT_EQ(pixel(tl, d + 100, 39), palette(1));
  EXPECT_NE(pixel(tl, d + 100 - 3, 36), palette(0));
  // The old place shows the ruler again, not the marker.
  EXPECT_EQ(pixel(tl, d + 2, 37), palette(0));
  EXPECT_EQ(pixel(tl, d, 39), palette(1));  // the major tick at the divider
}

TEST_F(TimelineWindow, LoopSelectionIsPaintedInTheLoopBar) {
  t_timeline *tl = shown();
  const int d = tl->tl_divider;
  tl->tl_loopstart = 2000;
  tl->tl_loopend = 6000;
  timeline_setredraw(tl, 0x400);
  settle();
  EXPECT_EQ(pixel(tl, d + 60, 49), palette(32));
  EXPECT_EQ(pixel(tl, d + 40, 43), palette(33));  // the left end mark's first line
  EXPECT_EQ(pixel(tl, d + 20, 49), palette(20));
}

TEST_F(TimelineWindow, HiddenWindowDrawsNothingAndTrackPortIsNull) {
  t_timeline *tl = make_timeline("song");
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append \"Marker Track\" A 0 1;\n#TR TREnd;\n"));
  t_track *t = track_at(tl, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(track_setport(t), nullptr);
  Rect r = {1, 2, 3, 4};
  track_clipBegin(t, &r);
  EXPECT_EQ(r.left, 2);
  track_clipEnd(t);
  timeline_redraw(tl);  // no window: nothing happens
}

TEST_F(TimelineWindow, ScrollingMovesTheDisplayStartAndRedraws) {
  t_timeline *tl = shown();
  const int d = tl->tl_divider;
  typedmess((t_object *)tl, gensym("displaysize"), 1, [] {
    static t_atom a;
    atom_setlong(&a, 100);
    return &a;
  }());
  timeline_setscroll(tl);
  EXPECT_EQ(tl->tl_scrollunit, 4);
  // 333 pixels show 16650 ms: the bar runs over the other 83350 ms, in units of 4 ms.
  EXPECT_EQ(tl->tl_wind->w_hscrollmax, (100000 - 16648) / 4);
  wind_setsval(tl->tl_wind, 1000, 0);
  object_method(tl, gensym("scroll"));
  settle();
  dump(tl, "timeline_window_scrolled.png");
  EXPECT_EQ(tl->tl_displaystart, 4000);
  // The event (1000 to 4000 ms) has left the view; the ruler starts at 4000.
  EXPECT_EQ(ink(tl, d + 2, 51 + 2, d + 150, 51 + 22), 0);
  EXPECT_GT(ink(tl, d - 5, 23, d + 20, 33), ink(tl, d - 5, 23, d + 1, 33));
  EXPECT_EQ(tl->tl_redrawlist, nullptr);
}

TEST_F(TimelineWindow, ClicksSelectEventsAndChooseTheZoom) {
  t_timeline *tl = make_timeline("song");
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append \"Marker Track\" M 0 1;\n"
                                    "#TR event marker marker marker 1000 2000 2 22 2 9 3 1 a;\n"
                                    "#TR event marker marker marker 5000 2000 2 22 2 9 3 1 b;\n#TR TREnd;\n"));
  typedmess((t_object *)tl, gensym("open"), 0, nullptr);
  settle();
  const int d = tl->tl_divider, y = 51 + 12;
  t_track *t = track_at(tl, 0);
  std::vector<t_tlevent *> ev = events_of(t);
  ASSERT_EQ(ev.size(), 2u);
  click(tl, d + 30, y);  // inside a (1000 to 3000 ms: x d + 20 to d + 60)
  EXPECT_EQ(tl->tl_current, t);
  EXPECT_TRUE(ev[0]->e_selected);
  EXPECT_FALSE(ev[1]->e_selected);
  // The selection's marching frame one pixel outside the event.
  EXPECT_NE(pixel(tl, d + 40, 51 + 1), palette(0));
  click(tl, d + 110, y);  // b alone
  EXPECT_FALSE(ev[0]->e_selected);
  EXPECT_TRUE(ev[1]->e_selected);
  EXPECT_EQ(pixel(tl, d + 40, 51 + 1), palette(0));
  click(tl, d + 30, y, shiftKey);  // a added
  EXPECT_TRUE(ev[0]->e_selected && ev[1]->e_selected);
  click(tl, d + 200, y);  // beside the events: none
  EXPECT_FALSE(ev[0]->e_selected || ev[1]->e_selected);
  // The zoom control's bands along the bottom edge.
  const int bottom = timeline_height(tl) - 7;
  for (auto [x, level] : std::vector<std::pair<int, int>>{{9, 10}, {36, 4}, {60, 1}, {50, 2}}) {
    click(tl, x, bottom);
    EXPECT_EQ(tl->tl_zoomlevel, level) << x;
    // The events are drawn again at the new scale.
    EXPECT_EQ(ev[1]->e_rect->left, timeline_MSToPos(tl, 5000)) << x;
  }
  dump(tl, "timeline_window_zoomed.png");
}

TEST_F(TimelineWindow, FollowingATimeKeepsItInView) {
  t_timeline *tl = make_timeline("song");
  timeline_setscroll(tl);
  ASSERT_EQ(tl->tl_visiblespan, 16650);  // 333 pixels at 20 pixels a second
  struct Case {
    int32_t start, offset, ms, after;
  } cases[] = {{0, 0, 10000, 0},         {0, 0, 20000, 20000},        {20000, 0, 5000, 5000},
               {20000, 1000, 5000, 4000}, {20000, 0, 36650, 20000},   {0, 3000, 1000, 0}};
  for (const Case &c : cases) {
    tl->tl_displaystart = c.start;
    tl->tl_offset = c.offset;
    timeline_followtime(tl, c.ms);
    EXPECT_EQ(tl->tl_displaystart, c.after) << c.start << " " << c.ms;
  }
}

// Time formats: the worked examples of each mode, and the out-of-range rate shown as 1000.
TEST_F(TimelineWindow, TimeFormats) {
  struct Case {
    int32_t format, rate, ms;
    const char *text;
  } cases[] = {
      {2, 24, 3723456, "1:02:03.11"}, {2, 24, 63456, "01:03.11"}, {2, 24, 0, "00:00.00"},
      {1, 120, 1999, "3"},            {1, 120, 2000, "4"},        {0, 1000, 1234, "1234"},
  };
  for (const Case &c : cases) {
    char buf[32];
    timeline_formattime_as(c.format, c.rate, c.ms, buf);
    EXPECT_STREQ(buf, c.text) << c.format << " " << c.rate << " " << c.ms;
  }
}

TEST_F(TimelineWindow, TrackMappingFunctions) {
  t_timeline *tl = make_timeline("song");
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append \"Marker Track\" A 0 1;\n#TR TREnd;\n"));
  t_track *t = track_at(tl, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(track_posToMS(t, 50), 0);
  EXPECT_EQ(track_MSToPix(t, 1000), 20);
  EXPECT_EQ(track_pixToMS(t, 20), 1000);
  EXPECT_EQ(track_MSToPos(t, 1000), tl->tl_divider + 20);
  timeline_setzoom(tl, 1);
  EXPECT_EQ(track_MSToPix(t, 999), 1);
}

TEST_F(TimelineWindow, EventWidthKeepsRoundingLossesOfOneOrTwoPixels) {
  t_timeline *tl = shown();
  t_track *t = track_at(tl, 0);
  t_tlevent *e = events_of(t)[0];
  const char fixed = e->e_fixedwidth;
  e->e_fixedwidth = 0;
  struct Case {
    int16_t oldwidth, kept;
  } cases[] = {{61, 61}, {62, 62}, {63, 60}, {60, 60}, {50, 60}};
  for (const Case &c : cases) {
    e->e_rect->right = int16_t(e->e_rect->left + c.oldwidth);
    track_eventrect(e, t, 0);
    EXPECT_EQ(e->e_rect->right - e->e_rect->left, c.kept) << c.oldwidth;
  }
  // A fixed-width event keeps its pixels; its duration follows the zoom instead.
  e->e_fixedwidth = 1;
  e->e_rect->right = int16_t(e->e_rect->left + 30);
  track_eventrect(e, t, 0);
  EXPECT_EQ(e->e_rect->right - e->e_rect->left, 30);
  EXPECT_EQ(e->e_duration, 1500);
  e->e_fixedwidth = fixed;
}

}  // namespace
