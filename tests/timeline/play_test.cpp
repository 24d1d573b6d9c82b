// The play engine on a scheduler driven by the test: events reach their action objects at their
// times, loops wrap, locate and stop steer it, a setclock drives it.
#include "console_capture.h"
#include "timeline_support.h"

namespace {

using Lines = std::vector<std::string>;

class Play : public TimelineTest {
 protected:
  t_timeline *with(const std::string &events, const std::string &args = "") {
    t_timeline *tl = make_timeline(args);
    EXPECT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append tlprobe P 0 2;\n" + events + "#TR TREnd;\n"));
    return tl;
  }
  void send(t_timeline *tl, const char *sel, std::vector<t_atom> a = {}) {
    typedmess(tl, gensym(sel), (short)a.size(), a.data());
  }
  static t_atom l(t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    return a;
  }
  static t_atom s(const char *v) {
    t_atom a;
    atom_setsym(&a, gensym(v));
    return a;
  }
};

TEST_F(Play, EachDataTypeReachesItsActionAtItsTime) {
  t_timeline *tl = with("#TR event int int vol 100 50 2 17 64 0 127 3;\n"
                        "#TR event float float speed 130 20 2 17 1.5 0 0 0;\n"
                        "#TR event message messenger msg 200 10 2 22 2 9 3 1 go 1 2;\n"
                        "#TR event list messenger lst 260 10 2 22 2 9 3 1 4 5;\n");
  send(tl, "play");
  // Number events have no end call; message and list events end with eventEnd and the target.
  EXPECT_EQ(run_to(400), (Lines{"100: p1 vol 64", "130: p1 speed 1.5", "200: p1 msg go 1 2", "210: p1 eventEnd msg",
                                "260: p1 lst 4 5", "270: p1 eventEnd lst"}));
  EXPECT_EQ(tl->tl_playstate, 0) << "stops by itself once nothing is left";
  EXPECT_STREQ(tl->tl_status, "Idle");
}

TEST_F(Play, StepsFallAtCeilingAndFloor) {
  // Events at 100 and 102: the second starts in the step 5 ms later.
  t_timeline *tl = with("#TR event int int vol 100 1000 2 17 1 0 0 0;\n#TR event int int vol 102 1000 2 17 2 0 0 0;\n");
  send(tl, "play");
  Lines got = run_to(110);
  EXPECT_EQ(got, (Lines{"100: p1 vol 1", "105: p1 vol 2"}));
  send(tl, "stop");
}

TEST_F(Play, MutedAndSoloedTracks) {
  t_timeline *tl = make_timeline();
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n"
                                    "#TL newTrack append tlprobe A 0 2;\n#TR mute 1;\n"
                                    "#TR event message messenger msg 10 5 2 17 2 9 3 1 a;\n#TR TREnd;\n"
                                    "#TL newTrack append tlprobe B 0 2;\n"
                                    "#TR event message messenger msg 10 5 2 17 2 9 3 1 b;\n#TR TREnd;\n"));
  send(tl, "play");
  EXPECT_EQ(run_to(100), (Lines{"10: p2 msg b", "15: p2 eventEnd msg"}));
  typedmess(track_at(tl, 0), gensym("solo"), 0, nullptr);
  set_time(1000);
  tl->tl_time = 0;
  timeline_locate(tl, 5);
  send(tl, "play");
  Lines got = run_to(1100);
  EXPECT_EQ(got, (Lines{"1005: p1 msg a", "1010: p1 eventEnd msg"})) << "a muted soloed track plays";
}

TEST_F(Play, LoopWrapsToItsStart) {
  // The wrap carries the step's overshoot past the loop end (at most the 50 ms ceiling) into
  // the loop: the first event lies beyond it.
  t_timeline *tl = with("#TR event int int vol 1060 5 2 17 1 0 0 0;\n#TR event int int vol 1990 5 2 17 2 0 0 0;\n");
  tl->tl_loopstart = 1000;
  tl->tl_loopend = 2000;
  timeline_playloop(tl);
  Lines got = run_to(2200);
  ASSERT_GE(got.size(), 4u) << ::testing::PrintToString(got);
  EXPECT_EQ(got[0], "60: p1 vol 1");
  EXPECT_EQ(got[1], "990: p1 vol 2");
  // After the wrap the first event plays again, 1000 ms after it played first.
  EXPECT_NE(std::find(got.begin(), got.end(), "1060: p1 vol 1"), got.end()) << ::testing::PrintToString(got);
  timeline_stop(tl);
  EXPECT_EQ(tl->tl_loopstoptime, 0);
  EXPECT_TRUE(run_to(2600).empty());
}

TEST_F(Play, LocateAndStop) {
  t_timeline *tl = with("#TR event message messenger msg 100 500 2 17 2 9 3 1 a;\n"
                        "#TR event int int vol 300 5 2 17 2 0 0 0;\n#TR event int int vol 700 5 2 17 3 0 0 0;\n");
  send(tl, "play");
  EXPECT_EQ(run_to(150), (Lines{"100: p1 msg a"}));
  // Relocating drops the pending end of the message and skips what lies before.
  send(tl, "locate", {l(650)});
  EXPECT_EQ(tl->tl_time, 650);
  // The step already due comes first: the event plays in the step after it.
  EXPECT_EQ(run_to(300), (Lines{"250: p1 vol 3"}));
  EXPECT_EQ(tl->tl_playstate, 0) << "stopped by itself after the last event";
  send(tl, "locate", {l(0)});
  send(tl, "play");
  EXPECT_EQ(run_to(420), (Lines{"400: p1 msg a"}));
  // Stopping drops the end that is not due yet.
  send(tl, "stop");
  EXPECT_TRUE(run_to(1500).empty());
  EXPECT_EQ(track_at(tl, 0)->t_pending.n_next, &track_at(tl, 0)->t_pending);
}

// A locate asked for while the step runs is carried out right after it: the step finishes with
// the events it had, then the time moves.
TEST_F(Play, LocateFromInsideTheStep) {
  t_timeline *tl = with("#TR event message messenger msg 100 5 2 17 2 9 3 1 jump 5000;\n"
                        "#TR event int int vol 100 5 2 17 1 0 0 0;\n#TR event int int vol 200 5 2 17 2 0 0 0;\n"
                        "#TR event int int vol 5010 5 2 17 3 0 0 0;\n");
  send(tl, "play");
  EXPECT_EQ(run_to(180), (Lines{"100: p1 vol 1", "100: p1 msg jump 5000", "160: p1 vol 3"}));
  send(tl, "stop");
}

TEST_F(Play, SearchLocatesToALabel) {
  t_timeline *tl = make_timeline();
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append \"Marker Track\" M 0 1;\n"
                                    "#TR event marker marker marker 1500 10 2 22 2 9 3 1 verse;\n#TR TREnd;\n"));
  send(tl, "search", {s("verse")});
  EXPECT_EQ(tl->tl_time, 1500);
  send(tl, "search", {s("nothing")});
  EXPECT_EQ(tl->tl_time, 1500);
}

TEST_F(Play, FollowsASetclock) {
  t_object *sc = (t_object *)newinstance(gensym("setclock"), 1, std::vector<t_atom>{s("tlsc")}.data());
  ASSERT_NE(sc, nullptr);
  t_timeline *tl = with("#TR event int int vol 100 5 2 17 1 0 0 0;\n#TR event int int vol 300 5 2 17 2 0 0 0;\n");
  tl->tl_endtime = 0;
  send(tl, "clock", {s("nosuch")});
  EXPECT_STREQ(tl->tl_clockname->s_name, "") << "a name without a setclock is ignored";
  send(tl, "clock", {s("tlsc")});
  EXPECT_STREQ(tl->tl_clockname->s_name, "tlsc");
  send(tl, "play");
  // A setclock that does not move keeps the timeline where it is.
  EXPECT_TRUE(run_to(500).empty());
  EXPECT_EQ(tl->tl_followsabs, 1) << "a pass setclock's time is the timeline's time";
  // Each step of the timeline falls when the setclock's time reaches it.
  Lines got;
  for (int t = 10; t <= 400; t += 10) {
    t_atom f;
    atom_setfloat(&f, t);
    typedmess(sc, gensym("float"), 1, &f);
    for (auto &line : probe_take()) got.push_back(line + " at " + std::to_string(tl->tl_time));
  }
  EXPECT_EQ(got, (Lines{"500: p1 vol 1 at 100", "500: p1 vol 2 at 300"}));
  EXPECT_EQ(tl->tl_time, 305) << "held at the end time";
  send(tl, "stop");
  freeobject(sc);
}

TEST_F(Play, NodeFiringRule) {
  t_timeline *tl = with("#TR event int int vol 100 5 2 17 1 0 0 0;\n");
  t_track *t = track_at(tl, 0);
  t_tlevent *e = t->t_first;
  static std::vector<int32_t> seen;
  seen.clear();
  auto fn = [](t_tlevent *ev, intptr_t, intptr_t) { seen.push_back(ev->e_track->t_tl->tl_time); };
  tl->tl_endtime = 1000000;
  // Stopped: a node without flag 2 is dropped when its clock fires; with it, called.
  event_schedule(e, fn, 0, 0, 10, 0);
  event_schedule(e, fn, 0, 0, 10, TLNODE_ALWAYS);
  run_to(20);
  EXPECT_EQ(seen, (std::vector<int32_t>{0}));
  EXPECT_EQ(t->t_pending.n_next, &t->t_pending);
  // The time has run past the due time: called with the timeline time set to it.
  tl->tl_time = 500;
  event_schedule(e, fn, 0, 0, 10, 0);
  tl->tl_time = 900;
  run_to(40);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 510}));
  EXPECT_EQ(tl->tl_time, 900);
  // Absolute nodes always fire.
  event_schedule(e, fn, 0, 0, 5, TLNODE_ABSOLUTE);
  run_to(50);
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
