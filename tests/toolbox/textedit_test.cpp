// TextEdit: wrapping and line starts, typing, clicks and drag selection, the scraps, undo.
#include <cstring>
#include <string>

#include "canvas.h"
#include "platform/toolbox/host_internal.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/scrap.h"
#include "toolbox/textedit.h"
#include "ui_fixture.h"

namespace {

uint32_t clock_ticks = 1000;
uint32_t test_ticks() { return clock_ticks; }

// A record ten monospaced characters wide in an offscreen port.
class TextEdit : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    canvas = new Canvas(200, 100);
    TextFont(courier);
    TextSize(12);
    cw = CharWidth('a');
    Rect dest = rect(0, 0, 10 * cw + cw / 2, 100);
    te = TENew(&dest, &dest);
    ASSERT_NE(te, nullptr);
    tbx::set_tick_source(test_ticks);
  }
  void TearDown() override {
    tbx::set_tick_source(nullptr);
    TEDispose(te);
    delete canvas;
    UiTest::TearDown();
  }
  std::string text() const { return std::string(*TEGetText(te), size_t((*te)->teLength)); }
  void set(const char *s) { TESetText(s, int32_t(std::strlen(s)), te); }
  void type(const char *s) {
    for (; *s; ++s) TEKey(uint8_t(*s), te);
  }
  // The local point in the middle of the left half of character `col` on line `line`.
  Point at(int line, int col) const { return pt(col * cw + 1, line * (*te)->lineHeight + 2); }
  Canvas *canvas = nullptr;
  TEHandle te = nullptr;
  int cw = 0;
};

TEST_F(TextEdit, WrapsAtWordsReturnsAndTheWidth) {
  set("hello world again\rX");
  ASSERT_EQ((*te)->nLines, 4);
  const int16_t want[] = {0, 6, 12, 18, 19};
  for (int i = 0; i <= 4; ++i) EXPECT_EQ((*te)->lineStarts[i], want[i]) << i;
  EXPECT_EQ(TEGetHeight(4, 1, te), 4 * (*te)->lineHeight);
  EXPECT_EQ(TEGetHeight(2, 2, te), (*te)->lineHeight);
  set("abcdefghijklmnop");  // a word longer than the line breaks at the width
  ASSERT_EQ((*te)->nLines, 2);
  EXPECT_EQ((*te)->lineStarts[1], 10);
  set("ab\r");  // the caret after a final return has a line of its own
  EXPECT_EQ((*te)->nLines, 2);
  set("");
  EXPECT_EQ((*te)->nLines, 1);
}

TEST_F(TextEdit, TypingDeletingAndArrowsWithUndoAndRedo) {
  type("abc");
  EXPECT_EQ(text(), "abc");
  TEKey(8, te);
  EXPECT_EQ(text(), "ab");
  EXPECT_EQ(tb_te_undokind(te), teUndoTyping);
  EXPECT_TRUE(tb_te_undo(te));
  EXPECT_EQ(text(), "");
  EXPECT_TRUE(tb_te_undo(te));  // undoing the undo puts the typing back
  EXPECT_EQ(text(), "ab");
  TESetSelect(2, 2, te);
  TEKey(28, te);  // left
  TEKey(28, te);
  type("X");
  EXPECT_EQ(text(), "Xab");
  TEKey(29, te);  // right
  TEKey(0x7F, te);  // forward delete
  EXPECT_EQ(text(), "Xa");
  EXPECT_EQ(tb_te_undokind(te), teUndoDelete);
  tb_te_undo(te);
  EXPECT_EQ(text(), "Xab");
}

TEST_F(TextEdit, ClicksShiftClicksDoubleClicksAndDrags) {
  set("hello world again");
  TEActivate(te);
  TEClick(at(0, 2), false, te);  // headless with no input: a click without a drag
  EXPECT_EQ((*te)->selStart, 2);
  EXPECT_EQ((*te)->selEnd, 2);
  TEClick(at(1, 3), true, te);  // line 1 starts at 6
  EXPECT_EQ((*te)->selStart, 2);
  EXPECT_EQ((*te)->selEnd, 9);
  clock_ticks += 100;
  TEClick(at(1, 2), false, te);
  clock_ticks += 5;
  TEClick(at(1, 2), false, te);  // within the double-click time: the word
  EXPECT_EQ((*te)->selStart, 6);
  EXPECT_EQ((*te)->selEnd, 11);
  clock_ticks += 100;
  // A drag from line 0 to line 2 selects across the lines; the timer keeps running.
  int timer = 0;
  tb_set_eventtimer_hook([](void *c) { ++*static_cast<int *>(c); }, &timer);
  MacSetPort(canvas->world());
  Point o{0, 0};
  LocalToGlobal(&o);
  Point g0 = at(0, 1), g1 = at(2, 2);
  g0.h = int16_t(g0.h + o.h), g0.v = int16_t(g0.v + o.v), g1.h = int16_t(g1.h + o.h), g1.v = int16_t(g1.v + o.v);
  press_path(g0, {g1});
  EventRecord ev;
  do ev = next();
  while (ev.what != mouseDown);
  TEClick(at(0, 1), false, te);
  EXPECT_EQ((*te)->selStart, 1);
  EXPECT_EQ((*te)->selEnd, 14);
  EXPECT_GE(timer, 1);
  // The selection is drawn inverted in the active record.
  TEUpdate(&(*te)->viewRect, te);
  EXPECT_FALSE(canvas->white(2 * cw + 1, (*te)->lineHeight + 1));
}

TEST_F(TextEdit, CutCopyPasteThroughTheTextEditScrapAndTheDeskScrap) {
  set("hello world");
  TESetSelect(6, 11, te);
  TECut(te);
  EXPECT_EQ(text(), "hello ");
  EXPECT_EQ(TEGetScrapLength(), 5);
  EXPECT_EQ(tb_te_undokind(te), teUndoCut);
  TESetSelect(0, 0, te);
  TEPaste(te);
  EXPECT_EQ(text(), "worldhello ");
  EXPECT_EQ(tb_te_undokind(te), teUndoPaste);
  tb_te_undo(te);
  EXPECT_EQ(text(), "hello ");
  TESetSelect(0, 5, te);
  TECopy(te);
  EXPECT_EQ(text(), "hello ");
  EXPECT_EQ(TEToScrap(), noErr);
  Handle h = NewHandle(0);
  int32_t off;
  EXPECT_EQ(GetScrap(h, TB_FOURCC('T', 'E', 'X', 'T'), &off), 5);
  ZeroScrap();
  PutScrap(3, TB_FOURCC('T', 'E', 'X', 'T'), "new");
  EXPECT_EQ(TEFromScrap(), noErr);
  EXPECT_EQ(TEGetScrapLength(), 3);
  DisposeHandle(h);
}

// The record holds teMaxLength characters; what does not fit is refused and MemError says so,
// while an edit that fits reports no error.
TEST_F(TextEdit, TextIsBoundedByTheLengthFieldAndTheLimitIsReported) {
  std::string big(1 << 20, 'x');
  TESetText(big.data(), int32_t(big.size()), te);
  EXPECT_EQ((*te)->teLength, teMaxLength);
  EXPECT_EQ(MemError(), memFullErr);
  TEKey('y', te);
  EXPECT_EQ((*te)->teLength, teMaxLength);
  EXPECT_EQ(MemError(), memFullErr);
  TEInsert("z", 1, te);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(text().find_first_not_of('x'), std::string::npos);
  TEKey(8, te);  // room for one again
  EXPECT_EQ(MemError(), noErr);
  TEKey('y', te);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ((*te)->teLength, teMaxLength);
  set("short");
  EXPECT_EQ(MemError(), noErr);
  set(big.c_str());
  TESetSelect(-5, 99999, te);
  EXPECT_EQ((*te)->selStart, 0);
  EXPECT_EQ((*te)->selEnd, teMaxLength);
}

// A text taller than 32,767 pixels: the view shows its first lines (the area below the text is
// not taken for the view), and a line whose position passes 65,536 pixels is not drawn at the
// top.
TEST_F(TextEdit, TallTextsDrawOnlyTheLinesInTheView) {
  const int lh = (*te)->lineHeight;
  const int wraps = (65536 + lh - 1) / lh;  // the first line at or past 65,536 pixels
  struct Case {
    int ink_line, lines;
    bool ink_in_view;
  };
  for (const Case &c : {Case{0, 40000 / lh, true}, Case{wraps, wraps + 100, false}}) {
    std::string text;
    for (int i = 0; i < c.lines; ++i) text += i == c.ink_line ? "WWWW\r" : "\r";
    set(text.c_str());
    ASSERT_GE((*te)->nLines, c.lines);
    PaintRect(&(*te)->viewRect);  // the canvas is white outside the view
    TEUpdate(&(*te)->viewRect, te);
    EXPECT_EQ(canvas->count(0x000000) > 0, c.ink_in_view) << c.ink_line << "\n" << canvas->art();
    EXPECT_TRUE(canvas->white(cw * 8, 50)) << c.ink_line;  // the view is erased where no text is
  }
}

// Patch code run by the event timer during a drag selection disposes of the record: the
// selection ends without touching it.
TEST_F(TextEdit, ADragSelectionEndsWhenPatchCodeDisposesTheRecord) {
  set("hello world");
  static TEHandle doomed;
  doomed = te;
  press_path(at(0, 1), {at(0, 3), at(0, 5)});
  EventRecord ev;
  do ev = next();
  while (ev.what != mouseDown);
  tb_set_eventtimer_hook(
      [](void *) {
        if (doomed) TEDispose(doomed), doomed = nullptr;
      },
      nullptr);
  TEClick(at(0, 1), false, te);
  EXPECT_EQ(doomed, nullptr);
  te = nullptr;
  tb_set_eventtimer_hook(nullptr, nullptr);
}

}  // namespace

namespace {

// The point of an offset: its left edge on the bottom of its line; offsets past the text stay
// at its end.
TEST_F(TextEdit, PointOfAnOffset) {
  set("hello world again");
  const int16_t lh = (*te)->lineHeight;
  struct Case {
    int16_t offset;
    int h, v;
  } cases[] = {{0, 0, lh}, {3, 3 * cw, lh}, {6, 0, 2 * lh}, {8, 2 * cw, 2 * lh}, {17, 5 * cw, 3 * lh}, {99, 5 * cw, 3 * lh}, {-4, 0, lh}};
  for (const Case &c : cases) {
    const Point p = TEGetPoint(c.offset, te);
    EXPECT_EQ(p.h, c.h) << c.offset;
    EXPECT_EQ(p.v, c.v) << c.offset;
  }
}

}  // namespace
