// The Window Manager on the headless desktop: order, activation, part codes, update regions,
// drag, grow, zoom, close, visible parts and the composite, with injected input.
#include <thread>
#include "thread_test.h"
#include <vector>

#include "platform/toolbox/host_internal.h"
#include "toolbox/controls.h"
#include "ui_fixture.h"

namespace {

// Opens windows on a freshly reset desktop, posts input and compares what the window calls answer,
// the events that follow and the resulting pixels. The tracking tests share one pattern:
// press_path queues a whole press, next is called until the mouseDown comes out, and the tracking
// call then uses up the moves and the release still queued. Window order is compared as text:
// order joins the titles from front to back, so one-letter titles give strings such as "FBA".
class Windows : public UiTest {};

std::string title_of(WindowPtr w) {
  Str255 t;
  GetWTitle(w, t);
  return std::string(reinterpret_cast<char *>(t + 1), t[0]);
}

std::string order() {
  std::string s;
  for (WindowPtr w = GetWindowList(); w; w = GetNextWindow(w)) s += title_of(w);
  return s;
}

TEST_F(Windows, FloatingWindowsStayAboveAndActivationFollowsTheFrontDocument) {
  WindowPtr a = window(100, 100, 200, 200, "A");
  // activations drains the pending activate events, so each of these checks sees only the changes
  // since the one before. Leaving one out would add its text to the next.
  EXPECT_EQ(activations(), "+A");
  WindowPtr b = window(150, 150, 250, 250, "B");
  EXPECT_EQ(activations(), "-A+B");
  WindowPtr f = window(300, 100, 400, 150, "F", floatProc);
  EXPECT_EQ(activations(), "");  // floating windows are not activated
  EXPECT_EQ(order(), "FBA");
  EXPECT_EQ(FrontWindow(), f);
  EXPECT_EQ(FrontNonFloatingWindow(), b);

  SelectWindow(a);
  EXPECT_EQ(order(), "FAB");
  EXPECT_EQ(activations(), "-B+A");
  EXPECT_TRUE(reinterpret_cast<WindowPeek>(a)->hilited);
  EXPECT_FALSE(reinterpret_cast<WindowPeek>(b)->hilited);

  SendBehind(a, nullptr);
  EXPECT_EQ(order(), "FBA");
  EXPECT_EQ(activations(), "-A+B");

  // Hiding takes B out of activation but not out of the window list, which is why it still appears
  // in the orders below.
  HideWindow(b);
  EXPECT_EQ(FrontNonFloatingWindow(), a);
  EXPECT_EQ(activations(), "-B+A");
  // A new window in front of its layer never goes above the floating ones.
  window(10, 30, 50, 60, "C");
  EXPECT_EQ(order(), "FCBA");
  EXPECT_EQ(activations(), "-A+C");
  // Closing the active window activates the next; its own pending events vanish with it.
  DisposeWindow(reinterpret_cast<WindowPtr>(GetNextWindow(f)));
  // The window behind F was C. With C gone, A is the first visible document, as B is still hidden,
  // and no "-C" is reported for the closed window.
  EXPECT_EQ(activations(), "+A");
  EXPECT_EQ(order(), "FBA");
}

TEST_F(Windows, FindWindowAnswersEachPart) {
  WindowPtr back = window(100, 100, 300, 250, "back");
  WindowPtr front = window(250, 200, 400, 300, "front", noGrowDocProc);
  struct Case {
    int h, v;
    int16_t part;
    WindowPtr w;
  } cases[] = {
      {5, 5, inMenuBar, nullptr},     {10, 500, inDesk, nullptr},   {150, 150, inContent, back},
      {200, 90, inDrag, back},        {99, 150, inDrag, back},      {260, 240, inContent, front},
      {295, 245, inContent, front},  // the back window's grow box lies under the front window
      {600, 600, inDesk, nullptr},
  };
  // Some points lie just off the content: (200, 90) is in the title bar above the back window's
  // top at 100, and (99, 150) is on its frame, one pixel left of the content; both drag. (260,
  // 240) is inside both windows, and the front one answers.
  for (const Case &c : cases) {
    WindowPtr w = nullptr;
    EXPECT_EQ(FindWindow(pt(c.h, c.v), &w), c.part) << c.h << "," << c.v;
    EXPECT_EQ(w, c.w) << c.h << "," << c.v;
  }
  SelectWindow(back);
  WindowPtr w;
  EXPECT_EQ(FindWindow(pt(295, 245), &w), inGrow);
  EXPECT_EQ(FindWindow(pt(110, 88), &w), inGoAway);
  EXPECT_EQ(FindWindow(pt(287, 88), &w), inZoomOut);
  // The close box of an inactive window is not hit: its title bar drags.
  MacMoveWindow(front, 350, 200, false);
  EXPECT_EQ(FindWindow(pt(360, 190), &w), inDrag);
  EXPECT_EQ(w, front);
}

TEST_F(Windows, UpdateRegionsGatherInvalidationsAndBeginUpdateClipsDrawing) {
  WindowPtr w = window(100, 100, 200, 180, "W");
  // Activate events come before updates, so they are taken out first for next to return the
  // update.
  activations();
  EventRecord ev = next();
  ASSERT_EQ(ev.what, updateEvt);  // a new window draws all of its content
  EXPECT_EQ(ev.message, uintptr_t(w));
  // The BeginUpdate and EndUpdate pair empties the update region even with nothing drawn between
  // them; without it the same update event would be reported again.
  BeginUpdate(w);
  EndUpdate(w);
  EXPECT_NE(next().what, updateEvt);

  MacSetPort(w);
  Rect a = rect(10, 10, 20, 20), b = rect(15, 15, 40, 30);
  InvalRect(&a);
  InvalRect(&b);
  // The cast to a const reference allows the address of a temporary to be taken; the temporary
  // lives until the end of the statement, which is long enough for the call.
  ValidRect(&(const Rect &)rect(30, 15, 40, 30));
  ev = next();
  ASSERT_EQ(ev.what, updateEvt);
  Rect bounds;
  GetRegionBounds(reinterpret_cast<WindowPeek>(w)->updateRgn, &bounds);  // global
  // a covers 10 to 20 both ways and b reaches to (40, 30). Taking out columns 30 to 40 leaves
  // bounds of 10 to 30 both ways, and the window's origin at (100, 100) makes that 110 to 130 in
  // global coordinates.
  EXPECT_TRUE(MacEqualRect(&bounds, &(const Rect &)rect(110, 110, 130, 130)));
  BeginUpdate(w);
  Rect all = rect(0, 0, 100, 80);
  PaintRect(&all);
  EndUpdate(w);
  RGBColor c;
  // GetCPixel takes local coordinates: (12, 12) lies in a, (35, 20) in the part validated again,
  // and (50, 50) was never invalidated. The paint covered the whole content, so only the clip can
  // account for the difference.
  GetCPixel(12, 12, &c);
  EXPECT_EQ(c.red, 0);  // inside the update region: painted
  GetCPixel(35, 20, &c);
  EXPECT_EQ(c.red, 0xFFFF);  // validated again before the update: untouched
  GetCPixel(50, 50, &c);
  EXPECT_EQ(c.red, 0xFFFF);
  EXPECT_NE(next().what, updateEvt);

  // Growing exposes strips that need drawing; what was drawn stays.
  SizeWindow(w, 120, 80, true);
  GetRegionBounds(reinterpret_cast<WindowPeek>(w)->updateRgn, &bounds);
  // The width grows from 100 to 120 at the same height, so only the strip from 200 to 220 is new.
  EXPECT_TRUE(MacEqualRect(&bounds, &(const Rect &)rect(200, 100, 220, 180)));
  GetCPixel(12, 12, &c);
  EXPECT_EQ(c.red, 0);
  MacSetPort(nullptr);
}

TEST_F(Windows, ManyInvalidationsMergeInOnePass) {
  WindowPtr w = window(0, 30, 1000, 700, "W");
  MacSetPort(w);
  // The left edge repeats every 990 steps and the top every 660, so the pair repeats every 1,980.
  // The 20,000 calls therefore mix overlapping, separate and repeated rectangles.
  for (int i = 0; i < 20000; ++i) {
    Rect r = rect((i * 7) % 990, (i * 13) % 660, (i * 7) % 990 + 5, (i * 13) % 660 + 3);
    InvalRect(&r);
  }
  EventRecord ev = next();
  while (ev.what == activateEvt) ev = next();
  EXPECT_EQ(ev.what, updateEvt);
  EXPECT_FALSE(EmptyRgn(reinterpret_cast<WindowPeek>(w)->updateRgn));
  MacSetPort(nullptr);
}

int timer_calls = 0;
void count_timer(void *) { ++timer_calls; }

TEST_F(Windows, DragMovesByThePointerAndKeepsTheEventTimerRunning) {
  WindowPtr a = window(100, 100, 200, 200, "A");
  WindowPtr b = window(300, 100, 400, 200, "B");
  timer_calls = 0;
  tb_set_eventtimer_hook(count_timer, nullptr);
  press_path(pt(150, 90), {pt(160, 95), pt(170, 100), pt(180, 120), pt(190, 130)});
  EventRecord ev;
  do ev = next();
  while (ev.what != mouseDown);
  WindowPtr hit;
  ASSERT_EQ(FindWindow(ev.where, &hit), inDrag);
  ASSERT_EQ(hit, a);
  // Taken after the wait for the mouse press, so timer calls made while waiting do not count
  // towards the drag.
  const int before = timer_calls;
  Rect limit = rect(0, 20, 1024, 768);
  DragWindow(hit, ev.where, &limit);
  EXPECT_GE(timer_calls - before, 5);  // one call per tracking step at least
  Point origin{0, 0};
  MacSetPort(a);
  LocalToGlobal(&origin);
  // The pointer went from (150, 90) to (190, 130), so the origin moves by 40 both ways from (100,
  // 100).
  EXPECT_EQ(origin.h, 140);
  EXPECT_EQ(origin.v, 140);
  EXPECT_EQ(FrontNonFloatingWindow(), a);  // dragging selects

  // Released outside the limit: no move. With the command key: no selection either.
  SelectWindow(b);
  press_path(pt(150, 130), {pt(900, 700)}, cmdKey);
  do ev = next();
  while (ev.what != mouseDown);
  // The release at (900, 700) lies outside this limit of 500 by 500.
  Rect small = rect(0, 20, 500, 500);
  DragWindow(a, ev.where, &small);
  // The current port is still A, so this converts A's origin again. It has to be reset to zero
  // first because LocalToGlobal overwrites the point in place.
  origin = Point{0, 0};
  LocalToGlobal(&origin);
  EXPECT_EQ(origin.h, 140);
  EXPECT_EQ(FrontNonFloatingWindow(), b);
  MacSetPort(nullptr);
}

// Patch code run by the event timer during a drag disposes of the window being dragged: the
// drag ends without touching it.
TEST_F(Windows, ADragEndsQuietlyWhenPatchCodeDisposesTheWindow) {
  // Static because the hook is a plain function pointer and its lambda cannot capture a local.
  static WindowPtr doomed;
  doomed = window(100, 100, 200, 200, "A");
  press_path(pt(150, 90), {pt(160, 95), pt(170, 100)});
  EventRecord ev;
  do ev = next();
  while (ev.what != mouseDown);
  WindowPtr hit;
  ASSERT_EQ(FindWindow(ev.where, &hit), inDrag);
  tb_set_eventtimer_hook(
      [](void *) {
        // Setting it to null makes the timer calls after the first do nothing.
        if (doomed) DisposeWindow(doomed), doomed = nullptr;
      },
      nullptr);
  DragWindow(hit, ev.where, nullptr);
  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(GetWindowList(), nullptr);
  tb_set_eventtimer_hook(nullptr, nullptr);
}

TEST_F(Windows, GrowAnswersTheClampedSizeAndZoomTogglesStates) {
  WindowPtr w = window(100, 100, 300, 250, "W");
  Rect limits = rect(80, 60, 250, 400);  // min width 80, min height 60, max 250 x 400
  press_path(pt(295, 245), {pt(320, 260), pt(400, 270)});
  EventRecord ev;
  do ev = next();
  while (ev.what != mouseDown);
  // The answer packs the height in the high 16 bits and the width in the low 16. The last point is
  // 105 right of the press and 25 below it.
  int32_t size = GrowWindow(w, ev.where, &limits);
  EXPECT_EQ(size & 0xFFFF, 250);     // width 200 + 105, clamped to 250
  EXPECT_EQ(size >> 16, 150 + 25);   // height
  // GrowWindow only answers a size and leaves the window alone, so the grow box is still at (295,
  // 245). A release where the press began changes nothing, which is answered as 0.
  press_path(pt(295, 245), {pt(296, 246), pt(295, 245)});
  do ev = next();
  while (ev.what != mouseDown);
  EXPECT_EQ(GrowWindow(w, ev.where, &limits), 0);

  ZoomWindow(w, inZoomOut, true);
  Rect c = w->portRect;
  Rect gray;
  GetRegionBounds(GetGrayRgn(), &gray);
  EXPECT_GT(c.right - c.left, 900);
  WindowPtr hit;
  // The zoomed window reaches across the desktop, which moves its zoom box to the far right: the
  // sum gives 1007 across and 7 below the menu bar's height.
  Point zoomBox = pt(1024 - 3 - 1 - 8 - 5, kMenuBarHeight + 3 + 4);
  EXPECT_EQ(FindWindow(zoomBox, &hit), inZoomIn);
  ZoomWindow(w, inZoomIn, true);
  c = w->portRect;
  // Zooming back in returns to the size from before the zoom, 200 by 150.
  EXPECT_EQ(c.right - c.left, 200);
  EXPECT_EQ(c.bottom - c.top, 150);
}

TEST_F(Windows, CloseBoxTracksReleaseInsideOrOutside) {
  WindowPtr w = window(100, 100, 300, 250, "W");
  press_path(pt(110, 88), {pt(111, 89)});
  EventRecord ev;
  do ev = next();
  while (ev.what != mouseDown);
  EXPECT_TRUE(TrackGoAway(w, ev.where));
  press_path(pt(110, 88), {pt(200, 200)});
  do ev = next();
  while (ev.what != mouseDown);
  EXPECT_FALSE(TrackGoAway(w, ev.where));
  // Headless, with no input left, a tracking loop ends as a release where the pointer is.
  EXPECT_TRUE(TrackGoAway(w, pt(200, 200)) == false);
}

TEST_F(Windows, VisiblePartsAndTheCompositeShowTheFrontWindowOnTop) {
  WindowPtr back = window(100, 100, 300, 250, "back");
  WindowPtr front = window(200, 200, 400, 300, "front");
  RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
  MacSetPort(back);
  RGBForeColor(&red);
  PaintRect(&back->portRect);
  MacSetPort(front);
  RGBForeColor(&blue);
  PaintRect(&front->portRect);
  MacSetPort(nullptr);

  RgnHandle vis = NewRgn();
  tb_window_visregion(back, vis);
  EXPECT_TRUE(PtInRgn(pt(150, 150), vis));
  // (250, 220) is inside both windows, so it belongs to the front one and is missing from the back
  // window's visible region.
  EXPECT_FALSE(PtInRgn(pt(250, 220), vis));
  DisposeRgn(vis);

  const PixMap *pm = tb_desktop_composite();
  ASSERT_NE(pm, nullptr);
  // A pixel takes four bytes; the first is skipped and the next three are red, green and blue. pm
  // is captured by reference, so after each new composite is assigned to it the lambda reads that
  // one.
  auto rgb = [&](int h, int v) {
    const auto *p = reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(v) * GetPixRowBytes(&const_cast<PixMap *&>(pm)) + size_t(h) * 4;
    return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  };
  EXPECT_EQ(rgb(150, 150), 0xFF0000u);
  EXPECT_EQ(rgb(250, 220), 0x0000FFu);
  EXPECT_EQ(rgb(600, 600), 0x808080u);  // the desktop
  SelectWindow(back);
  pm = tb_desktop_composite();
  EXPECT_EQ(rgb(250, 220), 0xFF0000u);
  // The window moves by 400 and 200, so (650, 450) falls in its content. The blue is expected
  // without painting again.
  MacMoveWindow(front, 600, 400, false);
  pm = tb_desktop_composite();
  EXPECT_EQ(rgb(650, 450), 0x0000FFu);
}

TEST_F(Windows, WidthBeyondTheRowBytesFieldComposites) {
  tb_desktop_setsize(5000, 300);
  WindowPtr w = window(4500, 100, 4900, 200, "far");
  RGBColor red{0xFFFF, 0, 0};
  MacSetPort(w);
  RGBForeColor(&red);
  PaintRect(&w->portRect);
  MacSetPort(nullptr);
  const PixMap *pm = tb_desktop_composite();
  ASSERT_NE(pm, nullptr);
  PixMap *m = const_cast<PixMap *>(pm);
  // 5,000 pixels of four bytes make 20,000 bytes a row. The 16-bit field of a PixMap keeps its top
  // two bits for flags and so holds at most 16,383, which is why the row size is asked for through
  // GetPixRowBytes.
  EXPECT_EQ(GetPixRowBytes(&m), 20000);
  const auto *p = reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(150) * 20000 + size_t(4700) * 4;
  EXPECT_EQ(p[1], 0xFF);
  EXPECT_EQ(p[3], 0x00);
}

TEST_F(Windows, EventsComeActivateFirstThenInputThenUpdates) {
  WindowPtr w = window(100, 100, 200, 200, "W");
  EXPECT_EQ(activations(), "+W");
  // The key is posted before the switch to the background, yet the activate event must overtake
  // it; the key and the switch then keep their posted order.
  tb_post_key(keyDown, 'a', 0, cmdKey);
  tb_post_appactive(false);
  // Going to the background deactivates the active window first.
  EventRecord ev = next();
  EXPECT_EQ(ev.what, activateEvt);
  EXPECT_FALSE(ev.modifiers & activeFlag);
  EXPECT_FALSE(reinterpret_cast<WindowPeek>(w)->hilited);
  ev = next();
  EXPECT_EQ(ev.what, keyDown);
  EXPECT_EQ(ev.message & charCodeMask, uintptr_t('a'));
  EXPECT_TRUE(ev.modifiers & cmdKey);
  ev = next();
  EXPECT_EQ(ev.what, osEvt);
  EXPECT_EQ(ev.message & resumeFlag, 0u);
  ev = next();
  EXPECT_EQ(ev.what, updateEvt);
  EXPECT_EQ(ev.message, uintptr_t(w));
  BeginUpdate(w);
  EndUpdate(w);
  EXPECT_FALSE(WaitNextEvent(everyEvent, &ev, 0, nullptr));
  EXPECT_EQ(ev.what, nullEvent);
  // In the Toolbox this bit is set while the mouse button is up.
  EXPECT_TRUE(ev.modifiers & btnState);
  // Coming back activates it again, then resumes.
  tb_post_appactive(true);
  // This takes only activate events, so the resume event stays queued for the next call.
  EXPECT_EQ(activations(), "+W");
  ev = next();
  EXPECT_EQ(ev.what, osEvt);
  EXPECT_EQ(ev.message & resumeFlag, uintptr_t(resumeFlag));
  EXPECT_TRUE(reinterpret_cast<WindowPeek>(w)->hilited);
}

std::vector<std::pair<int32_t, std::string>> internal_seen;
// A null pointer is recorded as the text "(null)", since a std::string cannot be built from null.
void record_internal(int32_t kind, const char *data, void *) { internal_seen.emplace_back(kind, data ? data : "(null)"); }

KEL_THREAD_TEST_F(Windows, InternalMessagesFromAnyThreadReachTheHookOnThePump) {
  internal_seen.clear();
  tb_set_internal_hook(record_internal, nullptr);
  std::thread t([] {
    tb_post_internal(kInternalOpenPath, "/tmp/a patch.kel");
    tb_post_internal(kInternalQuitRequest, nullptr);
  });
  // Joining first means both messages are posted before the pump runs. The single WaitNextEvent
  // below then has to deliver both, in posted order.
  t.join();
  EventRecord ev;
  WaitNextEvent(everyEvent, &ev, 0, nullptr);
  ASSERT_EQ(internal_seen.size(), 2u);
  EXPECT_EQ(internal_seen[0], std::make_pair(int32_t(kInternalOpenPath), std::string("/tmp/a patch.kel")));
  EXPECT_EQ(internal_seen[1], std::make_pair(int32_t(kInternalQuitRequest), std::string("(null)")));
}

}  // namespace
