// Objects that take all their pending clocks off at once while their output may advance the
// setclock those clocks wait on.
#include <gtest/gtest.h>

#include "clocked_test.h"
#include "kel/kel.h"

namespace {

class SetclockDrain : public ClockedTest {};

// Each note-off of stop sets the setclock's time past the other notes' due time: they are
// already off the list, so that advance fires none of them and each goes out once.
TEST_F(SetclockDrain, MakenoteStopThatAdvancesItsSetclockFiresNoDrainedNote) {
  t_object *sc = obj("setclock mkadv");
  t_object *mk = obj("makenote 90 500");
  send(mk, 0, "clock mkadv");
  for (const char *m : {"int 600", "int 700", "int 800"}) send(mk, 0, m);
  watch_all(mk);
  outlet_add(mk->o_outlet, sc);  // the pitch outlet sets the setclock's time
  send(mk, 0, "stop");
  EXPECT_EQ(take(), (Lines{"0: 1 int 0", "0: 0 int 600", "0: 1 int 0", "0: 0 int 700", "0: 1 int 0",
                           "0: 0 int 800"}));
  send(sc, 0, "int 2000");
  EXPECT_TRUE(take().empty());
}

// The same for pipe's flush, whose left output sets the setclock's time.
TEST_F(SetclockDrain, PipeFlushThatAdvancesItsSetclockFiresNoDrainedRecord) {
  t_object *sc = obj("setclock ppadv");
  t_object *pp = obj("pipe 0 500");
  send(pp, 0, "clock ppadv");
  for (const char *m : {"int 600", "int 700", "int 800"}) send(pp, 0, m);
  watch_all(pp);
  outlet_add(pp->o_outlet, sc);
  send(pp, 0, "flush");
  EXPECT_EQ(take(), (Lines{"0: 0 int 800", "0: 0 int 700", "0: 0 int 600"}));
  send(sc, 0, "int 2000");
  EXPECT_TRUE(take().empty());
}

}  // namespace
