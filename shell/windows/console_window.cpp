// The console window: a banner band over the console's lines, drawn from the line store on the
// main thread; it follows the newest line, scrolls by its bars, the wheel and keys, selects
// whole lines with the mouse, and copies, clears and saves them.
#include "shell/windows/console_window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_filedialog.h"
#include "kernel/kernel_internal.h"
#include "shell/shell_internal.h"
#include "toolbox/controls.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/scrap.h"

namespace {

constexpr int kBandHeight = 17;  // the banner's grey band; a rule under it
constexpr int kTextTop = 19;
constexpr int kBarWidth = 15;
constexpr int kTextLeft = 4;
constexpr uint32_t kTypeText = 0x54455854;  // 'TEXT'
const char kBuiltinBanner[] = "Kel 4 runtime";

struct ConsoleWindow {
  WindowPtr win = nullptr;
  ControlHandle vbar = nullptr, hbar = nullptr;
  // Line numbers count from the oldest line still held, so they move down when the store drops
  // lines; follow_store makes up for that.
  long top = 0;               // first line shown
  long hoffset = 0;           // pixels scrolled to the left
  // A perpage of -1 means not measured yet; measure makes it at least 1.
  long lineheight = 12, baseline = 10, perpage = -1;
  long count = 0;             // lines as last seen
  // The store's running counters as last read; follow_store compares them with the new ones to
  // learn what happened in between.
  long dropped = 0, clears = 0;
  long widestpixels = 0;
  // Both ends are included, and -1 means none. The anchor is the end that stays put while a drag
  // or a Shift-click moves the other.
  long selfirst = -1, sellast = -1, anchor = -1;
  std::string banner;
};

ConsoleWindow cw;

// Runs with the window as the current port, then restores the port.
template <typename F>
void in_window(F f) {
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(cw.win);
  TextFont(int16_t(kel_settings.deffont));
  TextSize(int16_t(kel_settings.deffontsize));
  TextFace(0);
  f();
  MacSetPort(saved);
}

int width() { return cw.win->portRect.right - cw.win->portRect.left; }
int height() { return cw.win->portRect.bottom - cw.win->portRect.top; }

Rect text_area() {
  return Rect{int16_t(kTextTop), 0, int16_t(height() - kBarWidth), int16_t(width() - kBarWidth)};
}

long vertical_max() { return std::max(0L, cw.count - 1 - cw.perpage + 2); }

// Font metrics, lines per page and the bars' places, in the window's port.
void measure() {
  FontInfo fi;
  GetFontInfo(&fi);
  // At least 1, because perpage and line_at divide by it.
  cw.lineheight = std::max(1, fi.ascent + fi.descent + fi.leading);
  // The leading is counted above the letters, so the baseline sits lower in the row.
  cw.baseline = fi.ascent + fi.leading;
  // The 34 pixels are the 19 above the text and the 15 of the lower bar. A height of 334 with
  // 12-pixel lines gives 300 / 12 = 25 whole lines.
  cw.perpage = std::max(1L, long(height() - 34) / cw.lineheight);
  const int w = width(), h = height();
  // Each bar is 16 pixels thick but starts 15 from the edge, so its outer border falls just
  // outside the content. The lengths leave the corner free for the grow icon.
  MoveControl(cw.vbar, int16_t(w - kBarWidth), -1);
  SizeControl(cw.vbar, 16, int16_t(h - kBarWidth + 1));
  MoveControl(cw.hbar, -1, int16_t(h - kBarWidth));
  SizeControl(cw.hbar, int16_t(w - kBarWidth + 1), 16);
}

// The bars' ranges and values from the line store's size and the widest line.
void set_bars() {
  const long vmax = vertical_max();
  if (vmax == 0) cw.top = 0;
  // This clamp is what lets the callers pass any top, even a negative one, and then rely on this
  // method.
  cw.top = std::clamp(cw.top, 0L, vmax);
  // Control values are 16 bits wide, so the range stops at 32767 however many lines there are.
  SetControlMaximum(cw.vbar, int16_t(std::min(vmax, 32767L)));
  SetControlValue(cw.vbar, int16_t(cw.top));
  // The 19 pixels are the bar and the left margin. A widest line of 700 pixels in a window 419
  // wide can scroll by 700 - 400 = 300.
  const long hmax = std::max(0L, cw.widestpixels - (width() - 19));
  cw.hoffset = std::clamp(cw.hoffset, 0L, hmax);
  SetControlMaximum(cw.hbar, int16_t(std::min(hmax, 32767L)));
  SetControlValue(cw.hbar, int16_t(cw.hoffset));
}

void invalidate_text() {
  in_window([] {
    Rect r = text_area();
    InvalRect(&r);
  });
}

// Reads the store's size; keeps the place and the selection on the same lines when the oldest
// lines were dropped, and forgets the selection when the store was cleared.
void follow_store() {
  t_consoleview v;
  console_view(&v);
  const long shift = v.dropped - cw.dropped;
  if (shift) {
    // May go below zero when the lines in view were dropped; set_bars brings it back to 0.
    cw.top -= shift;
    cw.selfirst -= shift;
    cw.sellast -= shift;
    cw.anchor -= shift;
    // With 5 lines dropped, a selection of 3 to 8 becomes -2 to 3 and is then cut to 0 to 3. One
    // of 1 to 4 ends at -1 and is forgotten, as is the absence of a selection, which the shift has
    // also moved below -1.
    if (cw.sellast < 0) cw.selfirst = cw.sellast = cw.anchor = -1;
    cw.selfirst = std::max(cw.selfirst, cw.sellast < 0 ? -1L : 0L);
  }
  // Comes after the shift, so that a clear overrides whatever the dropped lines did to the place
  // and the selection.
  if (v.clears != cw.clears) {
    cw.selfirst = cw.sellast = cw.anchor = -1;
    cw.top = cw.hoffset = 0;
    cw.widestpixels = 0;
  }
  // Stored only after both comparisons, or the changes would go unnoticed.
  cw.dropped = v.dropped;
  cw.clears = v.clears;
  cw.count = v.count;
  if (v.widestline >= 0) {
    std::vector<std::string> w = console_lines(v.widestline, 1);
    // TextWidth takes a 16-bit length, so a longer line is measured by its first 32767 bytes; draw
    // cuts it at the same point.
    if (!w.empty()) cw.widestpixels = TextWidth(w[0].data(), 0, int16_t(std::min<size_t>(w[0].size(), 32767)));
  } else {
    cw.widestpixels = 0;
  }
}

// The redraw element: the window follows the newest line.
void redraw() {
  if (!cw.win) return;
  in_window([] {
    if (cw.perpage < 0) measure();
    follow_store();
    // Goes to the end whatever the user had scrolled to, with the last line at the bottom of the
    // page and no blank row: 100 lines at 20 per page give 80.
    cw.top = std::max(0L, cw.count - cw.perpage);
    set_bars();
    Rect r = text_area();
    InvalRect(&r);
  });
}

void draw() {
  if (cw.perpage < 0) {
    measure();
    follow_store();
    set_bars();
  }
  const Rect all = cw.win->portRect;
  EraseRect(&all);
  RGBColor grey{60000, 60000, 60000}, black{0, 0, 0};
  Rect band{0, 0, int16_t(kBandHeight), all.right};
  RGBForeColor(&grey);
  PaintRect(&band);
  RGBForeColor(&black);
  MoveTo(0, kBandHeight);
  LineTo(int16_t(width() - kBarWidth), kBandHeight);
  TextFont(3);
  TextSize(9);
  MoveTo(4, 12);
  DrawText(cw.banner.data(), 0, int16_t(cw.banner.size()));
  // Puts back the console's font after the banner's; the lines below are laid out with metrics
  // taken from it.
  TextFont(int16_t(kel_settings.deffont));
  TextSize(int16_t(kel_settings.deffontsize));
  const Rect area = text_area();
  RgnHandle saved = NewRgn();
  // The clip keeps long or scrolled lines off the banner and the bars. It has to be restored
  // before the controls and the grow icon are drawn, as they lie outside the text area.
  GetClip(saved);
  ClipRect(&area);
  // One line more than fits, to fill the partial row at the bottom.
  const std::vector<std::string> lines = console_lines(cw.top, cw.perpage + 1);
  for (size_t i = 0; i < lines.size(); i++) {
    const int y = kTextTop + int(i) * int(cw.lineheight);
    MoveTo(int16_t(kTextLeft - cw.hoffset), int16_t(y + cw.baseline));
    DrawText(lines[i].data(), 0, int16_t(std::min<size_t>(lines[i].size(), 32767)));
    const long line = cw.top + long(i);
    // Without a selection both ends are -1, so no line passes. The inversion follows the text, so
    // that it turns the letters as well as the background.
    if (line >= cw.selfirst && line <= cw.sellast) {
      Rect sel{int16_t(y), area.left, int16_t(y + cw.lineheight), area.right};
      InvertRect(&sel);
    }
  }
  SetClip(saved);
  DisposeRgn(saved);
  DrawControls(cw.win);
  DrawGrowIcon(cw.win);
}

// Moves the text to a new top line and horizontal offset.
void scroll_to(long top, long hoffset) {
  cw.top = top;
  cw.hoffset = hoffset;
  // set_bars clamps both values, so callers need not check them against the ends.
  in_window([] { set_bars(); });
  invalidate_text();
}

void scroll_action(ControlHandle ctl, int16_t part) {
  const bool vertical = ctl == cw.vbar;
  // A page step leaves two lines of the old page in view: 25 per page moves by 23. Sideways it is
  // the full visible text width.
  const long page = vertical ? std::max(1L, cw.perpage - 2) : std::max(1, width() - 19);
  long delta = 0;
  switch (part) {
    case inUpButton: delta = vertical ? -1 : -8; break;
    case inDownButton: delta = vertical ? 1 : 8; break;
    case inPageUp: delta = -page; break;
    case inPageDown: delta = page; break;
    // The thumb already stands at its new value, so the difference from the current place makes
    // the scroll land there.
    case inThumb: delta = GetControlValue(ctl) - (vertical ? cw.top : cw.hoffset); break;
    default: return;
  }
  if (vertical)
    scroll_to(cw.top + delta, cw.hoffset);
  else
    scroll_to(cw.top, cw.hoffset + delta);
}

// The line under a local point, clipped to the lines there are.
long line_at(Point p) {
  long line = cw.top + (p.v - kTextTop) / cw.lineheight;
  // Needed because division rounds toward zero: a point at 10 gives (10 - 19) / 12 = 0, the top
  // line, while a drag above the text should reach the line before it.
  if (p.v < kTextTop) line = cw.top - 1;
  return std::clamp(line, 0L, std::max(0L, cw.count - 1));
}

void select_lines(long a, long b) {
  cw.selfirst = std::min(a, b);
  cw.sellast = std::max(a, b);
  invalidate_text();
}

// A press in the text selects its line; dragging extends the selection, Shift extends it from
// the last anchor.
void click_text(Point local, uint16_t modifiers) {
  if (cw.count == 0) {
    cw.selfirst = cw.sellast = cw.anchor = -1;
    invalidate_text();
    return;
  }
  const long line = line_at(local);
  // A negative anchor is one never set or one whose line was dropped; Shift then starts a new
  // selection.
  if (!(modifiers & shiftKey) || cw.anchor < 0) cw.anchor = line;
  select_lines(cw.anchor, line);
  while (WaitMouseUp()) {
    // The window may be reset while the button is held, and in_window would then use a null
    // pointer.
    if (!cw.win) return;
    Point p;
    in_window([&] { GetMouse(&p); });
    select_lines(cw.anchor, line_at(p));
  }
}

void mouse_down(EventRecord *ev, int16_t part) {
  switch (part) {
    case inContent: {
      // A press in a window behind others only brings it forward; it neither scrolls nor selects.
      if (cw.win != FrontWindow()) {
        SelectWindow(cw.win);
        return;
      }
      Point p = ev->where;
      ControlHandle ctl = nullptr;
      int16_t cpart = 0;
      in_window([&] {
        // Needs the window's port. p stays local afterwards, as click_text expects.
        GlobalToLocal(&p);
        cpart = FindControl(p, cw.win, &ctl);
        if (cpart) TrackControl(ctl, p, nullptr);
      });
      if (!cpart) click_text(p, ev->modifiers);
      return;
    }
    case inDrag: {
      Rect limit;
      tb_desktop_getrect(&limit);
      DragWindow(cw.win, ev->where, &limit);
      return;
    }
    case inGrow: {
      // The first two numbers are the smallest height and width.
      Rect limits{80, 120, 32767, 32767};
      const int32_t size = GrowWindow(cw.win, ev->where, &limits);
      // GrowWindow packs the width in the low word and the height in the high word; 0 means no
      // change.
      if (size) SizeWindow(cw.win, int16_t(size & 0xFFFF), int16_t(size >> 16), true);
      break;
    }
    case inGoAway:
      if (TrackGoAway(cw.win, ev->where)) HideWindow(cw.win);  // the console is never destroyed
      return;
    case inZoomIn:
    case inZoomOut:
      if (TrackBox(cw.win, ev->where, part)) ZoomWindow(cw.win, part, false);
      break;
    default:
      return;
  }
  // The size changed: new page and bars, all drawn anew.
  in_window([] {
    measure();
    set_bars();
    InvalRect(&cw.win->portRect);
  });
}

bool key_down(const EventRecord *ev) {
  // Codes 1 and 4 go to the two ends, 11 and 12 move by a page less one line, 28 and 29 sideways
  // by a single pixel, and 30 and 31 by a line. Other keys return false, leaving them to the
  // caller.
  const uint8_t c = uint8_t(ev->message & charCodeMask);
  long top = cw.top, h = cw.hoffset;
  switch (c) {
    case 1: top = 0; break;
    case 4: top = vertical_max(); break;
    case 11: top -= cw.perpage - 1; break;
    case 12: top += cw.perpage - 1; break;
    case 28: h -= 1; break;
    case 29: h += 1; break;
    case 30: top -= 1; break;
    case 31: top += 1; break;
    default: return false;
  }
  scroll_to(top, h);
  return true;
}

void pstring(const char *text, Str255 out) {
  // The length must fit in the one leading byte, so longer text is cut at 255.
  const size_t n = std::min<size_t>(std::strlen(text), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, text, n);
}

void make_window() {
  const int16_t *r = kel_settings.consolerect;
  Rect bounds{r[0], r[1], r[2], r[3]};
  const bool standalone = kel_settings.version & 0x4000;
  Str255 title;
  pstring(standalone ? "Status" : "Kel", title);
  // Made hidden; console_window_show makes it visible. If this fails, cw.win stays null and the
  // next open tries again.
  cw.win = NewCWindow(nullptr, &bounds, title, false, zoomDocProc, reinterpret_cast<WindowPtr>(-1), true, 0);
  if (!cw.win) return;
  Str255 banner;
  GetIndString(banner, 4005, 1);
  // The banner is empty when the string resource is absent, and the built-in text takes its place.
  cw.banner = banner[0] ? std::string(reinterpret_cast<char *>(banner + 1), banner[0]) : kBuiltinBanner;
  Rect zero{0, 0, 16, 16};
  cw.vbar = NewControl(cw.win, &zero, nullptr, true, 0, 0, 0, scrollBarProc, 0);
  cw.hbar = NewControl(cw.win, &zero, nullptr, true, 0, 0, 0, scrollBarProc, 0);
  SetControlAction(cw.vbar, scroll_action);
  SetControlAction(cw.hbar, scroll_action);
  t_consoleview v;
  console_view(&v);
  // Taken before follow_store runs, so that lines dropped before the window existed do not count
  // as a shift.
  cw.dropped = v.dropped;
  cw.clears = v.clears;
  in_window([] {
    measure();
    follow_store();
    cw.top = std::max(0L, cw.count - cw.perpage);
    set_bars();
  });
  console_setredrawhook(redraw);
}

}  // namespace

void console_window_open(void) {
  if (!cw.win) make_window();
  if (cw.win && kel_settings.kelwindowvisible) console_window_show();
}

void console_window_show(void) {
  if (!cw.win) return;
  // Behind the front window, so a document being worked on stays in front.
  WindowPtr front = FrontWindow();
  // FrontWindow is null when no window is shown; then there is nothing to go behind.
  if (front && front != cw.win) SendBehind(cw.win, front);
  MacShowWindow(cw.win);
  redraw();
}

WindowPtr console_window(void) { return cw.win; }

bool console_window_event(EventRecord *ev) {
  if (!cw.win || !ev) return false;
  switch (ev->what) {
    case updateEvt:
      if (reinterpret_cast<WindowPtr>(ev->message) != cw.win) return false;
      // Between BeginUpdate and EndUpdate drawing is limited to the invalid part, which is also
      // marked as done; otherwise the update event would keep coming back.
      BeginUpdate(cw.win);
      in_window(draw);
      EndUpdate(cw.win);
      return true;
    case activateEvt: {
      if (reinterpret_cast<WindowPtr>(ev->message) != cw.win) return false;
      // 0 makes the bars active and 255 dims them.
      const int16_t state = (ev->modifiers & activeFlag) ? 0 : 255;
      in_window([state] {
        HiliteControl(cw.vbar, state);
        HiliteControl(cw.hbar, state);
      });
      return true;
    }
    case mouseDown: {
      WindowPtr hit = nullptr;
      const int16_t part = FindWindow(ev->where, &hit);
      if (hit != cw.win) return false;
      mouse_down(ev, part);
      return true;
    }
    case keyDown:
    case autoKey:
      // Command keys are refused so that they can serve as menu shortcuts.
      if (FrontWindow() != cw.win || (ev->modifiers & cmdKey)) return false;
      return key_down(ev);
    default:
      return false;
  }
}

void console_copy(void) {
  std::vector<std::string> lines;
  if (cw.selfirst >= 0)
    lines = console_lines(cw.selfirst, cw.sellast - cw.selfirst + 1);
  else
    lines = console_lines(0, console_linecount());
  std::string text;
  for (const std::string &l : lines) text += l + "\n";
  text += '\0';
  ZeroScrap();
  // The size counts the final NUL: the lines "a" and "b" give 5 bytes.
  PutScrap(int32_t(text.size()), kTypeText, text.data());
}

void console_saveas(void) {
  char name[KEL_MAX_FILENAME] = "";
  short path = 0;
  // A nonzero result ends the command with nothing saved.
  if (saveas_dialog(name, &path, nullptr)) return;
  object_method(console_object(), gensym("saveto"), name, (void *)(intptr_t)path);
}

void console_window_selection(long *first, long *last) {
  if (first) *first = cw.selfirst;
  if (last) *last = cw.sellast;
}

long console_window_topline(void) { return cw.top; }

void console_window_reset(void) {
  // The hook goes first, so the console cannot call redraw while the window is being disposed. The
  // bars go with the window, and the fresh cw makes a later open start from nothing.
  console_setredrawhook(nullptr);
  if (cw.win) DisposeWindow(cw.win);
  cw = ConsoleWindow{};
}
