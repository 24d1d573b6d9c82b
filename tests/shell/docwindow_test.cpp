// Which document window is active: the seven rules for shows, activations, clicks, presses on
// a window's frame, order changes and drawing as active, as a table of cases on three document
// windows (C with clickselects) and a floating one.
#include <functional>

#include "shell/docwindow.h"
#include "wind_fixture.h"

namespace {

// Runs a table of actions on the docwindow functions and compares three results for each: the
// answer, the active document window and the front one. The two windows are told apart because a
// window can become active without being raised. Before each case the loop puts A in front and
// active again, so a case does not depend on the one before it. SetUp makes the document windows
// from back to front, which leaves A before B and C.
class DocWindow : public WindTest {
 protected:
  void SetUp() override {
    WindTest::SetUp();
    c = make(400, 40, 500, 140, WIND_PATCHERFLAGS | WIND_CLICKSELECTS | WIND_SHOW, "C");
    b = make(200, 40, 300, 140, WIND_PATCHERFLAGS | WIND_SHOW, "B");
    a = make(10, 40, 110, 140, WIND_PATCHERFLAGS | WIND_SHOW, "A");
    // F is made last but does not count as the front document window: FrontNonFloatingWindow()
    // passes over floating ones.
    f = make(600, 40, 700, 90, WIND_FLOATING | WIND_SHOW, "F");
  }
  t_wind *a, *b, *c, *f;
};

TEST_F(DocWindow, TheRulesPickOneActiveDocumentWindow) {
  struct Case {
    const char *what;
    // Rules without an answer return 0 here, so for them only the two titles tell anything.
    std::function<int()> act;  // its answer, where the rule answers
    int answer;
    const char *active;  // the active document window's title afterwards ("" none)
    const char *front;   // the front document window's title afterwards
  };
  auto title = [](WindowPtr w) -> std::string {
    const t_wind *x = wind_fromwindow(w);
    return x ? x->w_title : "";
  };
  // Raises the guard just around the call, so it is down again when the loop reads the titles and
  // sets up the next case. The inner lambda holds its own copy of fn, since the parameter is gone
  // by the time the case runs.
  auto guarded = [](std::function<int()> fn) {
    return [fn] {
      wind_changeguard++;
      const int r = fn();
      wind_changeguard--;
      return r;
    };
  };
  const Case cases[] = {
      {"1 a shown window becomes active", [&] { docwindow_shown(win(b)); return 0; }, 0, "B", "A"},
      {"1 a floating one does not", [&] { docwindow_shown(win(f)); return 0; }, 0, "A", "A"},
      {"2 another window does not take the activation", [&] { return int(docwindow_activate(win(b))); }, 0, "A", "A"},
      {"2 under the guard it does", guarded([&] { return int(docwindow_activate(win(b))); }), 1, "B", "A"},
      {"2 with none active it does",
       [&] {
         // The loop has just made A active, so the case clears that first; the same call with A
         // active answers 0.
         docwindow_setactive(nullptr);
         return int(docwindow_activate(win(b)));
       },
       1, "B", "A"},
      {"3 a click on another window does not activate it", [&] { return docwindow_mouseactivate(win(b)); }, kNoActivate, "A", "A"},
      {"3 unless it has clickselects", [&] { return docwindow_mouseactivate(win(c)); }, kActivate, "C", "C"},
      {"3 or the guard is set", guarded([&] { return docwindow_mouseactivate(win(b)); }), kActivate, "B", "B"},
      {"3 a floating window is activated without changing the document", [&] { return docwindow_mouseactivate(win(f)); },
       kActivate, "A", "A"},
      {"4 a press on the title bar activates and raises", [&] { docwindow_framepress(win(b), inDrag); return 0; }, 0, "B", "B"},
      {"4 a press on the close box too", [&] { docwindow_framepress(win(b), inGoAway); return 0; }, 0, "B", "B"},
      {"4 not a press in the content", [&] { docwindow_framepress(win(b), inContent); return 0; }, 0, "A", "A"},
      {"4 nor under the guard", guarded([&] { docwindow_framepress(win(b), inDrag); return 0; }), 0, "A", "A"},
      {"5 a press with All Windows Active off", [&] { docwindow_press(win(b), 0, false); return 0; }, 0, "B", "B"},
      {"5 not with it on", [&] { docwindow_press(win(b), 0, true); return 0; }, 0, "A", "A"},
      {"5 with it on and Ctrl", [&] { docwindow_press(win(b), cmdKey, true); return 0; }, 0, "B", "B"},
      {"6 another window keeps its place", [&] { return int(docwindow_keepsplace(win(b))); }, 1, "A", "A"},
      {"6 not one with clickselects", [&] { return int(docwindow_keepsplace(win(c))); }, 0, "A", "A"},
      {"6 not the active one", [&] { return int(docwindow_keepsplace(win(a))); }, 0, "A", "A"},
      {"6 not under the guard", guarded([&] { return int(docwindow_keepsplace(win(b))); }), 0, "A", "A"},
      {"7 a floating window always draws active", [&] { return int(docwindow_drawsactive(win(f), false)); }, 1, "A", "A"},
      {"7 another window draws inactive when told active", [&] { return int(docwindow_drawsactive(win(b), true)); }, 0, "A", "A"},
      {"7 the active one draws active when told inactive", [&] { return int(docwindow_drawsactive(win(a), false)); }, 1, "A", "A"},
      {"7 a clickselects window draws as told", [&] { return int(docwindow_drawsactive(win(c), true)); }, 1, "A", "A"},
      {"7 a hidden active window is forgotten",
       [&] {
         // With A hidden, B is drawn active as told, where the same call answered 0 before.
         // Drawing does not make B the active window: there is none afterwards.
         HideWindow(win(a));
         return int(docwindow_drawsactive(win(b), true));
       },
       1, "", "B"},
  };
  for (const Case &k : cases) {
    // Each case starts with A active and in front, B and C behind it.
    ShowWindow(win(a));
    wind_vis(c);
    wind_vis(b);
    wind_vis(a);
    // Set after the reordering, so that A is active whatever the wind_vis() calls did to the
    // active window.
    docwindow_setactive(win(a));
    EXPECT_EQ(k.act(), k.answer) << k.what;
    EXPECT_EQ(title(docwindow_active()), k.active) << k.what;
    EXPECT_EQ(title(FrontNonFloatingWindow()), k.front) << k.what;
  }
  // A window drawn active leaves every other document window drawn inactive.
  ShowWindow(win(a));
  docwindow_setactive(win(a));
  // B is highlighted by hand so that there is something to undo; without this its check below
  // could pass with nothing done. The call on A then clears it, and its answer is not needed.
  HiliteWindow(win(b), true);
  docwindow_drawsactive(win(a), false);
  EXPECT_TRUE(reinterpret_cast<WindowPeek>(win(a))->hilited);
  EXPECT_FALSE(reinterpret_cast<WindowPeek>(win(b))->hilited);
  EXPECT_FALSE(reinterpret_cast<WindowPeek>(win(c))->hilited);
}

}  // namespace
