// Freeing while nodes are pending, frame rates above 1000, loads of external actions, and the
// kernel lock around edits while the play step runs on the timer thread.
#include <atomic>
#include <sstream>
#include <thread>

#include "console_capture.h"
#include "thread_test.h"
#include "timeline_support.h"

namespace {

using Lines = std::vector<std::string>;

class TimelineFaults : public TimelineTest {};

TEST_F(TimelineFaults, RatesAboveAThousandShowAsAThousand) {
  t_timeline *tl = make_timeline();
  for (t_atom_long rate : {1001, 2000, 100000}) {
    timeline_timeformat(tl, 2, rate);
    char buf[32];
    timeline_formattime(tl, 1500, buf);
    EXPECT_STREQ(buf, "00:01.500") << rate;
    const t_smpte s = timeline_smpte(61234, (int32_t)rate);
    EXPECT_EQ(s.frames, 234);
  }
}

// The end of an event is pending while its track goes: the node goes first, its clock with it.
TEST_F(TimelineFaults, RemovingATrackWithPendingEnds) {
  t_timeline *tl = make_timeline();
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append tlprobe P 0 2;\n"
                                    "#TR event message messenger msg 10 500 2 17 2 9 3 1 a;\n#TR TREnd;\n"
                                    "#TL newTrack append tlprobe Q 0 2;\n"
                                    "#TR event message messenger msg 10 500 2 17 2 9 3 1 b;\n#TR TREnd;\n"));
  typedmess(tl, gensym("play"), 0, nullptr);
  EXPECT_EQ(run_to(20), (Lines{"10: p1 msg a", "10: p2 msg b"}));
  timeline_removetrack(tl, track_at(tl, 0));
  EXPECT_EQ(run_to(600), (Lines{"510: p2 eventEnd msg"}));
  // Reading a document while its events' ends are pending.
  typedmess(tl, gensym("stop"), 0, nullptr);
  timeline_locate(tl, 0);
  typedmess(tl, gensym("play"), 0, nullptr);
  run_to(700);
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n"));
  EXPECT_TRUE(run_to(1300).empty());
}

TEST_F(TimelineFaults, DeletingAnEventWithAPendingEnd) {
  t_timeline *tl = make_timeline();
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append tlprobe P 0 2;\n"
                                    "#TR event message messenger msg 10 500 2 17 2 9 3 1 a;\n"
                                    "#TR event list messenger lst 20 500 2 17 2 9 3 1 b;\n#TR TREnd;\n"));
  typedmess(tl, gensym("play"), 0, nullptr);
  run_to(30);
  t_track *t = track_at(tl, 0);
  track_deleteevent(t, t->t_first);
  EXPECT_EQ(run_to(600), (Lines{"520: p1 eventEnd lst"}));
}

TEST_F(TimelineFaults, ExternalActionLoadsArePostedWhenVerbose) {
  kel_verbose = 1;
  ConsoleCapture console;
  EXPECT_NE(action_register(0, gensym("tlnosuchexternal"), TLACTION_EXTERNAL), nullptr);
  kel_verbose = 0;
  EXPECT_TRUE(console.has("Loading external action tlnosuchexternal")) << console.text();
}

std::atomic<double> fake_now{0};
double fake_clock() { return fake_now.load(); }

std::string many_events(int tracks, int per_track, int spacing) {
  std::ostringstream doc;
  doc << "#N timeline;\n";
  for (int t = 0; t < tracks; t++) {
    doc << "#TL newTrack append tlprobe T" << t << " 0 2;\n";
    for (int i = 0; i < per_track; i++)
      doc << "#TR event int int vol " << i * spacing + t << " 3 2 17 " << i << " 0 0 0;\n";
    doc << "#TR TREnd;\n";
  }
  return doc.str();
}

// In overdrive the play step runs on the timer thread while the main thread reads documents and
// deletes events: the lists the step walks are never seen half-changed.
class TimelineThreads : public TimelineTest {};

KEL_THREAD_TEST_F(TimelineThreads, EditsWhileTheStepRunsOnTheTimerThread) {
  systimer_setclock(fake_clock);
  fake_now = 0;
  const double base = systimer_gettime();
  t_timeline *tl = make_timeline();
  const std::string doc = many_events(4, 200, 2);
  ASSERT_TRUE(timeline_readtext(tl, doc));
  tl->tl_endtime = 1 << 30;
  tl->tl_loopstart = 0;
  tl->tl_loopend = 400;
  sched_setoverdrive(1);
  timeline_playloop(tl);
  std::atomic<bool> done{false};
  std::thread timer([&] {
    for (int ms = 1; ms <= 1000000 && !done; ms++) {
      fake_now = fake_now.load() - (systimer_gettime() - base) + ms;
      systimer_callback(systimer_generation());
    }
  });
  for (int round = 0; round < 30; round++) {
    ASSERT_TRUE(timeline_readtext(tl, doc));
    t_track *t = track_at(tl, round % 4);
    for (int k = 0; t && k < 20 && t->t_first; k++) track_deleteevent(t, t->t_first);
  }
  done = true;
  timer.join();
  EXPECT_FALSE(probe_log().empty()) << "the step played while the edits went on";
  sched_setoverdrive(0);
  timeline_stop(tl);
  while (qelem_run()) {
  }
  systimer_setclock(nullptr);
  probe_take();
}

}  // namespace
