// The timeline window's header: its pictures and colours at their places, the transport buttons
// acting on the press and lit until the release, and the clock, track and insert-track pop-up
// menus worked with real presses; the status line's texts.
#include <cstring>
#include <string>

#include "objects/objects_internal.h"
#include "toolbox/pictures.h"
#include "toolbox/syswindow.h"
#include "window_fixture.h"

namespace {

class TimelineHeader : public TimelineWindow {
 protected:
  // The window's point of a control's middle.
  static std::pair<int, int> middle(const Rect &r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // A pop-up opened by a press at (h, v), the pointer let go at (ih, iv) of the window.
  static void choose(t_timeline *tl, int h, int v, int ih, int iv) {
    tb_post_mouse(mouseDown, global(tl, h, v), 0);
    tb_post_mousemove(global(tl, ih, iv));
    tb_post_mouse(mouseUp, global(tl, ih, iv), 0);
    settle();
  }
  // The local v of a pop-up menu's item whose first item's top is at top.
  static int item_v(int top, int item) { return top + 1 + (item - 1) * 16 + 8; }
};

TEST_F(TimelineHeader, IsDrawnFromPicturesInTheHeaderColours) {
  t_timeline *tl = shown();
  typedmess((t_object *)tl, gensym("mute"), 1, [] {
    static t_atom a;
    atom_setlong(&a, 1);
    return &a;
  }());
  timeline_trackmenuselect(tl, 4200, 6);  // mute boxes shown
  ASSERT_EQ(tl->tl_showmute, 1);
  settle();
  dump(tl, "timeline_header.png");
  const int d = tl->tl_divider, h = timeline_height(tl);
  struct Case {
    const char *what;
    int h, v;
    uint32_t colour;
  } cases[] = {
      {"header background", 400, 12, palette(20)},
      {"left of the ruler", 95, 30, palette(20)},
      {"the play button's triangle", 84, 11, palette(1)},
      {"inside the play button", 79, 6, palette(20)},
      {"the stop button's square", 48, 11, palette(1)},
      {"the go-to-start bar", 5 + 4 + 1, 11, palette(1)},
      {"the insert button's plus", 15, 36, palette(1)},
      {"the menu button's lines", 60, 32, palette(1)},
      {"the clock button's triangle", 139, 9, palette(1)},
      {"the current time's frame", 150, 10, palette(1)},
      {"inside the current time field", 210, 13, palette(0)},
      {"the separator under the header", 300, 51, palette(1)},
      {"the play marker's point", d, 40, palette(1)},
      {"beside the play marker's point", d - 3, 40, palette(0)},
      {"the zoom marker's top", 36, h - 10, palette(1)},
      {"the muted track's box", d - 13, 51 + 6, palette(1)},
      {"the playing track's box frame", d - 14, track_at(tl, 1)->t_top + 5, palette(1)},
      {"inside the playing track's box", d - 13, track_at(tl, 1)->t_top + 6, palette(0)},
      {"the status line", 250, h - 7, palette(20)},
  };
  for (const Case &c : cases) EXPECT_EQ(pixel(tl, c.h, c.v), c.colour) << c.what;
}

// The pictures fit the places they are drawn at: the header's band above the separator at 22,
// the buttons' band above 51, the marker's 9 x 5 over the ruler, the mute box's 12 x 12.
TEST_F(TimelineHeader, PicturesFitTheirPlaces) {
  struct Case {
    int16_t id, left, top, right, bottom;  // the room the picture has, in window coordinates
  } cases[] = {{4210, 4, 3, 130, 22},  {4206, 133, 4, 220, 22}, {4207, 220, 4, 435, 22}, {4202, 4, 25, 50, 51},
               {4204, 50, 25, 97, 51}, {4200, 0, 36, 9, 41},     {4214, 0, 0, 12, 12},    {4216, 0, 0, 12, 12}};
  for (const Case &c : cases) {
    PicHandle h = GetPicture(c.id);
    ASSERT_NE(h, nullptr) << c.id;
    const Rect f = (*h)->picFrame;
    EXPECT_LE(f.right - f.left, c.right - c.left) << c.id;
    EXPECT_LE(f.bottom - f.top, c.bottom - c.top) << c.id;
  }
  // The mute boxes fill theirs; the marker is 9 pixels wide, centred on its x.
  for (int16_t id : {4200, 4214, 4216}) {
    const Rect f = (*GetPicture(id))->picFrame;
    EXPECT_EQ(f.right - f.left, id == 4200 ? 9 : 12) << id;
  }
}

TEST_F(TimelineHeader, TransportButtonsActOnThePressAndStayLitUntilTheRelease) {
  t_timeline *tl = shown();
  auto [ph, pv] = middle(timeline_buttonrect(TL_PLAYBUTTON));
  press(tl, ph, pv);
  EXPECT_EQ(tl->tl_playstate, TL_PLAYING) << "play starts with the press";
  EXPECT_EQ(pixel(tl, 79, 6), 0x808080u) << "the pressed button is lit";
  dump(tl, "timeline_header_pressed.png");
  release(tl, ph, pv);
  EXPECT_EQ(pixel(tl, 79, 6), palette(20)) << "the light goes with the release";
  EXPECT_EQ(tl->tl_playstate, TL_PLAYING);
  EXPECT_EQ(tl->tl_endtime, 4000);
  auto [sh, sv] = middle(timeline_buttonrect(TL_STOP));
  click(tl, sh, sv);
  EXPECT_EQ(tl->tl_playstate, 0);
  EXPECT_STREQ(tl->tl_status, "Idle");
  // The locating buttons, each from the time before it: steps are the zoom's 2000 ms.
  struct Case {
    int button;
    int32_t before, after;
  } cases[] = {{TL_STEPFORWARD, 0, 2000}, {TL_STEPFORWARD, 2000, 4000}, {TL_STEPBACK, 4000, 2000},
               {TL_STEPBACK, 1000, 0},    {TL_GOEND, 0, 4000},          {TL_GOSTART, 3000, 0}};
  for (const Case &c : cases) {
    timeline_locate(tl, c.before);
    auto [h, v] = middle(timeline_buttonrect(c.button));
    click(tl, h, v);
    EXPECT_EQ(tl->tl_time, c.after) << c.button << " from " << c.before;
  }
  // A locate brings the new time into the middle of the view.
  tl->tl_endtime = 60000;
  auto [eh, ev] = middle(timeline_buttonrect(TL_GOEND));
  click(tl, eh, ev);
  EXPECT_EQ(tl->tl_time, 60000);
  EXPECT_EQ(tl->tl_displaystart, 60000 - tl->tl_visiblespan / 2);
  EXPECT_EQ(tl->tl_markerx, timeline_MSToPos(tl, 60000));
  click(tl, middle(timeline_buttonrect(TL_GOSTART)).first, middle(timeline_buttonrect(TL_GOSTART)).second);
  EXPECT_EQ(tl->tl_displaystart, 0);
  // The loop button plays the loop selection from its start.
  tl->tl_loopstart = 1000;
  tl->tl_loopend = 3000;
  auto [lh, lv] = middle(timeline_buttonrect(TL_LOOPPLAY));
  click(tl, lh, lv);
  EXPECT_EQ(tl->tl_playstate, TL_PLAYING);
  EXPECT_GE(tl->tl_time, 1000);
  EXPECT_LT(tl->tl_time, 3000);
  EXPECT_EQ(tl->tl_loopstoptime, 3000);
  timeline_stop(tl);
}

TEST_F(TimelineHeader, ClockMenuListsTheSetclocksAndFollowsTheOneChosen) {
  t_timeline *tl = shown();
  // With no setclock a press shows no menu and leaves the button as it was.
  t_atom list[100];
  t_atom_long count = 100;
  setclock_listall(list, &count);
  ASSERT_EQ(count, 0);
  const uint32_t before = pixel(tl, 133, 4);
  choose(tl, 140, 10, 170, item_v(3, 3));
  EXPECT_EQ(pixel(tl, 133, 4), before);
  EXPECT_STREQ(tl->tl_clockname->s_name, "");

  t_atom name;
  atom_setsym(&name, gensym("tlclocka"));
  t_object *a = (t_object *)newinstance(gensym("setclock"), 1, &name);
  atom_setsym(&name, gensym("tlclockb"));
  t_object *b = (t_object *)newinstance(gensym("setclock"), 1, &name);
  ASSERT_TRUE(a && b);
  count = 100;
  setclock_listall(list, &count);
  ASSERT_EQ(count, 4);
  // The menu opens beside the button (its grown rectangle's top 3, right + 1 = 149): item 1
  // "Internal", a separator, then the setclocks in list order.
  for (int i = 0; i < 2; i++) {
    choose(tl, 140, 10, 170, item_v(3, 3 + i));
    EXPECT_EQ(tl->tl_clockname, list[2 * i].a_w.w_sym) << i;
  }
  EXPECT_EQ(pixel(tl, 133, 4), before) << "the button is inverted only while the menu is up";
  choose(tl, 140, 10, 170, item_v(3, 1));
  EXPECT_STREQ(tl->tl_clockname->s_name, "");
  // Let go outside the menu: nothing chosen.
  timeline_setclock(tl, list[0].a_w.w_sym);
  choose(tl, 140, 10, 400, 300);
  EXPECT_EQ(tl->tl_clockname, list[0].a_w.w_sym);
  timeline_setclock(tl, gensym(""));
  freeobject(a);
  freeobject(b);
}

TEST_F(TimelineHeader, TrackMenuChoicesActAsTheTableSays) {
  t_timeline *tl = shown();
  // A real press on the menu button, let go on item 6: the mute boxes show.
  const Rect &m = tl->tl_menubutton;
  choose(tl, m.left + 10, m.top + 10, m.left + 30, item_v(m.top, 6));
  EXPECT_EQ(tl->tl_showmute, 1);
  choose(tl, m.left + 10, m.top + 10, m.left + 30, item_v(m.top, 6));
  EXPECT_EQ(tl->tl_showmute, 0);
  // Item 1 only opens the time formats: let go there, nothing happens.
  const int32_t format = tl->tl_format;
  choose(tl, m.left + 10, m.top + 10, m.left + 30, item_v(m.top, 1));
  EXPECT_EQ(tl->tl_format, format);

  struct Format {
    int16_t item;
    int32_t format, rate;
  } formats[] = {{1, 0, 1000}, {2, 1, 120}, {3, 2, 24}, {4, 2, 25}, {5, 2, 30}};
  for (const Format &f : formats) {
    timeline_trackmenuselect(tl, 142, f.item);
    EXPECT_EQ(tl->tl_format, f.format) << f.item;
    EXPECT_EQ(tl->tl_rate, f.rate) << f.item;
    EXPECT_EQ(tl->tl_redraw & 0x0A, 0x0A);
  }
  settle();
  // Heights: a selected track never collapsed expands to 42; collapsing keeps the height to
  // come back to.
  t_track *first = track_at(tl, 0), *second = track_at(tl, 1);
  first->t_height = 30;
  first->t_mode = 1;
  timeline_trackmenuselect(tl, 4200, 4);
  EXPECT_EQ(first->t_height, 42);
  EXPECT_EQ(second->t_height, 42);
  timeline_trackmenuselect(tl, 4200, 3);
  EXPECT_EQ(first->t_height, 21);
  EXPECT_EQ(second->t_height, 21);
  timeline_trackmenuselect(tl, 4200, 5);
  EXPECT_EQ(first->t_height, 42);
  first->t_height = 60;
  timeline_trackmenuselect(tl, 4200, 2);
  EXPECT_EQ(first->t_height, 21);
  EXPECT_EQ(first->t_savedheight, 60);
  timeline_trackmenuselect(tl, 4200, 4);
  EXPECT_EQ(first->t_height, 60);
  const char updating = tl->tl_updatedisplay;
  timeline_trackmenuselect(tl, 4200, 7);
  EXPECT_NE(tl->tl_updatedisplay, updating);
  timeline_trackmenuselect(tl, 4200, 1);  // no action
  settle();
}

TEST_F(TimelineHeader, InsertMenuAddsATrackAfterTheCurrentOne) {
  t_timeline *tl = shown();
  tl->tl_current = track_at(tl, 0);
  const Rect &b = tl->tl_insertbutton;
  // The separator after the registered actions chooses nothing; the status said where a track
  // would go.
  int registered = 0;
  for (t_tlaction *a = action_first(); a; a = a->next) registered += a->registered != 0;
  choose(tl, b.left + 10, b.top + 10, b.left + 30, item_v(b.top, registered + 1));
  EXPECT_STREQ(tl->tl_status, "Track Will Be Inserted After Track 1");
  EXPECT_EQ(track_at(tl, 2), nullptr);
  // Item 1: the first registered action, the built-in marker track.
  choose(tl, b.left + 10, b.top + 10, b.left + 30, item_v(b.top, 1));
  ASSERT_NE(track_at(tl, 2), nullptr);
  t_track *made = track_at(tl, 1);
  EXPECT_STREQ(made->t_name->s_name, "Marker Track");
  EXPECT_STREQ(track_at(tl, 2)->t_name->s_name, "Second");
  EXPECT_EQ(tl->tl_current, made);
  // Its name is open for editing, all of it selected: typing replaces it.
  EXPECT_EQ(made->t_mode, TRACK_NAME);
  EXPECT_EQ(tl->tl_wmode, TL_MODE_TRACKEDIT);
  EXPECT_STREQ(tl->tl_status, "Edit Track 2 Name");
  ASSERT_NE(made->t_nameedit, nullptr);
  EXPECT_EQ((*made->t_nameedit)->selStart, 0);
  EXPECT_EQ((*made->t_nameedit)->selEnd, int(std::strlen("Marker Track")));
  settle();
  dump(tl, "timeline_inserted.png");
  for (char c : std::string("Bass")) track_key(made, c, 0, 0);
  track_key(made, 13, 0, 0);
  EXPECT_EQ(made->t_name, gensym("Bass"));
}

TEST_F(TimelineHeader, StatusLineShowsTheModesTexts) {
  t_timeline *tl = shown();
  const int h = timeline_height(tl);
  struct Case {
    int16_t mode;
    const char *text;
  } cases[] = {{TL_MODE_SETTIME, "Set Time"},
               {TL_MODE_DRAGTIME, "Drag Time"},
               {TL_MODE_LOOPSEL, "Select Time For Looping"},
               {TL_MODE_NONE, "1 sec/div"},
               {7, ""}};
  int previous = -1;
  for (const Case &c : cases) {
    timeline_setmode(tl, c.mode);
    EXPECT_STREQ(tl->tl_status, c.text);
    settle();
    int ink_now = 0;
    for (int v = h - 13; v < h; v++)
      for (int x = 82; x < 250; x++) ink_now += pixel(tl, x, v) == palette(1);
    if (*c.text) {
      EXPECT_GT(ink_now, 20) << c.text;
    }
    if (*c.text && previous >= 0) {
      EXPECT_NE(ink_now, previous) << c.text;
    }
    previous = ink_now;
  }
  // The private "post" shows any text; a long one is cut to the record's 59 characters.
  const std::string long_text(80, 'x');
  object_method(tl, gensym("post"), long_text.c_str());
  EXPECT_EQ(std::strlen(tl->tl_status), 59u);
}

}  // namespace
