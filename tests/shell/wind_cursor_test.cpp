// The cursor by kind: resources 400 and 401 shown and the arrow back, each resource read once, a
// kind already shown not set again, unknown kinds only recorded; and the keyboard state.
#include <gtest/gtest.h>

#include <cstring>

#include "../toolbox/ui_fixture.h"
#include "kel/kel_draw.h"
#include "kel/kel_wind.h"
#include "toolbox/cursors.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

class WindCursor : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The tests compare exact load counts, so the cursor state must start afresh here and must not
    // leak into the next test.
    cursor_reset();
  }
  void TearDown() override {
    cursor_reset();
    UiTest::TearDown();
  }
  static Cursor shown() {
    Cursor c;
    tb_cursor_get(&c, nullptr);
    return c;
  }
  // Reads the resource apart from the code under test, to have something to compare with. The
  // cursor is copied out before its handle is disposed of; a missing resource fails the
  // expectation and gives an all-zero cursor.
  static Cursor resource(int16_t id) {
    CursHandle h = GetCursor(id);
    EXPECT_NE(h, nullptr) << id;
    Cursor c{};
    if (h) c = **h;
    DisposeHandle(reinterpret_cast<Handle>(h));
    return c;
  }
  static bool same(const Cursor &a, const Cursor &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

TEST_F(WindCursor, ResourceCursorsAreSetAndTheArrowRestored) {
  AppResources resources;
  ASSERT_NE(resources.ref, 0);
  InitCursor();
  const Cursor arrow = shown();
  const Cursor hand = resource(400), resize = resource(401);
  EXPECT_FALSE(same(hand, arrow));
  EXPECT_FALSE(same(resize, hand));

  cursor_set400();
  EXPECT_TRUE(same(shown(), hand));
  EXPECT_EQ(cursor_current(), 4);
  cursor_set401();
  EXPECT_TRUE(same(shown(), resize));
  EXPECT_EQ(cursor_current(), 6);
  wind_setcursor(1);
  EXPECT_TRUE(same(shown(), arrow));
  // Kind 4 is the same cursor that cursor_set400 shows, here reached by number after the arrow.
  wind_setcursor(4);
  EXPECT_TRUE(same(shown(), hand));
  // Something else sets the cursor behind the kind's back: the reset shows the arrow anyway.
  cursor_resetarrow();
  EXPECT_TRUE(same(shown(), arrow));
  SetCursor(&hand);
  cursor_resetarrow();
  EXPECT_TRUE(same(shown(), arrow));
  // The hand was shown twice and the resize cursor once, yet only two reads are counted; putting
  // the arrow back adds none.
  EXPECT_EQ(cursor_loadcount(), 2);
}

TEST_F(WindCursor, EachResourceIsReadOnceAndAKindShownIsNotSetAgain) {
  AppResources resources;
  wind_setcursor(2);
  EXPECT_EQ(cursor_loadcount(), 1);
  // This read goes straight to GetCursor, so it does not add to the count, which is still 1 at the
  // end.
  const Cursor watch = resource(watchCursor);
  EXPECT_TRUE(same(shown(), watch));
  // Shown again it is not set: a cursor set behind its back stays.
  InitCursor();
  const Cursor arrow = shown();
  wind_setcursor(2);
  EXPECT_TRUE(same(shown(), arrow));
  // Going through kind 1 changes the recorded kind, so the next call for kind 2 really sets the
  // cursor again, from the copy already loaded.
  wind_setcursor(1);
  wind_setcursor(2);
  EXPECT_TRUE(same(shown(), watch));
  EXPECT_EQ(cursor_loadcount(), 1);
}

TEST_F(WindCursor, UnknownKindsAreOnlyRecorded) {
  AppResources resources;
  // A known kind is shown first, so that there is a definite shape which the unknown kinds must
  // leave alone.
  wind_setcursor(3);
  const Cursor ibeam = shown();
  for (int16_t kind : {12, 7, 9}) {
    wind_setcursor(kind);
    EXPECT_EQ(cursor_current(), kind);
    EXPECT_TRUE(same(shown(), ibeam)) << kind;
  }
  // A blank cursor is one whose bytes are all zero, data and mask alike.
  cursor_setblank();
  EXPECT_TRUE(same(shown(), Cursor{}));
}

TEST_F(WindCursor, AMissingResourceLeavesTheArrow) {
  // No resource file open: no cursor 400 to show.
  const Cursor blank{};
  // The blank goes up so that an arrow seen later cannot be a leftover. This first call runs with
  // no resource to find; the reset below clears the recorded kind, or the second call could be
  // skipped as already shown.
  SetCursor(&blank);
  cursor_set400();
  InitCursor();
  const Cursor arrow = shown();
  SetCursor(&blank);
  cursor_reset();
  cursor_set400();
  EXPECT_TRUE(same(shown(), arrow));
  // A read that fails is not counted as a load.
  EXPECT_EQ(cursor_loadcount(), 0);
}

// One case of held modifiers: the event's modifier word, whether each of the four keys should
// answer as down, and the whole word expected back.
struct Held {
  const char *name;
  uint16_t modifiers;
  int16_t option, shift, cmd, ctrl, bits;
};

class KeyState : public UiTest, public ::testing::WithParamInterface<Held> {};

TEST_P(KeyState, AnswersTheModifiersHeld) {
  const Held &h = GetParam();
  tb_post_key(keyDown, 'a', 0x00, h.modifiers);
  EventRecord ev;
  // The events are taken off the queue before the key state is asked for.
  while (GetNextEvent(everyEvent, &ev)) {
  }
  EXPECT_EQ(OptionKeyDown() != 0, h.option != 0);
  EXPECT_EQ(ShiftKeyDown() != 0, h.shift != 0);
  EXPECT_EQ(CmdKeyDown() != 0, h.cmd != 0);
  EXPECT_EQ(CtrlKeyDown() != 0, h.ctrl != 0);
  EXPECT_EQ(CurrentOptionKeysDown(), h.bits);
  EXPECT_EQ(modifiers_get(), h.bits);
  // The same modifiers asked for by key code: each code must agree with the function for its key
  // above, and 0x36 stays up in every case.
  EXPECT_EQ(IsKeyDown(0x37) != 0, h.cmd != 0);
  EXPECT_EQ(IsKeyDown(0x38) != 0, h.shift != 0);
  EXPECT_EQ(IsKeyDown(0x3A) != 0, h.option != 0);
  EXPECT_EQ(IsKeyDown(0x3B) != 0, h.ctrl != 0);
  EXPECT_EQ(IsKeyDown(0x36), 0);
  EXPECT_EQ(AnyKeyDown(), 1);  // the 'a' is still held
}

// The word comes back unchanged: shift 0x200 and option 0x800 make 0xA00. Caps lock has no answer
// of its own and shows only in the word, as the 0x400 in 0x1400.
INSTANTIATE_TEST_SUITE_P(
    Modifiers, KeyState,
    ::testing::Values(Held{"None", 0, 0, 0, 0, 0, 0}, Held{"ShiftAlt", shiftKey | optionKey, 1, 1, 0, 0, 0xA00},
                      Held{"Ctrl", cmdKey, 0, 0, 1, 0, 0x100},
                      Held{"RightButtonAndCaps", controlKey | alphaLock, 0, 0, 0, 1, 0x1400}),
    [](const ::testing::TestParamInfo<Held> &i) { return std::string(i.param.name); });

TEST_F(UiTest, AbortCombinationNeedsCtrlAndThePeriod) {
  EventRecord ev;
  EXPECT_EQ(key_cmdperiod(), 0);
  tb_post_key(keyDown, '.', 0x2F, 0);
  while (GetNextEvent(everyEvent, &ev)) {
  }
  EXPECT_EQ(key_cmdperiod(), 0);
  // The period is pressed again, now with the command bit; the same key without it answered 0 just
  // above.
  tb_post_key(keyDown, '.', 0x2F, cmdKey);
  while (GetNextEvent(everyEvent, &ev)) {
  }
  EXPECT_EQ(key_cmdperiod(), 1);
}

TEST(BigEndian, DoubleFromTwoWords) {
  // Bytes 3F F0 00 00 00 00 00 00 read as two little-endian words.
  EXPECT_EQ(double_frombigendian(0x0000F03Fu, 0), 1.0);
  // The first word holds the sign and exponent. Its bytes C0 00 00 00 read big-endian as
  // 0xC0000000: sign set, exponent 1024 - 1023 = 1, fraction 0, so -2.0.
  EXPECT_EQ(double_frombigendian(0x000000C0u, 0), -2.0);
}

}  // namespace
