// Tracks edited in the window: modes and their status texts, hit testing, clicks, the move,
// resize and selection drags driven by real mouse events, keys, name editing, the edit
// commands with the events clipboard, and the locate and add-event menus (chosen by the test).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console_capture.h"
#include "files/files_internal.h"
#include "temp_folder.h"
#include "kel/kel_qelem.h"
#include "platform/toolbox/png_write.h"
#include "platform/toolbox/ui_internal.h"
#include "shell/shell_internal.h"
#include "shell/windows/wind_internal.h"
#include "timeline_support.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/syswindow.h"
#include "window_fixture.h"

namespace {

uint32_t test_ticks = 1000;
uint32_t ticks_of_test() { return test_ticks; }

// What the last pop-up showed and the choice the test gives it (menu id << 16 | item, 0 none).
std::vector<std::string> menu_items;
int32_t menu_choice = 0;
int menu_shown = 0;

int32_t scripted_popup(MenuHandle m, int16_t, int16_t) {
  menu_shown++;
  menu_items.clear();
  for (int16_t i = 1; i <= sysmenu_itemcount(m); i++) {
    char buf[256];
    sysmenu_gettext(m, i, buf);
    menu_items.push_back(buf);
  }
  return menu_choice ? (int32_t(sysmenu_getid(m)) << 16 | menu_choice) : 0;
}

const char *kMarkers =
    "#N timeline;\n#TL newTrack append \"Marker Track\" M 0 1;\n"
    "#TR event marker marker marker 1000 2000 2 22 2 9 3 1 a;\n"
    "#TR event marker marker marker 5000 2000 2 22 2 9 3 1 b;\n#TR TREnd;\n"
    "#TL newTrack append \"Marker Track\" Second 0 1;\n#TR TREnd;\n";

class TrackEdit : public TimelineWindow {
 protected:
  void SetUp() override {
    TimelineWindow::SetUp();
    tbx::set_tick_source(ticks_of_test);
    track_popupfn = scripted_popup;
    track_clipboard_reset();
    menu_items.clear();
    menu_choice = 0;
    menu_shown = 0;
    wind_reset();
  }
  void TearDown() override {
    tb_post_mouse(mouseUp, Point{0, 0}, 0);
    settle();
    track_clipboard_reset();
    tbx::set_tick_source(nullptr);
    TimelineWindow::TearDown();
  }
  t_timeline *shown(const char *doc = kMarkers) {
    t_timeline *tl = make_timeline("song");
    EXPECT_TRUE(timeline_readtext(tl, doc));
    typedmess((t_object *)tl, gensym("open"), 0, nullptr);
    settle();
    return tl;
  }
  // A press well apart in time from the one before: never a double-click.
  static void down(t_timeline *tl, int h, int v, uint16_t mods = 0) {
    test_ticks += 1000;
    tb_post_mouse(mouseDown, global(tl, h, v), mods);
    settle();
  }
  static void up(t_timeline *tl, int h, int v, uint16_t mods = 0) { release(tl, h, v, mods); }
  static void click(t_timeline *tl, int h, int v, uint16_t mods = 0) {
    down(tl, h, v, mods);
    up(tl, h, v, mods);
  }
  static uint32_t white() { return palette(0); }
  static std::vector<int32_t> starts(t_track *t) {
    std::vector<int32_t> s;
    for (t_tlevent *e : events_of(t)) s.push_back(e->e_start);
    return s;
  }
  static int selected(t_track *t) { return track_selectedcount(t); }
  // The y inside the first track's events (tops at 2 to 22).
  static int y0(t_timeline *tl) { return track_at(tl, 0)->t_top + 12; }
};

TEST_F(TrackEdit, ModesShowTheirStatusAndSetTheWindowMode) {
  t_timeline *tl = shown();
  t_track *a = track_at(tl, 0), *b = track_at(tl, 1);
  const std::vector<std::pair<int16_t, std::string>> cases = {
      {0, "Idle"},
      {1, "Track 1 Selected"},
      {2, "Edit Track 1 Name"},
      {3, "Select Event in Track 1"},
      {4, "Edit Event in Track 1"},
      {5, "Add Event to Track 1"},
      {6, "Move Event in Track 1"},
      {7, "Drag Select Event in Track 1"},
  };
  for (const auto &[mode, text] : cases) {
    track_setmode(a, mode);
    EXPECT_EQ(std::string(tl->tl_status), text) << mode;
    EXPECT_EQ(tl->tl_wmode, mode == 1 ? TL_MODE_TRACKSEL : TL_MODE_TRACKEDIT) << mode;
  }
  track_setmode(a, 1);
  click(tl, 8, b->t_top + 8, shiftKey);  // the second track's number box, with Shift
  EXPECT_EQ(a->t_mode, 1);
  EXPECT_EQ(b->t_mode, 1);
  EXPECT_EQ(std::string(tl->tl_status), "2 Tracks Selected");
  // Leaving mode 1 deselects every selected track.
  track_setmode(b, 3);
  EXPECT_EQ(a->t_mode, 0);
  ConsoleCapture console;
  EXPECT_EQ(track_setmode(nullptr, 1), 0);
  EXPECT_TRUE(console.has(check_line("timeline: null track mode control"))) << console.text();
}

TEST_F(TrackEdit, HitTestPrefersTheSmallerEventAndTheSelectedOneOnATie) {
  t_timeline *tl = shown(
      "#N timeline;\n#TL newTrack append \"Marker Track\" M 0 1;\n"
      "#TR event marker marker marker 1000 4000 2 30 2 9 3 1 big;\n"
      "#TR event marker marker marker 2000 1000 5 20 2 9 3 1 small;\n"
      "#TR event marker marker marker 8000 1000 2 22 2 9 3 1 x;\n"
      "#TR event marker marker marker 8000 1000 2 22 2 9 3 1 y;\n#TR TREnd;\n");
  t_track *t = track_at(tl, 0);
  const int d = tl->tl_divider, top = t->t_top;
  std::vector<t_tlevent *> ev = events_of(t);
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(track_hitevent(t, Point{int16_t(top + 10), int16_t(d + 50)}), ev[1]);  // small inside big
  EXPECT_EQ(track_hitevent(t, Point{int16_t(top + 25), int16_t(d + 50)}), ev[0]);  // below small
  // Equal rectangles: the first, unless the later one is selected.
  const Point tie{int16_t(top + 10), int16_t(d + 170)};
  EXPECT_EQ(track_hitevent(t, tie), ev[2]);
  track_selectevent(t, ev[3]);
  EXPECT_EQ(track_hitevent(t, tie), ev[3]);
  EXPECT_EQ(track_hitevent(t, Point{int16_t(top + 10), int16_t(d + 400)}), nullptr);
}

TEST_F(TrackEdit, ShiftClickOnASelectedEventDeselectsOnlyThatEvent) {
  t_timeline *tl = shown();
  t_track *t = track_at(tl, 0);
  const int d = tl->tl_divider;
  std::vector<t_tlevent *> ev = events_of(t);
  click(tl, d + 30, y0(tl));
  click(tl, d + 110, y0(tl), shiftKey);
  EXPECT_TRUE(ev[0]->e_selected && ev[1]->e_selected);
  EXPECT_EQ(t->t_mode, 3);
  EXPECT_EQ(std::string(tl->tl_status), "Select Event in Track 1");
  click(tl, d + 30, y0(tl), shiftKey);
  EXPECT_FALSE(ev[0]->e_selected);
  EXPECT_TRUE(ev[1]->e_selected);
}

TEST_F(TrackEdit, MoveDragShowsItsOutlineAndStopsTheFirstEventAtZero) {
  t_timeline *tl = shown();
  t_track *t = track_at(tl, 0);
  const int d = tl->tl_divider;
  click(tl, d + 30, y0(tl));
  down(tl, d + 110, y0(tl), shiftKey);  // b added, and the drag begins on it
  EXPECT_EQ(selected(t), 2);
  EXPECT_EQ(t->t_mode, 6);
  // Right of b nothing is drawn until the outline follows the mouse 40 pixels right.
  EXPECT_EQ(ink(tl, d + 145, t->t_top + 1, d + 180, t->t_top + 4), 0);
  move(tl, d + 150, y0(tl));
  EXPECT_GT(ink(tl, d + 145, t->t_top + 1, d + 180, t->t_top + 4), 10);
  dump(tl, "timeline_track_movedrag.png");
  up(tl, d + 150, y0(tl));
  EXPECT_EQ(starts(t), (std::vector<int32_t>{3000, 7000}));
  EXPECT_EQ(t->t_mode, 3);
  EXPECT_TRUE(tl->tl_wind->w_dirty);
  // Far left: the first stops at 0 and the other keeps its distance.
  down(tl, d + 70, y0(tl));
  move(tl, d - 60, y0(tl));
  up(tl, d - 60, y0(tl));
  EXPECT_EQ(starts(t), (std::vector<int32_t>{0, 4000}));
  // The outline is gone: what the events cover was drawn again.
  settle();
  EXPECT_EQ(pixel(tl, d + 150, t->t_top + 30), white());
}

TEST_F(TrackEdit, VerticalMovesStayInsideTheTrackWithArrows) {
  t_timeline *tl = shown(
      "#N timeline;\n#TL newTrack append \"Marker Track\" M 0 1;\n"
      "#TR event marker marker marker 1000 2000 3 23 2 9 3 1 a;\n#TR TREnd;\n");
  t_track *t = track_at(tl, 0);
  t_tlevent *e = events_of(t)[0];
  click(tl, tl->tl_divider + 30, t->t_top + 12);
  ASSERT_EQ(t->t_mode, 3);
  struct Case {
    int16_t key;
    int times;
    int16_t top;
    int32_t start;
  };
  const std::vector<Case> cases = {
      {30, 1, 2, 1000},   // up from 3: one pixel
      {30, 1, 2, 1000},   // at 2: stays
      {31, 40, 22, 1000}, // down: the bottom stops at the track's height (42)
      {29, 1, 22, 1050},  // right: one pixel's worth of time at 20 pixels a second
      {28, 30, 22, 0},    // left: never before 0
  };
  for (const Case &c : cases) {
    for (int i = 0; i < c.times; i++) track_key(t, c.key, 0, 0);
    EXPECT_EQ(e->e_rect->top, c.top) << c.key;
    EXPECT_EQ(e->e_rect->bottom - e->e_rect->top, 20) << c.key;
    EXPECT_EQ(e->e_start, c.start) << c.key;
  }
  track_key(t, 8, 0, 0);  // Backspace
  EXPECT_TRUE(events_of(t).empty());
  EXPECT_EQ(t->t_current, nullptr);
}

TEST_F(TrackEdit, ResizeDragLeftOfTheEventLeavesItTwoPixelsWide) {
  t_timeline *tl = shown();
  t_track *t = track_at(tl, 0);
  t_tlevent *a = events_of(t)[0];
  const int right = a->e_rect->right, bottom = t->t_top + a->e_rect->bottom;
  down(tl, right, bottom - 1);
  move(tl, right - 10, bottom - 1);
  EXPECT_EQ(a->e_duration, 2000);  // nothing changes before the release
  move(tl, a->e_rect->left - 30, bottom - 1);
  up(tl, a->e_rect->left - 30, bottom - 1);
  EXPECT_EQ(a->e_rect->right - a->e_rect->left, 2);
  EXPECT_EQ(a->e_duration, 100);
  EXPECT_TRUE(tl->tl_wind->w_dirty);
}

TEST_F(TrackEdit, DragSelectionSelectsWhatTheRectangleMeets) {
  t_timeline *tl = shown();
  t_track *t = track_at(tl, 0);
  const int d = tl->tl_divider;
  std::vector<t_tlevent *> ev = events_of(t);
  down(tl, d + 5, t->t_top + 30);
  EXPECT_EQ(t->t_mode, 7);
  move(tl, d + 50, t->t_top + 15);  // meets a only
  EXPECT_TRUE(ev[0]->e_selected);
  EXPECT_FALSE(ev[1]->e_selected);
  move(tl, d + 105, t->t_top + 15);  // a and b
  EXPECT_TRUE(ev[0]->e_selected && ev[1]->e_selected);
  // The rectangle is drawn from the start point to the mouse.
  EXPECT_GT(ink(tl, d + 60, t->t_top + 28, d + 100, t->t_top + 32), 10);
  dump(tl, "timeline_track_dragselect.png");
  move(tl, d + 50, t->t_top + 15);  // back: b leaves the selection
  EXPECT_FALSE(ev[1]->e_selected);
  up(tl, d + 50, t->t_top + 15);
  EXPECT_EQ(t->t_mode, 3);
  EXPECT_EQ(menu_shown, 0);
  // With Shift the events the rectangle meets turn over; the others keep their state.
  down(tl, d + 100, t->t_top + 30, shiftKey);
  move(tl, d + 105, t->t_top + 15);
  up(tl, d + 105, t->t_top + 15);
  EXPECT_TRUE(ev[0]->e_selected && ev[1]->e_selected);
}

TEST_F(TrackEdit, HoldingStillOnAnEmptySpotOpensTheAddEventMenu) {
  t_timeline *tl = shown();
  t_track *t = track_at(tl, 0);
  const int d = tl->tl_divider;
  down(tl, d + 200, t->t_top + 30);
  test_ticks += 20;
  move(tl, d + 201, t->t_top + 31);
  EXPECT_EQ(menu_shown, 0);
  test_ticks += 6;
  move(tl, d + 201, t->t_top + 31);
  EXPECT_EQ(menu_shown, 1);
  EXPECT_EQ(menu_items, (std::vector<std::string>{"marker"}));
  // Nothing chosen: idle again, no event.
  EXPECT_EQ(t->t_mode, 0);
  EXPECT_EQ(events_of(t).size(), 2u);
  up(tl, d + 201, t->t_top + 31);
  // Moving 4 pixels first makes it a drag selection.
  down(tl, d + 200, t->t_top + 30);
  move(tl, d + 204, t->t_top + 30);
  test_ticks += 30;
  move(tl, d + 204, t->t_top + 30);
  EXPECT_EQ(menu_shown, 1);
  EXPECT_EQ(t->t_mode, 7);
  up(tl, d + 204, t->t_top + 30);
}

TEST_F(TrackEdit, OptionClickAddsTheChosenEventAtThePoint) {
  t_timeline *tl = shown(
      "#N timeline;\n#TL newTrack append tlprobe P 0 2;\n#TR TREnd;\n");
  t_track *t = track_at(tl, 0);
  const int d = tl->tl_divider;
  menu_choice = 2;
  click(tl, d + 60, t->t_top + 10, optionKey);
  // One item per registration, newest first, each its target name.
  // Every track knows markers: a separator goes before them.
  EXPECT_EQ(menu_items, (std::vector<std::string>{"lst", "msg", "speed", "vol", "-", "marker"}));
  std::vector<t_tlevent *> ev = events_of(t);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]->e_target, gensym("msg"));
  EXPECT_EQ(ev[0]->e_start, 3000);
  EXPECT_EQ(ev[0]->e_rect->top, 10);
  EXPECT_TRUE(ev[0]->e_selected);
  EXPECT_EQ(ev[0]->e_receiver != nullptr, true);
  EXPECT_TRUE(tl->tl_wind->w_dirty);
}

TEST_F(TrackEdit, LocateMenuListsTheEventsAndLocatesToTheChosenOne) {
  t_timeline *tl = shown(
      "#N timeline;\n#TL newTrack append \"Marker Track\" M 0 1;\n"
      "#TR event marker marker marker 1000 500 2 22 2 9 3 1 a;\n"
      "#TR event marker marker marker 3000 500 2 22 2 9 3 1 b;\n"
      "#TR event marker marker marker 6000 500 2 22 2 9 3 1 c;\n#TR TREnd;\n"
      "#TL newTrack append \"Marker Track\" Empty 0 1;\n#TR TREnd;\n");
  t_track *t = track_at(tl, 0);
  for (auto [item, time] : std::vector<std::pair<int, int32_t>>{{1, 1000}, {2, 1000}, {4, 6000}, {3, 3000}}) {
    timeline_locate(tl, 100);
    menu_choice = item;
    click(tl, 50, t->t_top + 32);
    ASSERT_EQ(menu_items.size(), 4u);
    EXPECT_EQ(menu_items[0], "(Locate To Event:");
    EXPECT_EQ(tl->tl_time, time) << item;
    EXPECT_EQ(t->t_mode, 3);
  }
  EXPECT_NE(menu_items[1].find("a (marker)"), std::string::npos) << menu_items[1];
  // A track without events shows no menu and is left in mode 3.
  const int shown_before = menu_shown;
  t_track *empty = track_at(tl, 1);
  click(tl, 50, empty->t_top + 32);
  EXPECT_EQ(menu_shown, shown_before);
  EXPECT_EQ(empty->t_mode, 3);
}

TEST_F(TrackEdit, NameEditingTypesEscapesAndEnds) {
  t_timeline *tl = shown();
  t_track *t = track_at(tl, 0);
  click(tl, 60, t->t_top + 10);
  ASSERT_EQ(t->t_mode, 2);
  EXPECT_EQ(std::string(tl->tl_status), "Edit Track 1 Name");
  for (char c : std::string("Drums")) track_key(t, c, 0, 0);
  track_key(t, 27, 0, 0);  // Escape: all selected, the text kept
  EXPECT_EQ((*t->t_nameedit)->selStart, 0);
  EXPECT_EQ((*t->t_nameedit)->selEnd, 5);
  EXPECT_EQ(t->t_name, gensym("M"));
  settle();
  dump(tl, "timeline_track_name.png");
  track_key(t, 13, 0, 0);
  EXPECT_EQ(t->t_mode, 0);
  EXPECT_EQ(t->t_name, gensym("Drums"));
  EXPECT_TRUE(tl->tl_wind->w_dirty);
}

TEST_F(TrackEdit, CopyInOneTrackPastesInAnotherAndCutEmptiesTheSelection) {
  t_timeline *tl = shown();
  t_track *a = track_at(tl, 0), *b = track_at(tl, 1);
  const int d = tl->tl_divider;
  click(tl, d + 30, y0(tl));
  click(tl, d + 110, y0(tl), shiftKey);
  timeline_copy(tl);
  ASSERT_NE(track_clipboard(), nullptr);
  EXPECT_EQ(binbuf_string(track_clipboard()),
            "#TR event marker marker marker 0 2000 2 22 2 9 3 1 a;\r\n"
            "#TR event marker marker marker 4000 2000 2 22 2 9 3 1 b;\r\n");
  click(tl, d + 300, b->t_top + 30);  // b focused, in mode 3
  ASSERT_EQ(tl->tl_current, b);
  timeline_paste(tl);
  // At the display start plus ten pixels' worth of time, ten pixels lower.
  EXPECT_EQ(starts(b), (std::vector<int32_t>{500, 4500}));
  EXPECT_EQ(events_of(b)[0]->e_rect->top, 12);
  EXPECT_EQ(selected(b), 2);
  click(tl, d + 30, y0(tl));
  timeline_cut(tl);
  EXPECT_EQ(starts(a), (std::vector<int32_t>{5000}));
  EXPECT_EQ(selected(a), 0);
  EXPECT_EQ(binbuf_string(track_clipboard()), "#TR event marker marker marker 0 2000 2 22 2 9 3 1 a;\r\n");
  // Duplicate: ten pixels' worth after the first selected event, ten pixels lower.
  click(tl, d + 110, y0(tl));
  timeline_dup(tl);
  EXPECT_EQ(starts(a), (std::vector<int32_t>{5000, 5500}));
  EXPECT_EQ(events_of(a)[1]->e_rect->top, 12);
  settle();
  // The copy is drawn whole where b does not cover it: its frame's bottom line below b.
  const int copyd = tl->tl_divider;
  EXPECT_EQ(ink(tl, copyd + 112, a->t_top + 31, copyd + 148, a->t_top + 32), 36);
  dump(tl, "timeline_track_pasted.png");
}

TEST_F(TrackEdit, PasteOffsetsFollowTheDisplayStartAndZoom) {
  t_timeline *tl = shown(
      "#N timeline;\n#TL newTrack append \"Marker Track\" M 0 1;\n"
      "#TR event marker marker marker 5000 500 2 22 2 9 3 1 a;\n"
      "#TR event marker marker marker 6000 500 2 22 2 9 3 1 b;\n#TR TREnd;\n"
      "#TL newTrack append \"Marker Track\" Other 0 1;\n#TR TREnd;\n");
  t_track *a = track_at(tl, 0), *b = track_at(tl, 1);
  track_selectallevents(a);
  track_setmode(a, 3);
  track_copyevents(a, track_clipboardslot());
  track_setmode(b, 3);
  object_method(b, gensym("t_paste"));
  EXPECT_EQ(starts(b), (std::vector<int32_t>{500, 1500}));
  for (t_tlevent *e : events_of(b)) EXPECT_EQ(e->e_rect->top, 12);
}

TEST_F(TrackEdit, EventsClipboardRoundTripsByteIdentically) {
  t_timeline *tl = shown(
      "#N timeline;\n#TL newTrack append tlprobe P 0 2;\n"
      "#TR event int int vol 100 1750 2 17 64 0 127 3;\n"
      "#TR event float float speed 200 500 3 18 1.5 0.5 2.5 3;\n"
      "#TR event message messenger msg 300 400 4 24 2 9 3 1 go 1 2.5;\n"
      "#TR event list messenger lst 900 100 4 24 2 9 3 1 \\; ;\n#TR TREnd;\n"
      "#TL newTrack append tlprobe Q 0 2;\n#TR TREnd;\n");
  t_track *p = track_at(tl, 0), *q = track_at(tl, 1);
  track_selectallevents(p);
  track_copyevents(p, track_clipboardslot());
  const std::string text = binbuf_string(track_clipboard());
  const std::vector<unsigned char> bytes = binbuf_bytes(track_clipboard());
  // Both forms read back to the same buffer.
  t_binbuf *fromtext = binbuf_fromtext(text);
  EXPECT_EQ(binbuf_string(fromtext), text);
  t_binbuf *frombytes = binbuf_frombytes(bytes);
  ASSERT_NE(frombytes, nullptr);
  EXPECT_EQ(binbuf_bytes(frombytes), bytes);
  // Pasted with no offsets and copied again, the lines are the same.
  track_pasteevents(frombytes, q, 0, 0);
  EXPECT_EQ(starts(q), (std::vector<int32_t>{0, 100, 200, 800}));
  t_binbuf *again = nullptr;
  track_copyevents(q, &again);
  EXPECT_EQ(binbuf_string(again), text);
  EXPECT_EQ(binbuf_bytes(again), bytes);
  freeobject(again);
  freeobject(frombytes);
  freeobject(fromtext);
}

TEST_F(TrackEdit, PastedLinesReachOnlyTheTrack) {
  t_timeline *tl = shown();
  t_track *b = track_at(tl, 1);
  t_binbuf *lines = binbuf_fromtext(
      "#TL newTrack append \"Marker Track\" Extra 0 1;\nkel quit;\n"
      "#TR event marker marker marker 0 500 2 22 2 9 3 1 ok;\n");
  ConsoleCapture console;
  track_pasteevents(lines, b, 100, 0);
  EXPECT_EQ(starts(b), (std::vector<int32_t>{100}));
  EXPECT_EQ(track_at(tl, 2), nullptr);
  EXPECT_TRUE(console.has(error_line("timeline: line to kel refused: only #TL and #TR lines are read")))
      << console.text();
  freeobject(lines);
}

TEST_F(TrackEdit, ClearAndPasteByState) {
  t_timeline *tl = shown();
  t_track *a = track_at(tl, 0);
  // Mode 1: Clear removes every event of the track.
  click(tl, 8, a->t_top + 8);
  ASSERT_EQ(a->t_mode, 1);
  EXPECT_EQ(tl->tl_wmode, TL_MODE_TRACKSEL);
  int16_t state[32] = {};
  object_method(a, gensym("t_chkmenu"), state);
  EXPECT_EQ(state[0], 1);
  EXPECT_EQ(state[1], 0);
  // Copy the track as a whole (window mode 4), then clear its events.
  timeline_copy(tl);
  object_method(a, gensym("t_clear"));
  EXPECT_TRUE(events_of(a).empty());
  // In mode 3 with no events clipboard ever made, Paste pastes the track clipboard.
  track_setmode(a, 3);
  object_method(a, gensym("t_paste"));
  EXPECT_NE(track_at(tl, 2), nullptr);
}

TEST_F(TrackEdit, FittingToANewHeightKeepsTheSavedTop) {
  t_timeline *tl = shown();
  t_track *t = track_at(tl, 0);
  t_tlevent *e = events_of(t)[0];
  track_height(t, 21);
  EXPECT_EQ(e->e_rect->top, 1);
  EXPECT_EQ(e->e_rect->bottom, 21);
  EXPECT_EQ(e->e_savedtop, 2);
  track_height(t, 42);
  EXPECT_EQ(e->e_rect->top, 2);
  EXPECT_EQ(e->e_rect->bottom, 22);
  EXPECT_EQ(e->e_savedtop, 0);
}

TEST_F(TrackEdit, IdleMarchesTheSelectionFrame) {
  t_timeline *tl = shown();
  t_track *t = track_at(tl, 0);
  click(tl, tl->tl_divider + 30, y0(tl));
  ASSERT_EQ(t->t_mode, 3);
  const int16_t phase = track_framephase;
  object_method(t, gensym("idle"));
  EXPECT_EQ(track_framephase, (phase + 1) & 7);
  // Deactivated: the events are deselected and the mode is idle.
  object_method(t, gensym("t_activate"), (void *)0);
  EXPECT_EQ(t->t_mode, 0);
  EXPECT_EQ(selected(t), 0);
}

// The move, resize and selection drags scroll the display a step when the mouse moves on past
// either end of the event area, and what they leave behind counts the scrolled time.
TEST_F(TrackEdit, DragsPastTheEventAreaScrollTheDisplay) {
  enum Kind { Move, Resize, Select };
  for (Kind kind : {Move, Resize, Select}) {
    t_timeline *tl = shown();
    t_atom a;
    atom_setlong(&a, 100);
    typedmess((t_object *)tl, gensym("displaysize"), 1, &a);
    timeline_setscroll(tl);
    settle();
    t_track *t = track_at(tl, 0);
    t_tlevent *first = events_of(t)[0];
    const int d = tl->tl_divider, right = timeline_width(tl) - TL_BAR;
    // Move: inside the first event; resize: its bottom right corner; selection: below the events.
    const int y = kind == Resize ? t->t_top + first->e_rect->bottom - 1 : y0(tl);
    const int x = kind == Move ? first->e_rect->left + 10 : kind == Resize ? first->e_rect->right : d + 5;
    const int32_t at_down = timeline_posToMS(tl, int16_t(x));
    down(tl, x, kind == Select ? t->t_top + 30 : y);
    move(tl, x + 40, y);  // inside: the next step past the end may scroll
    test_ticks += 20;
    move(tl, right + 5, y);
    EXPECT_EQ(tl->tl_displaystart, tl->tl_step) << kind;
    // At most one step per 10 ticks.
    move(tl, right + 8, y);
    EXPECT_EQ(tl->tl_displaystart, tl->tl_step) << kind;
    if (kind == Move) dump(tl, "timeline_track_movescroll.png");
    const int32_t at_up = timeline_posToMS(tl, int16_t(right + 8));
    up(tl, right + 8, y);
    const int32_t pixel_ms = tl->tl_zoomms / int32_t(tl->tl_zoompix) + 1;
    if (kind == Move) {
      EXPECT_EQ(first->e_start, 1000 + at_up - at_down);
    } else if (kind == Resize) {
      EXPECT_NEAR(first->e_duration, at_up - 1000, pixel_ms);
    } else {
      EXPECT_EQ(selected(t), 2);
    }
    // And back past the left end.
    down(tl, d + 60, t->t_top + 30);
    move(tl, d + 40, t->t_top + 30);
    test_ticks += 20;
    move(tl, d - 10, t->t_top + 30);
    EXPECT_EQ(tl->tl_displaystart, 0) << kind;
    up(tl, d - 10, t->t_top + 30);
    freeobject((t_object *)tl);
    timelines_.pop_back();
    settle();
  }
}

TEST_F(TrackEdit, TrackFreedDuringADragEndsIt) {
  t_timeline *tl = shown();
  t_track *t = track_at(tl, 0);
  down(tl, tl->tl_divider + 30, y0(tl));
  ASSERT_EQ(t->t_mode, 6);
  timeline_removetrack(tl, t);
  move(tl, tl->tl_divider + 80, y0(tl) + 40);
  up(tl, tl->tl_divider + 80, y0(tl) + 40);
  EXPECT_EQ(track_at(tl, 0)->t_name, gensym("Second"));
}

}  // namespace

namespace {

// Number events keep their value in a number box of the timeline's patcher part: it draws
// inside the track and takes typed digits while the event is edited.
TEST_F(TrackEdit, NumberEventsKeepTheirValueInANumberBox) {
  t_timeline *tl = shown(
      "#N timeline;\n#TL newTrack append tlprobe P 0 2;\n"
      "#TR event int int vol 1000 1750 2 17 64 0 127 3;\n"
      "#TR event float float speed 4000 1750 20 35 1.5 0.5 2.5 3;\n#TR TREnd;\n");
  t_track *t = track_at(tl, 0);
  std::vector<t_tlevent *> ev = events_of(t);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(object_classname((t_object *)ev[0]->e_box), gensym("number"));
  EXPECT_EQ(object_classname((t_object *)ev[1]->e_box), gensym("flonum"));
  EXPECT_EQ(ev[0]->e_box->b_patcher, &tl->tl_patcher);
  // Drawn: digits inside the box.
  const Rect r{int16_t(t->t_top + ev[0]->e_rect->top), ev[0]->e_rect->left, int16_t(t->t_top + ev[0]->e_rect->bottom),
               ev[0]->e_rect->right};
  EXPECT_GT(ink(tl, r.left + 8, r.top + 2, r.right - 1, r.bottom - 2), 10);
  dump(tl, "timeline_track_numbers.png");
  // Played: the receiver gets the box's value.
  track_eventstart(ev[0]);
  track_eventstart(ev[1]);
  EXPECT_EQ(probe_take(), (std::vector<std::string>{"0: p1 vol 64", "0: p1 speed 1.5"}));
  // Selected by a click, it takes input: typed digits and Enter set the value.
  click(tl, r.left + 20, r.top + 5);
  ASSERT_EQ(t->t_current, ev[0]);
  EXPECT_EQ(t->t_mode, 4);
  for (char c : std::string("57")) track_key(t, c, 0, 0);
  track_key(t, 13, 0, 0);
  EXPECT_NE(timeline_text(tl).find("#TR event int int vol 1000 1750 2 17 57 0 127 3;"), std::string::npos)
      << timeline_text(tl);
  EXPECT_NE(timeline_text(tl).find("#TR event float float speed 4000 1750 20 35 1.5 0.5 2.5 3;"), std::string::npos);
}

}  // namespace

namespace {

std::string dialog_file;
short answer_file(short, const char *, const char *, short, const char *, char *chosen, size_t size) {
  std::snprintf(chosen, size, "%s", dialog_file.c_str());
  return 0;
}

// The template menu on the action icon, held down: item 2 saves the track alone as a template
// (the timeline keeps its title and the tracks their modes); item 1 applies one to the track
// whose icon it is.
TEST_F(TrackEdit, TemplateMenuSavesTheTrackAloneAndAppliesToTheClickedTrack) {
  TempFolder dir;
  t_timeline *tl = shown();
  t_track *a = track_at(tl, 0), *b = track_at(tl, 1);
  filedialog_setanswer(answer_file);
  dialog_file = dir.path() + "/drums.txt";
  const std::string before = tl->tl_wind->w_title;
  menu_choice = 2;
  down(tl, 25, a->t_top + 10);
  move(tl, 25, a->t_top + 10);
  EXPECT_EQ(menu_shown, 0) << "not before 11 ticks";
  test_ticks += 11;
  move(tl, 25, a->t_top + 10);
  up(tl, 25, a->t_top + 10);
  ASSERT_EQ(menu_shown, 1);
  EXPECT_EQ(menu_items, (std::vector<std::string>{"Apply Template\xc9", "Save Track As Template\xc9"}));
  std::ifstream in(dialog_file, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("#TR name M;"), std::string::npos) << saved;
  EXPECT_NE(saved.find("marker 5000 2000"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("Second"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("newTrack"), std::string::npos) << saved;
  EXPECT_EQ(std::string(tl->tl_wind->w_title), before);
  EXPECT_EQ(a->t_mode, 0);
  EXPECT_EQ(b->t_mode, 0);
  // Applied to the second track: its name and events are the template's.
  menu_choice = 1;
  down(tl, 25, b->t_top + 10);
  test_ticks += 12;
  move(tl, 25, b->t_top + 10);
  up(tl, 25, b->t_top + 10);
  EXPECT_EQ(b->t_name, gensym("M"));
  EXPECT_EQ(starts(b), (std::vector<int32_t>{1000, 5000}));
  EXPECT_EQ(starts(a), (std::vector<int32_t>{1000, 5000}));
  filedialog_setanswer(nullptr);
}

}  // namespace
