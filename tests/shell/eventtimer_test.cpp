// The event timer on the Toolbox's pump, driven by the test clock: one visit per tick however
// often the pump runs, stale and surplus ticks dropped, and the scheduler's clocks firing while
// the mouse is held in a modal window drag.
#include <vector>

#include "../toolbox/ui_fixture.h"
#include "kel/kel.h"
#include "kel/kel_hostloop.h"
#include "kernel/kernel_internal.h"
#include "platform/toolbox/host_internal.h"
#include "shell/shell_internal.h"

namespace {

double fake_now = 0;
double fake_clock() { return fake_now; }

struct Beat {
  t_clock *clock = nullptr;
  std::vector<double> times;      // logical time of each firing
  std::vector<bool> button_down;  // whether the mouse button was held then
};

void *beat_fire(Beat *b) {
  double t;
  clock_getftime(&t);
  b->times.push_back(t);
  b->button_down.push_back(Button());
  clock_fdelay(b->clock, 5);
  return nullptr;
}

class EventTimer : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    clocklist_empty();
    while (qelem_run()) {
    }
    sched_restart();
    sched_resume();
    sched_setoverdrive(0);
    systimer_setclock(fake_clock);
    fake_now = 0;
    systimer_callback(systimer_generation());
    sched_setlogicaltime(systimer_timertime());
    shell_toolbox_init();
  }
  void TearDown() override {
    clocklist_empty();
    systimer_setclock(nullptr);
    UiTest::TearDown();
  }
};

TEST_F(EventTimer, ThePumpMakesOneVisitPerTickAndDropsStaleAndSurplusTicks) {
  const uint32_t pass = kel_passserial();
  tb_pump();
  EXPECT_EQ(kel_passserial(), pass);  // no tick, no visit
  const uint32_t gen = main_eventtimer_generation();
  main_eventtimer_callback(gen);
  main_eventtimer_callback(gen);  // a second tick while one waits is dropped
  tb_pump();
  EXPECT_EQ(kel_passserial(), pass + 1);
  tb_pump();
  EXPECT_EQ(kel_passserial(), pass + 1);
  main_eventtimer_callback(gen - 1);  // a tick of a timer that was replaced
  tb_pump();
  EXPECT_EQ(kel_passserial(), pass + 1);
  // WaitNextEvent pumps too: the tick's message wakes it and the visit runs.
  main_eventtimer_callback(gen);
  EventRecord ev;
  WaitNextEvent(everyEvent, &ev, 0, nullptr);
  EXPECT_EQ(kel_passserial(), pass + 2);
}

// dialog_poll makes a visit of its own: the waiting tick keeps its own visit, and ticks never
// pile up behind it.
TEST_F(EventTimer, DialogPollVisitsWithoutDisturbingTheWaitingTick) {
  const uint32_t pass = serialno();
  const uint32_t gen = main_eventtimer_generation();
  main_eventtimer_callback(gen);
  dialog_poll(0, 0, 0);
  EXPECT_EQ(serialno(), pass + 1);
  tb_pump();
  EXPECT_EQ(serialno(), pass + 2);  // the tick that waited
  for (int i = 0; i < 3; ++i) dialog_poll(0, 0, everyEvent);
  main_eventtimer_callback(gen);
  main_eventtimer_callback(gen);
  tb_pump();
  tb_pump();
  EXPECT_EQ(serialno(), pass + 6);  // three polls and one tick
  // With the wait flag, one event of the mask is taken and dispatched.
  tb_post_key(keyDown, 'k', 0, 0);
  dialog_poll(0, 1, keyDownMask);
  EventRecord ev;
  EXPECT_FALSE(EventAvail(keyDownMask, &ev));
}

// Each pump is 2 ms of the test clock: the millisecond timer writes its time and the event
// timer ticks, as their threads would; then the shell's hook makes the visit.
void two_ms_pass(void *) {
  fake_now += 2;
  systimer_callback(systimer_generation());
  main_eventtimer_callback(main_eventtimer_generation());
  main_eventtimer_hook(nullptr);
}

TEST_F(EventTimer, ClocksKeepFiringWhileAWindowIsDragged) {
  WindowPtr w = window(100, 100, 300, 200, "drag");
  tb_set_eventtimer_hook(two_ms_pass, nullptr);
  Beat beat;
  beat.clock = clock_new(&beat, (method)beat_fire);
  clock_fdelay(beat.clock, 5);
  const double start = sched_logicaltime();

  tb_post_mouse(mouseDown, pt(150, 90), 0);
  for (int i = 1; i <= 15; ++i) tb_post_mousemove(pt(150 + 5 * i, 90));
  tb_post_mouse(mouseUp, pt(225, 90), 0);
  EventRecord ev;
  do ev = next();
  while (ev.what != mouseDown);
  WindowPtr hit = nullptr;
  ASSERT_EQ(FindWindow(ev.where, &hit), inDrag);
  ASSERT_EQ(hit, w);
  const size_t before = beat.times.size();
  Rect limit = rect(0, 20, 1024, 768);
  DragWindow(hit, ev.where, &limit);

  // Sixteen tracking steps are 32 ms: the 5 ms beat fired six times with the button held.
  size_t during = 0;
  for (size_t i = before; i < beat.times.size(); ++i) during += beat.button_down[i];
  EXPECT_GE(during, 6u);
  ASSERT_FALSE(beat.times.empty());
  for (size_t i = 1; i < beat.times.size(); ++i) EXPECT_DOUBLE_EQ(beat.times[i] - beat.times[i - 1], 5);
  EXPECT_DOUBLE_EQ(beat.times.front(), start + 5);
  Point origin{0, 0};
  MacSetPort(w);
  LocalToGlobal(&origin);
  EXPECT_EQ(origin.h, 175);  // the drag itself went its way
  EXPECT_EQ(origin.v, 100);
  MacSetPort(nullptr);
  freeobject((t_object *)beat.clock);
}

}  // namespace
