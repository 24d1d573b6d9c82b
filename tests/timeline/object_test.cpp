// The timeline object: creation arguments, outlets, its own messages, the private calls, the
// placeholder box, and the registries of editors and actions.
#include "console_capture.h"
#include "timeline_support.h"

namespace {

// Drives timelines through typed messages, direct object_method calls and document text, then
// checks their fields, outlets, probe log and console lines. Timelines made with make_timeline are
// freed by the fixture, so a test frees only what it creates by other means. Console checks depend
// on a ConsoleCapture being declared before the messages it should see. Where a message may leave
// queued work, qelem_run comes before the check.
class TimelineObject : public TimelineTest {};

// Walks the object's outlet list from its head; an object without outlets has a null head and
// gives 0.
int outlets_of(t_object *x) {
  int n = 0;
  for (t_outlet *o = x->o_outlet; o; o = o->o_next) n++;
  return n;
}

TEST_F(TimelineObject, CreationArguments) {
  // The arguments are the name, the outlet count, four rect values and an embed number. Left-out
  // ones take the values of the first row. The embed number is reduced to a flag: 5 gives 1, 0
  // gives 0.
  struct Case {
    const char *args;
    const char *name;
    int outlets;
    int16_t rect[4];
    char embed;
  } cases[] = {
      {"", "Untitled", 0, {50, 50, 500, 400}, 0},
      {"foo 2 10 10 400 300 0", "foo", 2, {10, 10, 400, 300}, 0},
      {"foo 3 10 10 400 300 5", "foo", 3, {10, 10, 400, 300}, 1},
      {"bar 1", "bar", 1, {50, 50, 500, 400}, 0},
  };
  for (const Case &c : cases) {
    // All rows share the same checks, so the trace tells which argument string failed.
    SCOPED_TRACE(c.args);
    t_timeline *tl = make_timeline(c.args);
    ASSERT_NE(tl, nullptr);
    EXPECT_STREQ(tl->tl_name->s_name, c.name);
    EXPECT_EQ(outlets_of((t_object *)tl), c.outlets);
    for (int i = 0; i < 4; i++) EXPECT_EQ(tl->tl_rect[i], c.rect[i]);
    EXPECT_EQ(tl->tl_embed, c.embed);
    // These three start values are the same for every row: the arguments do not reach them.
    EXPECT_EQ(tl->tl_zoomlevel, 4);
    EXPECT_EQ(tl->tl_divider, 102);
    EXPECT_EQ(tl->tl_displaysize, 20000);
  }
}

TEST_F(TimelineObject, GetOutletByIndex) {
  t_timeline *tl = make_timeline("x 3");
  t_timeline *none = make_timeline("y 0");
  for (t_atom_long i : {-1, 0, 1, 2, 3, 99}) {
    // Starts as a non-null dummy, so a call that left the cell unwritten would fail the
    // comparison.
    t_outlet *o = (t_outlet *)1;
    object_method(tl, gensym("getOutlet"), (void *)(intptr_t)i, &o);
    // With three outlets the valid indexes are 0 to 2. Anything outside falls back to index 0, so
    // -1, 3 and 99 all give the first outlet, while 2 gives the third.
    const t_atom_long expect = i < 0 || i > 2 ? 0 : i;
    EXPECT_EQ(o, tl->tl_outlets[expect]) << i;
    // Follows the object's own outlet list as well, which ties the order of tl_outlets to the
    // order of the real outlets.
    EXPECT_EQ(o, (t_outlet *)[&] {
      t_outlet *x = ((t_object *)tl)->o_outlet;
      for (t_atom_long k = 0; k < expect; k++) x = x->o_next;
      return x;
    }()) << "index 0 is the leftmost";
    // The cell still holds an outlet from the call above, so a timeline without outlets has to
    // write null and not just return.
    object_method(none, gensym("getOutlet"), (void *)(intptr_t)i, &o);
    EXPECT_EQ(o, nullptr);
  }
}

TEST_F(TimelineObject, IntToEitherInletOnlyPosts) {
  t_timeline *tl = make_timeline();
  ConsoleCapture console;
  t_atom a;
  atom_setlong(&a, 5);
  typedmess(tl, gensym("int"), 1, &a);
  typedmess(tl, gensym("in1"), 1, &a);
  // One line for each of the two messages, so neither inlet posts anything more.
  EXPECT_EQ(console.lines().size(), 2u) << console.text();
  EXPECT_TRUE(console.has("just think of the things I'll be able to do with 5")) << console.text();
}

TEST_F(TimelineObject, CreateEventChecksItsArguments) {
  t_timeline *tl = make_timeline();
  ConsoleCapture console;
  // Four atoms are too few for createEvent; six, in the order number, two symbols, three numbers,
  // are accepted.
  std::vector<t_atom> bad(4), good(6);
  atom_setlong(&bad[0], 1);
  atom_setsym(&bad[1], gensym("a"));
  atom_setsym(&bad[2], gensym("b"));
  atom_setlong(&bad[3], 2);
  typedmess(tl, gensym("createEvent"), 4, bad.data());
  EXPECT_TRUE(console.has(error_line("timeline: createEvent: bad arguments"))) << console.text();
  // A fresh capture, so that the error provoked above does not count against the accepted call.
  ConsoleCapture quiet;
  atom_setlong(&good[0], 1);
  atom_setsym(&good[1], gensym("a"));
  atom_setsym(&good[2], gensym("b"));
  atom_setlong(&good[3], 2);
  atom_setlong(&good[4], 3);
  atom_setlong(&good[5], 4);
  typedmess(tl, gensym("createEvent"), 6, good.data());
  EXPECT_TRUE(quiet.lines().empty()) << quiet.text();
  // The accepted call adds no track: the track list is still empty.
  EXPECT_EQ(tl->tl_first, nullptr);
}

// The current time is handed out only to a caller that owns the cell.
TEST_F(TimelineObject, TimeIsPrivate) {
  t_timeline *tl = make_timeline();
  tl->tl_time = 1234;
  int32_t cell = 0;
  object_method(tl, gensym("time"), &cell);
  EXPECT_EQ(cell, 1234);
  // A patch's "time" with a number is refused like any private entry: nothing is written.
  int32_t target = 77;
  t_atom a;
  // Passes the cell's address as a plain number. If the message reached the private call, target
  // would become 1234, the current time.
  atom_setlong(&a, (t_atom_long)(intptr_t)&target);
  ConsoleCapture console;
  typedmess(tl, gensym("time"), 1, &a);
  EXPECT_EQ(target, 77);
  EXPECT_FALSE(console.lines().empty());
  // Through a document's #TL line as well.
  sym_TL()->s_thing = (t_object *)tl;
  t_binbuf *b = binbuf_fromtext("#TL time 0;");
  timeline_evallines(b, 0, nullptr);
  freeobject(b);
  EXPECT_EQ(tl->tl_time, 1234);
}

TEST_F(TimelineObject, ThePlaceholderBoxGoesWithTheTimeline) {
  // The first timeline also makes what all timelines share (kept for the program's life).
  freeobject(timeline_make());
  const size_t before = object_live_count();
  // Uses timeline_make and not make_timeline, because the fixture would free the timeline a second
  // time in TearDown.
  t_timeline *tl = timeline_make();
  ASSERT_NE(tl, nullptr);
  ASSERT_NE(tl->tl_timebomb, nullptr);
  // The placeholder is the first box of the timeline's own patcher, so freeing the timeline has to
  // take it along. A box left behind would raise the live count checked below.
  EXPECT_EQ(tl->tl_patcher.p_firstbox, tl->tl_timebomb);
  EXPECT_STREQ(object_classname(tl->tl_timebomb)->s_name, "timebomb");
  freeobject(tl);
  EXPECT_EQ(object_live_count(), before);
}

TEST_F(TimelineObject, AskingForTheWindowShowsIt) {
  t_timeline *tl = make_timeline("song");
  typedmess(tl, gensym("open"), 0, nullptr);
  // Work queued by the message runs here, before visibility is checked.
  qelem_run();
  EXPECT_TRUE(timeline_visible(tl));
}

TEST_F(TimelineObject, MarkersOutOfAnOutlet) {
  t_timeline *tl = make_timeline("m 2");
  // The event at 500 is written before the one at 100, so the output order below shows whether the
  // markers are sorted by time.
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append \"Marker Track\" M 0 1;\n"
                                    "#TR event marker marker marker 500 10 2 22 2 9 3 1 a;\n"
                                    "#TR event marker marker marker 100 10 2 22 2 9 3 1 b;\n#TR TREnd;\n"));
  // watch_outlet counts outlets from 0 while the markers message counts from 1: "markers 1" is
  // heard on outlet 0.
  watch_outlet((t_object *)tl, 0, "out0");
  ConsoleCapture console;
  // With two outlets the accepted numbers are 1 and 2; these lie just outside on either side.
  for (int n : {0, 3}) {
    t_atom a;
    atom_setlong(&a, n);
    typedmess(tl, gensym("markers"), 1, &a);
    EXPECT_TRUE(console.has(error_line("timeline: markers: no outlet " + std::to_string(n)))) << console.text();
  }
  t_atom a;
  atom_setlong(&a, 1);
  typedmess(tl, gensym("markers"), 1, &a);
  // The receiver is cleared before it is filled, then b at 100 comes ahead of a at 500. The stamp
  // is 0 because the test never advances the time.
  EXPECT_EQ(probe_take(), (std::vector<std::string>{"0: out0 clear", "0: out0 append b", "0: out0 append a"}));
}

TEST_F(TimelineObject, Settings) {
  t_timeline *tl = make_timeline();
  // Sends whole numbers only and runs the queue after each message, so every check sees the
  // settled state.
  auto send = [&](const char *sel, std::vector<t_atom_long> args) {
    std::vector<t_atom> a(args.size());
    for (size_t i = 0; i < args.size(); i++) atom_setlong(&a[i], args[i]);
    typedmess(tl, gensym(sel), (short)a.size(), a.data());
    qelem_run();
  };
  // A divider of 50 is not taken over: the value stays at 102, where a new timeline starts.
  send("divider", {50});
  EXPECT_EQ(tl->tl_divider, 102);
  // Zoom levels are held between 1 and 10: 0 becomes 1, and zoomIn at level 10 below changes
  // nothing.
  send("zoomLevel", {0});
  EXPECT_EQ(tl->tl_zoomlevel, 1);
  EXPECT_EQ(tl->tl_zoomms, 10000);
  send("zoomLevel", {10});
  send("zoomIn", {});
  EXPECT_EQ(tl->tl_zoomlevel, 10);
  EXPECT_EQ(tl->tl_step, 20);
  // A rate of 0 with format 2 ends as 24, and the 30 sent with format 1 ends as 120.
  send("timeFormat", {2, 0});
  EXPECT_EQ(tl->tl_rate, 24);
  send("timeFormat", {1, 30});
  EXPECT_EQ(tl->tl_rate, 120);
  // The message takes seconds and the field holds milliseconds, so 7 is stored as 7000.
  send("displaysize", {7});
  EXPECT_EQ(tl->tl_displaysize, 7000);
  // A display time of 50 lies before the offset of 100; the start stops at 0 and does not go
  // negative.
  send("timeOffset", {100});
  send("display", {50});
  EXPECT_EQ(tl->tl_displaystart, 0);
}

TEST_F(TimelineObject, TimeFormats) {
  // Format 2 counts frames after the dot: 3723456 ms is 1:02:03 and 0.456 s, which at 24 frames is
  // 10.94, shown as 11. Format 1 counts whole beats, rounded down: 1999 ms at 120 a minute is
  // 3.998, shown as 3. Format 0 prints milliseconds, with negative times shown as 0.
  struct Case {
    int32_t format, rate, ms;
    const char *text;
  } cases[] = {
      {2, 24, 3723456, "1:02:03.11"}, {2, 24, 63456, "01:03.11"}, {2, 24, 0, "00:00.00"}, {1, 120, 1999, "3"},
      {1, 120, 2000, "4"},            {0, 1000, -5, "0"},         {0, 1000, 1234, "1234"},
      // Beats past 2^31 / rate milliseconds keep counting up.
      {1, 120, 2000000000, "4000000"},
  };
  for (const Case &c : cases) {
    char buf[32];
    timeline_formattime_as(c.format, c.rate, c.ms, buf);
    EXPECT_STREQ(buf, c.text) << c.format << " " << c.rate << " " << c.ms;
  }
}

TEST_F(TimelineObject, EditorsRegisterOnceAndActionsByFolder) {
  timeline_registereditors();
  // Static, so that f1 can use it without a capture; only a lambda without captures converts to a
  // plain function pointer.
  static int calls = 0;
  auto f1 = [](t_symbol *, short, t_atom *) -> void * { return calls++, nullptr; };
  auto f2 = [](t_symbol *, short, t_atom *) -> void * { return nullptr; };
  editor_register(gensym("tltestfloat"), gensym("float"), f1, nullptr, nullptr);
  editor_register(gensym("tltestfloat"), gensym("float"), f2, nullptr, nullptr);
  t_tldatatype *d = datatype_find(gensym("tltestfloat"));
  ASSERT_NE(d, nullptr);
  // The second registration under the same name and type is ignored: the count stays at 1 and the
  // first make function is kept.
  EXPECT_EQ(d->count, 1);
  EXPECT_EQ(d->editors->make, (tl_makefn)f1);
  // Two actions of one name in two folders; a lookup by the name alone finds the first.
  action_register(5, gensym("A"), TLACTION_BUILTIN);
  action_register(6, gensym("A"), TLACTION_BUILTIN);
  // The path is both input and output. No action here is registered in folder 99, so the lookup
  // goes by name and writes back 5; with 6 it picks the action of that folder.
  int16_t path = 99;
  t_tlaction *a = action_find(gensym("A"), &path);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(path, 5);
  path = 6;
  EXPECT_EQ(action_find(gensym("A"), &path)->path, 6);
}

TEST_F(TimelineObject, TrackMessages) {
  t_timeline *tl = make_timeline();
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append \"Marker Track\" M 0 1;\n#TR TREnd;\n"));
  t_track *t = track_at(tl, 0);
  auto send = [&](const char *sel, std::vector<t_atom_long> args) {
    std::vector<t_atom> a(args.size());
    for (size_t i = 0; i < args.size(); i++) atom_setlong(&a[i], args[i]);
    typedmess(t, gensym(sel), (short)a.size(), a.data());
  };
  // Track heights have a floor of 21: 10 is raised to it, while 21 and 22 pass unchanged.
  for (auto [in, out] : {std::pair{10, 21}, {21, 21}, {22, 22}}) {
    send("height", {in});
    EXPECT_EQ(t->t_height, out) << in;
  }
  // The interval has a floor of 1, so zero and negative values cannot be stored.
  for (t_atom_long n : {0, -5}) {
    send("sampleInterval", {n});
    EXPECT_EQ(t->t_sampleinterval, 1);
  }
  // Without an argument solo toggles, and the timeline's count of soloed tracks has to follow both
  // ways.
  send("solo", {});
  EXPECT_EQ(tl->tl_solocount, 1);
  send("solo", {});
  EXPECT_EQ(tl->tl_solocount, 0);
  EXPECT_EQ(t->t_solo, 0);
}

TEST_F(TimelineObject, CollapseAndExpandKeepEventsInside) {
  t_timeline *tl = make_timeline();
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append tlprobe A 0 2;\n#TR height 60;\n"
                                    "#TR event int int vol 0 10 30 45 1 0 0 0;\n#TR TREnd;\n"
                                    "#TL newTrack append tlprobe B 0 2;\n#TR TREnd;\n"));
  t_track *a = track_at(tl, 0), *b = track_at(tl, 1);
  // Marks the first track as selected; the collapse below, called with false, then leaves the
  // other one alone.
  a->t_mode = 1;
  timeline_collapse(tl, false);
  EXPECT_EQ(a->t_height, 21);
  EXPECT_EQ(b->t_height, 42) << "only the selected track";
  // The event keeps its height one pixel above the track's bottom, its top kept aside.
  EXPECT_EQ(a->t_first->e_rect->bottom, 20);
  EXPECT_EQ(a->t_first->e_rect->top, 5) << "the event keeps its height inside the track";
  timeline_expand(tl, true);
  EXPECT_EQ(a->t_height, 60);
  // This track was never collapsed, so expanding has nothing to restore and its height stays.
  EXPECT_EQ(b->t_height, 42);
  EXPECT_EQ(a->t_first->e_rect->top, 30) << "back at its saved top";
  EXPECT_EQ(a->t_first->e_rect->bottom, 45);
}

}  // namespace
