// TextEdit: wrapping and line starts, typing, clicks and drag selection, the scraps, undo.
#include <cstring>
#include <string>

#include "canvas.h"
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

TEST_F(TextEdit, TextIsBoundedByTheLengthField) {
  std::string big(40000, 'x');
  TESetText(big.data(), int32_t(big.size()), te);
  EXPECT_EQ((*te)->teLength, teMaxLength);
  TEKey('y', te);
  EXPECT_EQ((*te)->teLength, teMaxLength);
  TESetSelect(-5, 99999, te);
  EXPECT_EQ((*te)->selStart, 0);
  EXPECT_EQ((*te)->selEnd, teMaxLength);
}

}  // namespace
