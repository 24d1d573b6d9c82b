// The table window: a store's values as a dot plot with a tool palette (cross-hair switch,
// select, hand, pencil and line tools, zoom buttons per axis), scroll bars, readouts of the index
// and value under the mouse, and clipboard editing of index ranges as text.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kel/kel_systime.h"
#include "kernel/kernel_internal.h"
#include "objects/table_internal.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scrap.h"
#include "toolbox/windows.h"

namespace {

// Window coordinates of the plot's top left dot; the palette takes the 22 pixels on the left, so
// plot column c lies at h = 32 + c.
constexpr int kPlotLeft = 32, kPlotTop = 12;
constexpr int kPaletteWidth = 22, kPaletteHeight = 145;
constexpr uint32_t kTypeText = 0x54455854;  // 'TEXT'
// A zoom button held down steps again after this long; see zoom_drag.
constexpr int32_t kZoomRepeatMs = 450;
constexpr uint16_t kShift = 0x200, kCtrl = 0x100;

// Shifts of 32-bit values, wrapping as the plot geometry's arithmetic does.
int32_t shl(int32_t a, int n) { return int32_t(uint32_t(a) << n); }
// Rounds towards minus infinity, unlike division: -1 shifted by 3 stays -1, so a place before the
// start never turns into index or column 0.
int32_t shr(int32_t a, int n) { return a >> n; }

// One signed code per axis holds the zoom: 2 means zoomed out, 4 indices per column, and -3 means
// zoomed in, 8 pixels per index. At most one of the two shifts of an axis is therefore nonzero.
int xout(const t_tablestore *x) { return x->xzoom > 0 ? x->xzoom : 0; }
int xin(const t_tablestore *x) { return x->xzoom < 0 ? -x->xzoom : 0; }
int yout(const t_tablestore *x) { return x->yzoom > 0 ? x->yzoom : 0; }
int yin(const t_tablestore *x) { return x->yzoom < 0 ? -x->yzoom : 0; }

// Without a window the store's own rectangle stands in, so a layout can be worked out before a
// window exists.
int winwidth(const t_tablestore *x) { return x->window ? x->window->w_right - x->window->w_left : x->right - x->left; }
int winheight(const t_tablestore *x) { return x->window ? x->window->w_bottom - x->window->w_top : x->bottom - x->top; }

// Plot column to index. With hoffset 10 and zoomed out by 4, column 5 gives (10 + 5) * 4 = 60;
// with hoffset 8 and zoomed in by 8, it gives 13 / 8 = 1.
int32_t index_at(const t_tablestore *x, int32_t c) { return shr(shl(x->hoffset + c, xout(x)), xin(x)); }
// Rows count downwards from topvalue, so a larger row gives a smaller value.
int32_t value_at(const t_tablestore *x, int32_t r) { return x->topvalue - shr(shl(x->voffset + r, yout(x)), yin(x)); }
// The inverse of index_at: the leftmost column of the index's dot, negative when the index is
// scrolled off to the left.
int32_t column_of(const t_tablestore *x, int32_t i) { return shr(shl(i, xin(x)), xout(x)) - x->hoffset; }
int32_t row_of(const t_tablestore *x, int32_t v) { return shr(shl(x->topvalue - v, yin(x)), yout(x)) - x->voffset; }

// Width in pixels of the whole table at the present zoom, of which the plot shows plotw from
// hoffset on. 1000 values zoomed out by 4 make 250 pixels.
int32_t xextent(const t_tablestore *x) { return shl(shr(x->size, xout(x)), xin(x)); }
// A signed display needs as many rows again for the negative values.
int32_t yextent(const t_tablestore *x) {
  const int32_t e = shl(shr(x->range, yout(x)), yin(x));
  return x->signeddisplay ? e * 2 : e;
}
// Room for the plot after the margins, rounded down to whole dots: a window 300 wide leaves 218,
// which becomes 216 when dots are 8 pixels wide.
int32_t xavail(const t_tablestore *x, int zin) { return shl(shr(winwidth(x) - 82, zin), zin); }
int32_t yavail(const t_tablestore *x, int zin) { return shl(shr(winheight(x) - 39, zin), zin); }

Rect rect(int left, int top, int right, int bottom) {
  return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

// The value of row 0, a multiple of the zoom-out step: range 128 gives 127 at 1:1 and 124 when
// zoomed out by 4. value_at and row_of both measure from it, so it must be worked out again after
// a change of range or yzoom.
void recompute_top(t_tablestore *x) {
  const int32_t step = shl(1, yout(x));
  x->topvalue = (x->range / step) * step - step;
}

// Drawing happens in the window's port with the table's font; nothing while hidden.
struct InWindow {
  // The port is switched first, because the pen state, font and size belong to the current port.
  // Callers test ok before they draw; when it is false, nothing was changed and the destructor
  // does nothing.
  explicit InWindow(t_tablestore *x) {
    ok = x->window && x->window->w_vis && x->window->w_syswind;
    if (!ok) return;
    saved = wind_setport(x->window);
    GetPenState(&pen);
    TextFont(3);
    TextSize(9);
    TextMode(srcOr);
  }
  // Undone in reverse order: the pen goes back while this window's port is still current, then the
  // earlier port returns. Guards may therefore be nested, as when a click runs zoom_drag.
  ~InWindow() {
    if (!ok) return;
    SetPenState(&pen);
    if (saved) MacSetPort((GrafPtr)saved);
  }
  void *saved = nullptr;
  bool ok;
  PenState pen;
};

// ---- Dots, texts and the palette ----------------------------------------------------------

void drawdot(t_tablestore *x, int32_t index, int32_t value, bool draw) {
  const int32_t c = column_of(x, index), r = row_of(x, value);
  // Testing the top left corner is enough: plotw, ploth and the offsets are multiples of the dot
  // size, so a dot that starts inside also ends inside.
  if (c < 0 || c >= x->plotw || r < 0 || r >= x->ploth) return;
  Rect d = rect(kPlotLeft + c, kPlotTop + r, kPlotLeft + c + (1 << xin(x)), kPlotTop + r + (1 << yin(x)));
  Pattern p;
  if (draw)
    GetQDGlobalsBlack(&p);
  else
    GetQDGlobalsWhite(&p);
  // Erasing is painting the same rectangle white, so the caller must pass the old value, at the
  // same zoom and offsets it was drawn with.
  FillRect(&d, &p);
}

// The text of a value: a note name when note names are on and it is below 128.
void value_text(const t_tablestore *x, int32_t v, char *out, size_t n) {
  if (x->notenames && v < 128) {
    unsigned char p[16] = {};
    // The note name arrives as a Pascal string, with its length in the first byte and no
    // terminating zero to rely on, hence the explicit precision.
    midinote_topstr(v, p);
    std::snprintf(out, n, "%.*s", int(p[0]), reinterpret_cast<char *>(p + 1));
  } else {
    std::snprintf(out, n, "%ld", long(v));
  }
}

// Measured in the current port's font, so it gives the right width only inside an InWindow.
int text_width(const char *s) { return TextWidth(s, 0, int16_t(std::strlen(s))); }

// Draws a text at a baseline and answers the rectangle it covers.
Rect draw_text(const char *s, int h, int baseline) {
  // The rectangle comes from the same font metrics as the drawing, so a readout can later be
  // erased exactly from the value returned here.
  FontInfo fi;
  GetFontInfo(&fi);
  MoveTo(int16_t(h), int16_t(baseline));
  DrawText(s, 0, int16_t(std::strlen(s)));
  return rect(h, baseline - fi.ascent, h + text_width(s), baseline + fi.descent + 1);
}

// Pixels per index or value, then indices or values per pixel: zoomed in by 3 reads "8:1", zoomed
// out by 2 reads "1:4".
void zoom_label(int zin, int zout, char *out, size_t n) {
  std::snprintf(out, n, "%ld:%ld", long(zin ? 1 << zin : 1), long(zout ? 1 << zout : 1));
}

void draw_zoomlabels(t_tablestore *x) {
  char s[24];
  for (int axis = 0; axis < 2; axis++) {
    const int top = axis ? 124 : 101, baseline = axis ? 133 : 110;
    Rect r = rect(0, top, kPaletteWidth, top + 11);
    EraseRect(&r);
    if (axis)
      zoom_label(yin(x), yout(x), s, sizeof s);
    else
      zoom_label(xin(x), xout(x), s, sizeof s);
    // Centred on 11, the middle of the palette's width.
    draw_text(s, 11 - text_width(s) / 2, baseline);
  }
}

// Inverting twice restores the picture. A change of tool therefore calls this once with the old
// tool and once with the new one.
void invert_tool(t_tablestore *x) {
  Rect r = rect(0, 20 * x->tool, kPaletteWidth, 20 * x->tool + 19);
  InvertRect(&r);
}

void draw_crosshairframe(t_tablestore *x) {
  Rect r = rect(1, 1, kPaletteWidth, 18);
  Pattern p;
  PenNormal();
  if (x->crosshair) {
    GetQDGlobalsBlack(&p);
  } else {
    // The frame is erased first, so that the grey pattern does not leave solid pixels behind.
    Pattern white;
    GetQDGlobalsWhite(&white);
    PenPat(&white);
    FrameRect(&r);
    GetQDGlobalsGray(&p);
  }
  PenPat(&p);
  FrameRect(&r);
  PenNormal();
}

// The tool palette's artwork: a box per zone with a small picture of its tool.
void draw_palette(t_tablestore *x) {
  Rect all = rect(0, 0, kPaletteWidth, kPaletteHeight);
  EraseRect(&all);
  PenNormal();
  MoveTo(kPaletteWidth, 0);
  LineTo(kPaletteWidth, kPaletteHeight);
  // Zone 0 is the cross-hair switch, drawn by draw_crosshairframe; zones 1 to 4 are the tools, 20
  // pixels apart, and their numbers are the values of x->tool.
  for (int t = 1; t <= 4; t++) {
    const int top = 20 * t;
    MoveTo(0, int16_t(top + 19));
    LineTo(kPaletteWidth - 1, int16_t(top + 19));
    switch (t) {
      case TABTOOL_SELECT:  // an I-beam
        MoveTo(11, int16_t(top + 4));
        LineTo(11, int16_t(top + 14));
        MoveTo(8, int16_t(top + 4));
        LineTo(14, int16_t(top + 4));
        MoveTo(8, int16_t(top + 14));
        LineTo(14, int16_t(top + 14));
        break;
      case TABTOOL_HAND: {  // a palm
        Rect palm = rect(7, top + 8, 16, top + 16);
        FrameRect(&palm);
        for (int f = 7; f < 16; f += 3) {
          MoveTo(int16_t(f), int16_t(top + 3));
          LineTo(int16_t(f), int16_t(top + 8));
        }
        break;
      }
      case TABTOOL_PENCIL:  // a slanted pencil
        MoveTo(5, int16_t(top + 15));
        LineTo(16, int16_t(top + 4));
        MoveTo(6, int16_t(top + 16));
        LineTo(17, int16_t(top + 5));
        break;
      default:  // a line between two dots
        MoveTo(5, int16_t(top + 15));
        LineTo(17, int16_t(top + 4));
        break;
    }
  }
  // These boxes must stay where zoom_button_at and zoom_button_rect expect them: x buttons from
  // 112, y buttons from 135, split at 11.
  for (int axis = 0; axis < 2; axis++) {
    const int top = axis ? 135 : 112;
    Rect in = rect(0, top, 11, top + 10), out = rect(11, top, 22, top + 10);
    FrameRect(&in);
    FrameRect(&out);
    MoveTo(3, int16_t(top + 5));  // "+"
    LineTo(7, int16_t(top + 5));
    MoveTo(5, int16_t(top + 3));
    LineTo(5, int16_t(top + 7));
    MoveTo(14, int16_t(top + 5));  // "-"
    LineTo(18, int16_t(top + 5));
  }
  // Comes after the artwork, as it inverts what is already there.
  invert_tool(x);
  draw_crosshairframe(x);
  draw_zoomlabels(x);
}

// ---- Labels and readouts ----------------------------------------------------------------------

void draw_labels(t_tablestore *x) {
  // An empty plot has no last column or row, and plotw - 1 would name one before its start.
  if (x->plotw <= 0 || x->ploth <= 0) return;
  char s[32];
  std::snprintf(s, sizeof s, "%ld", long(index_at(x, 0)));
  draw_text(s, kPlotLeft, x->ploth + 22);
  std::snprintf(s, sizeof s, "%ld", long(index_at(x, x->plotw - 1)));
  draw_text(s, kPlotLeft + x->plotw - text_width(s), x->ploth + 22);
  value_text(x, value_at(x, 0), s, sizeof s);
  draw_text(s, x->plotw + 35, 20);
  value_text(x, value_at(x, x->ploth - 1), s, sizeof s);
  draw_text(s, x->plotw + 35, x->ploth + 11);
}

// The x labels' band and the y labels' column.
void erase_labels(t_tablestore *x, bool xaxis, bool yaxis) {
  // The areas follow from plotw and ploth, so this has to run before tabwind_layout changes them.
  // The y column also holds the value readout, which goes with it.
  FontInfo fi;
  GetFontInfo(&fi);
  if (xaxis) {
    Rect r = rect(kPlotLeft - 1, x->ploth + 22 - fi.ascent, kPlotLeft + x->plotw + 2, x->ploth + 23 + fi.descent);
    EraseRect(&r);
  }
  if (yaxis) {
    Rect r = rect(x->plotw + 34, 20 - fi.ascent, winwidth(x) - 15, x->ploth + 12 + fi.descent);
    EraseRect(&r);
  }
}

// Drawn in xor, so the same call draws the line and takes it away. Each drawing needs one matching
// call with the same index, offsets and zoom, or a stray line stays on the plot.
void crosshair_vertical(t_tablestore *x, int32_t index) {
  const int32_t c = column_of(x, index);
  if (c < 0 || c >= x->plotw) return;
  PenNormal();
  PenSize(int16_t(1 << xin(x)), int16_t(1 << yin(x)));
  PenMode(patXor);
  Pattern p;
  GetQDGlobalsGray(&p);
  // Cross-hairs 4 or more pixels wide use the lighter pattern.
  if (xin(x) >= 2) GetQDGlobalsLightGray(&p);
  PenPat(&p);
  MoveTo(int16_t(kPlotLeft + c), kPlotTop);
  // The pen hangs below and to the right of its point, so the line stops one dot early. With ploth
  // 100 and dots 8 high it ends at 104 and covers down to 111, the plot's last pixel row.
  LineTo(int16_t(kPlotLeft + c), int16_t(kPlotTop + x->ploth - (1 << yin(x))));
  PenNormal();
}

void crosshair_horizontal(t_tablestore *x, int32_t value) {
  const int32_t r = row_of(x, value);
  if (r < 0 || r >= x->ploth) return;
  PenNormal();
  PenSize(int16_t(1 << xin(x)), int16_t(1 << yin(x)));
  PenMode(patXor);
  Pattern p;
  GetQDGlobalsGray(&p);
  if (yin(x) >= 2) GetQDGlobalsLightGray(&p);
  PenPat(&p);
  MoveTo(kPlotLeft, int16_t(kPlotTop + r));
  LineTo(int16_t(kPlotLeft + x->plotw - (1 << xin(x))), int16_t(kPlotTop + r));
  PenNormal();
}

// The erasing functions ask this again, so the tool and the cross-hair switch may change only
// after the readouts have been erased; otherwise an xor line would be left behind.
bool crosshair_on(const t_tablestore *x) {
  return x->crosshair && (x->tool == TABTOOL_PENCIL || x->tool == TABTOOL_LINE);
}

// The limits of the index readouts: right of the left x label, left of the right one.
void index_limits(t_tablestore *x, int *lo, int *hi) {
  char s[32];
  std::snprintf(s, sizeof s, "%ld", long(index_at(x, 0)));
  *lo = text_width(s) + 34;
  std::snprintf(s, sizeof s, "%ld", long(index_at(x, x->plotw - 1)));
  *hi = kPlotLeft + x->plotw - text_width(s) - 2;
}

int place(int centre, int width, int lo, int hi) {
  // The right limit is applied first and the left one last, so the left wins when the text is too
  // wide for both. Centre 100, width 30 and limits 60 to 105 give 85, then 75.
  int h = centre - width / 2;
  if (h + width > hi) h = hi - width;
  if (h < lo) h = lo;
  return h;
}

// Draws the index below the plot, its value above it and the vertical cross-hair, and notes the
// rectangles covered so that erase_indexreadout can clear just those.
void draw_indexreadout(t_tablestore *x) {
  if (x->rindex == TABWIND_NOREADOUT) return;
  int lo, hi;
  index_limits(x, &lo, &hi);
  char s[32];
  std::snprintf(s, sizeof s, "%ld", long(x->rindex));
  x->readrects[0] = draw_text(s, place(x->rx, text_width(s), lo, hi), x->ploth + 22);
  x->readshown[0] = 1;
  // An index outside the table shows its number but no value, and readshown[1] stays as it was.
  if (x->rindex >= 0 && x->rindex < x->size) {
    x->rtabvalue = tabwind_values(x)[x->rindex];
    value_text(x, x->rtabvalue, s, sizeof s);
    x->readrects[1] = draw_text(s, place(x->rx, text_width(s), lo, hi), 10);
    x->readshown[1] = 1;
  }
  if (crosshair_on(x)) crosshair_vertical(x, x->rindex);
}

void erase_indexreadout(t_tablestore *x) {
  // TABWIND_NOREADOUT means nothing is shown. The test makes a second erase harmless; without it
  // the xor cross-hair would come back.
  if (x->rindex == TABWIND_NOREADOUT) return;
  for (int k = 0; k < 2; k++)
    if (x->readshown[k]) {
      EraseRect(&x->readrects[k]);
      x->readshown[k] = 0;
    }
  if (crosshair_on(x)) crosshair_vertical(x, x->rindex);
  x->rindex = TABWIND_NOREADOUT;
}

void draw_valuereadout(t_tablestore *x) {
  if (x->rvalue == TABWIND_NOREADOUT) return;
  char s[32];
  value_text(x, x->rvalue, s, sizeof s);
  int baseline = x->ry + 5;
  // Keeps the readout clear of the top label, at baseline 20, and of the bottom one, at ploth +
  // 11. A mouse at 14 gives 19, which becomes 31. In a very low plot the second limit wins.
  if (baseline < 31) baseline = 31;
  if (baseline > x->ploth + 1) baseline = x->ploth + 1;
  x->readrects[2] = draw_text(s, x->plotw + 35, baseline);
  x->readshown[2] = 1;
  if (crosshair_on(x)) crosshair_horizontal(x, x->rvalue);
}

void erase_valuereadout(t_tablestore *x) {
  if (x->rvalue == TABWIND_NOREADOUT) return;
  if (x->readshown[2]) {
    EraseRect(&x->readrects[2]);
    x->readshown[2] = 0;
  }
  if (crosshair_on(x)) crosshair_horizontal(x, x->rvalue);
  x->rvalue = TABWIND_NOREADOUT;
}

void erase_readouts(t_tablestore *x) {
  erase_indexreadout(x);
  erase_valuereadout(x);
}

// The labels may have been drawn over a readout's place: the readouts come back on top.
void redraw_readouts(t_tablestore *x) {
  // Draws without erasing first, so it belongs on a freshly cleared plot, as draw_all finds it
  // after erase_all; over a cross-hair still on screen the xor would remove it.
  const int32_t i = x->rindex, v = x->rvalue;
  x->rindex = x->rvalue = TABWIND_NOREADOUT;
  x->rindex = i;
  draw_indexreadout(x);
  x->rvalue = v;
  draw_valuereadout(x);
}

// ---- The plot -----------------------------------------------------------------------------------

void invert_selection(t_tablestore *x, int32_t end, int32_t start) {
  // Takes the ends in either order and covers start up to but not including end, clipped to the
  // plot. Like the cross-hairs it toggles: a second call with the same ends restores the pixels.
  if (start > end) std::swap(start, end);
  int32_t a = column_of(x, start), b = column_of(x, end);
  if (a < 0) a = 0;
  if (b > x->plotw) b = x->plotw;
  if (a >= b) return;
  Rect r = rect(kPlotLeft + a, kPlotTop, kPlotLeft + b, kPlotTop + x->ploth);
  InvertRect(&r);
}

// Shows the selection or, when it is already on screen, hides it. To hide it, call this before
// selstart or selend changes.
void show_selection(t_tablestore *x) {
  if (x->selstart < x->selend) invert_selection(x, x->selend, x->selstart);
}

void draw_plot(t_tablestore *x) {
  const int32_t *v = tabwind_values(x);
  // One dot per step. Zoomed in, the step is the dot's width; zoomed out by 4, each column shows a
  // single index, 0, 4, 8 and so on, and the indices between are not drawn.
  const int32_t step = 1 << xin(x);
  for (int32_t c = 0; c < x->plotw; c += step) {
    const int32_t i = index_at(x, c);
    if (i < 0) continue;
    // Indices grow with the column, so nothing further right can be in the table.
    if (i >= x->size) break;
    drawdot(x, i, v[i], true);
  }
}

// Expects a cleared area, as left by erase_all. The selection and cross-hairs invert what lies
// beneath, so they come after the dots, and only in an active window.
void draw_all(t_tablestore *x) {
  TextSize(9);
  draw_labels(x);
  draw_zoomlabels(x);
  draw_plot(x);
  Rect frame = rect(kPlotLeft - 1, kPlotTop - 1, kPlotLeft + x->plotw + 1, kPlotTop + x->ploth + 1);
  PenNormal();
  FrameRect(&frame);
  if (x->active) {
    show_selection(x);
    redraw_readouts(x);
  }
}

// Must run while plotw and ploth still describe what is on screen, that is before tabwind_layout.
void erase_all(t_tablestore *x) {
  Rect r = rect(kPlotLeft - 1, kPlotTop - 1, x->plotw + 33, x->ploth + 14);
  EraseRect(&r);
  erase_labels(x, true, true);
  // Only the rectangles are forgotten; rindex and rvalue stay, so that redraw_readouts can bring
  // the readouts back.
  for (int k = 0; k < 3; k++)
    if (x->readshown[k]) {
      EraseRect(&x->readrects[k]);
      x->readshown[k] = 0;
    }
}

// ---- Layout, fit and centring -------------------------------------------------------------------

int units_shift(int32_t extent) {
  // How often an extent must be halved to fit a 16-bit scroll bar: 100000 becomes 50000, then
  // 25000, so 2, and the bar moves in units of 4 pixels.
  int k = 0;
  while (extent > 32767) {
    extent >>= 1;
    k++;
  }
  return k;
}

// Proposed shifts adjusted until both axes show enough; bit 0: x changed, bit 1: y changed.
int fit(t_tablestore *x, int *xo, int *xi, int *yo, int *yi) {
  // Each pass moves an unfitted axis one step closer, first by undoing zoom out, then by zooming
  // in up to 8:1. An axis is fitted once it shows at least 48 columns or 32 rows. In a wide enough
  // window 10 values go through 10, 20 and 40 columns to 80, so xi ends at 3.
  bool xfitted = false;
  for (int guard = 0; guard < 64; guard++) {
    if (!xfitted) {
      // Rounded up so that a partly filled last column counts: 100 values zoomed out by 4 give 25
      // columns, which is too few, and by 2 give 50, which is enough.
      const int32_t columns = shl(shr(x->size + shl(1, *xo) - 1, *xo), *xi);
      if (std::min(columns, xavail(x, *xi)) > 47)
        xfitted = true;
      else if (*xo > 0)
        (*xo)--;
      else if (*xi <= 2)
        (*xi)++;
      else
        break;
    }
    int32_t ext = shl(shr(x->range, *yo), *yi);
    if (x->signeddisplay) ext *= 2;
    bool yfitted = std::min(ext, yavail(x, *yi)) > 31;
    if (!yfitted) {
      if (*yo > 0)
        (*yo)--;
      else if (*yi <= 2)
        (*yi)++;
      else
        break;
    }
    if (xfitted && yfitted) break;
  }
  // Compared with the zoom in force, so a proposal that was pushed back to the present zoom
  // reports no change.
  return ((*xo != xout(x) || *xi != xin(x)) ? 1 : 0) | ((*yo != yout(x) || *yi != yin(x)) ? 2 : 0);
}

// Zoom out wins if both shifts of an axis are set. The plot size and offsets still belong to the
// old zoom afterwards, so callers follow with tabwind_layout.
void setzoom(t_tablestore *x, int xo, int xi, int yo, int yi) {
  x->xzoom = int8_t(xo ? xo : -xi);
  x->yzoom = int8_t(yo ? yo : -yi);
  recompute_top(x);
}

// Needs a tabwind_layout before it, so that xunit and yunit suit the new zoom, and one after it,
// which derives the final offsets from the scroll positions set here. An axis that fits entirely
// keeps its position.
void center(t_tablestore *x, int32_t index, int32_t value) {
  const int32_t aw = xavail(x, xin(x)), ah = yavail(x, yin(x));
  int32_t h = x->window ? x->window->w_hscroll : 0, v = x->window ? x->window->w_vscroll : 0;
  if (xextent(x) > aw) {
    // Index 1000 at 2 pixels each lies at 2000; with 300 pixels of room the offset becomes 2000 -
    // 150 = 1850.
    x->hoffset = std::max(0, shr(shl(index, xin(x)), xout(x)) - aw / 2);
    h = x->hoffset / std::max<int32_t>(1, x->xunit);
  }
  if (yextent(x) > ah) {
    x->voffset = std::max(0, shr(shl(x->topvalue - value, yin(x)), yout(x)) - ah / 2);
    v = x->voffset / std::max<int32_t>(1, x->yunit);
  }
  if (x->window) {
    // The limits are opened wide before the new positions are set; the following tabwind_layout
    // puts the real ones back.
    x->window->w_hscrollmax = 32767;
    x->window->w_vscrollmax = 32767;
    wind_setsval(x->window, int16_t(std::min<int32_t>(h, 32766)), int16_t(std::min<int32_t>(v, 32766)));
  }
}

// ---- Values -------------------------------------------------------------------------------------

// A zoom step on one axis: code > 0 zooms out by 2^code, code < 0 zooms in by 2^-code.
void zoomstep(t_tablestore *x, int axis, bool zoomin) {
  // Codes run from -3, which is 8:1, to 6, which is 1:64. Zooming in from 1 gives 0, which is 1:1,
  // and from there -1, which is 2:1.
  int code = axis ? x->yzoom : x->xzoom;
  if (zoomin) {
    if (code <= -3) return;
    code--;
  } else {
    if (code >= 6) return;
    code++;
  }
  int xo = xout(x), xi = xin(x), yo = yout(x), yi = yin(x);
  int &o = axis ? yo : xo, &i = axis ? yi : xi;
  o = code >= 1 ? code : 0;
  i = code >= 1 ? 0 : -code;
  // fit may undo the step, and then nothing is redrawn: 60 values at 1:1 would shrink to 30
  // columns at 1:2, so fit returns to 1:1 and the x bit stays clear.
  if (!(fit(x, &xo, &xi, &yo, &yi) & (axis ? 2 : 1))) return;
  InWindow in(x);
  // The middle is read with the old zoom, and the old picture is erased with the old plot size,
  // before setzoom alters what both depend on.
  const int32_t mi = index_at(x, x->plotw / 2), mv = value_at(x, x->ploth / 2);
  if (in.ok) erase_all(x);
  setzoom(x, xo, xi, yo, yi);
  tabwind_layout(x);
  center(x, mi, mv);
  tabwind_layout(x);
  if (in.ok) {
    draw_zoomlabels(x);
    draw_all(x);
  }
}

// Toggle mode: all zoomed in, or back to 1:1; one-step mode: one step closer on both axes.
void zoomtoggle(t_tablestore *x, bool onestep) {
  // Only sets the zoom; the caller erases beforehand, then lays out, centres and draws. From 8:1
  // on both axes either mode goes back to 1:1.
  int xo = xout(x), xi = xin(x), yo = yout(x), yi = yin(x);
  if (xi == 3 && yi == 3) {
    xo = xi = yo = yi = 0;
  } else if (!onestep) {
    xi = yi = 3;
    xo = yo = 0;
  } else if (xo > 0) {
    // The y axis follows the x axis: from x 1:8 a step gives 1:4 on both, whatever y was before.
    // fit may still change either.
    xo--;
    yo = xo;
    yi = 0;
  } else {
    xi = std::min(3, xi + 1);
    yi = xi;
    yo = 0;
  }
  fit(x, &xo, &xi, &yo, &yi);
  setzoom(x, xo, xi, yo, yi);
}

// A drag beyond the plot counts as its nearest edge. The inner max keeps the upper bound from
// dropping below 0 in an empty plot, where std::clamp would be undefined.
int32_t clamp_col(const t_tablestore *x, int h) { return std::clamp<int32_t>(h - kPlotLeft, 0, std::max(0, x->plotw - 1)); }
int32_t clamp_row(const t_tablestore *x, int v) { return std::clamp<int32_t>(v - kPlotTop, 0, std::max(0, x->ploth - 1)); }

// One step of the pencil or line: a value at the mouse's index, or a straight line to it from
// the last index drawn, in 12-bit fixed point.
void pencil_step(t_tablestore *x, Point pt) {
  int32_t *vals = tabwind_values(x);
  // The table may have become shorter since the last step, so the old index is brought back into
  // range before vals[last] is read.
  const int32_t last = std::clamp<int32_t>(x->lastindex, 0, x->size - 1);
  const int32_t f = index_at(x, clamp_col(x, pt.h)), w = value_at(x, clamp_row(x, pt.v));
  if (f < 0 || f >= x->size) {
    post_checkfailed("table");
    return;
  }
  // The line ends at the neighbour of last, whose own value was already set. From last 10 to f 14,
  // c is 11 and indices 14, 13, 12 and 11 are written. When f is last or next to it, f equals c
  // and a single value is enough.
  const int32_t c = last == f ? last : last < f ? last + 1 : last - 1;
  InWindow in(x);
  if (f == c) {
    const int32_t old = vals[f];
    if (old != w) {
      if (in.ok) {
        // The readout shows the old value, so it is removed; tabwind_cursor draws it again later.
        erase_indexreadout(x);
        drawdot(x, f, old, false);
      }
      vals[f] = w;
      if (in.ok) drawdot(x, f, w, true);
    }
  } else {
    // The cross-hairs are xor drawing, so they are lifted before the dots beneath them change and
    // put back at the end.
    const bool cross = in.ok && crosshair_on(x);
    if (cross) {
      crosshair_vertical(x, x->rindex);
      crosshair_horizontal(x, x->rvalue);
    }
    // Computed in 64 bits so that large values draw the same straight line.
    int64_t acc = int64_t(w) * 4096 + 2048;
    // Change of value per step away from f. With vals[10] 0 and a mouse at index 14, value 8, it
    // is 8 * 4096 / -4 = -8192, and the walk down from 14 writes 8, 6, 4, 2. For f below last the
    // divisor is positive, so the sign is turned.
    int64_t slope = ((int64_t(w) - vals[last]) * 4096) / (int64_t(last) - f);
    if (f < last) slope = -slope;
    const int32_t dir = f < last ? 1 : -1;
    for (int32_t i = f;; i += dir) {
      const int32_t nv = int32_t(acc >> 12);
      if (in.ok) drawdot(x, i, vals[i], false);
      vals[i] = nv;
      if (in.ok) drawdot(x, i, nv, true);
      acc += slope;
      if (i == c) break;
    }
    if (cross) {
      crosshair_vertical(x, x->rindex);
      crosshair_horizontal(x, x->rvalue);
    }
  }
  // The next step joins its line here, so a fast drag leaves no gaps.
  x->lastindex = f;
}

void pencil_drag(void *o, Point pt, int16_t down) {
  if (!tabwind_isstore(o)) return;
  auto *x = (t_tablestore *)o;
  pencil_step(x, pt);
  // Reported once, when the button comes up, not for every step of the drag.
  if (!down) table_changed(x);
}

void select_drag(void *o, Point pt, int16_t down) {
  if (!tabwind_isstore(o)) return;
  auto *x = (t_tablestore *)o;
  // The end may equal size, since the selection's end is exclusive.
  const int32_t i = std::min(index_at(x, clamp_col(x, pt.h)), x->size);
  InWindow in(x);
  if (i != x->lastindex) {
    // Only the strip between the last place and this one is inverted: going from 14 back to 12
    // inverts 12 and 13 again, which restores them.
    if (in.ok) invert_selection(x, x->lastindex, i);
    x->lastindex = i;
  }
  if (!down) {
    // The selection fields change only on release; until then the screen runs ahead of them. With
    // the fixed end at 10 and a release at 4 the selection is 4 up to 10.
    x->selstart = std::min(x->dragfixed, i);
    x->selend = std::max(x->dragfixed, i);
  }
}

// Moves the plot's pixels by the change of offsets, then draws what the move uncovered.
void scroll_plot(t_tablestore *x, int32_t oldh, int32_t oldv) {
  // Old minus new, as a growing offset moves the picture left or up: hoffset from 100 to 120 gives
  // -20. The caller has already set the new offsets.
  const int32_t dh = oldh - x->hoffset, dv = oldv - x->voffset;
  Rect plot = rect(kPlotLeft, kPlotTop, kPlotLeft + x->plotw, kPlotTop + x->ploth);
  if (std::abs(dh) >= x->plotw || std::abs(dv) >= x->ploth) {
    EraseRect(&plot);
  } else {
    RgnHandle gone = NewRgn();
    ScrollRect(&plot, int16_t(dh), int16_t(dv), gone);
    DisposeRgn(gone);
  }
  // The uncovered strips are redrawn with the whole plot: every dot is cheap to draw again, and
  // the selection is inverted afresh so that it never doubles up.
  EraseRect(&plot);
  draw_plot(x);
  if (x->active) show_selection(x);
}

void hand_drag(void *o, Point pt, int16_t) {
  if (!tabwind_isstore(o)) return;
  auto *x = (t_tablestore *)o;
  // Kept within the table, then rounded down to whole dots, on which drawdot relies.
  auto limit = [](int32_t value, int32_t extent, int32_t plot, int zin) {
    value = std::clamp<int32_t>(value, 0, std::max(0, extent - plot));
    return shl(shr(value, zin), zin);
  };
  // Measured from where the drag began, not from the last step, so that the rounding in limit does
  // not add up. Dragging 30 pixels left raises the offset by 30.
  const int32_t h = limit(x->draghoff + (x->dragpoint.h - pt.h), xextent(x), x->plotw, xin(x));
  const int32_t v = limit(x->dragvoff + (x->dragpoint.v - pt.v), yextent(x), x->ploth, yin(x));
  if (h == x->hoffset && v == x->voffset) return;
  InWindow in(x);
  if (!in.ok) return;
  // Readouts and labels are removed while the old offsets are still set; the xor lines could not
  // be found again afterwards.
  erase_readouts(x);
  erase_labels(x, h != x->hoffset, v != x->voffset);
  const int32_t oldh = x->hoffset, oldv = x->voffset;
  x->hoffset = h;
  x->voffset = v;
  wind_setsval(x->window, int16_t(h / std::max<int16_t>(1, x->xunit)), int16_t(v / std::max<int16_t>(1, x->yunit)));
  tabwind_layout(x);
  // tabwind_layout derives the offsets from the scroll bar, which is coarser in large tables: with
  // xunit 4 an offset of 102 is position 25 and would come back as 100. The exact offset is
  // restored here.
  x->hoffset = h;
  x->voffset = v;
  draw_labels(x);
  scroll_plot(x, oldh, oldv);
}

// The zoom button under a point, 1 x in, 2 x out, 3 y in, 4 y out, or 0.
int zoom_button_at(Point pt) {
  // The palette's width is split at 11, zoom in on the left and out on the right: h 15, v 115 is
  // button 2. The labels between the buttons give 0.
  if (pt.h < 0 || pt.h >= kPaletteWidth) return 0;
  const int right = pt.h >= 11 ? 1 : 0;
  if (pt.v >= 112 && pt.v < 122) return 1 + right;
  if (pt.v >= 135 && pt.v < 145) return 3 + right;
  return 0;
}

Rect zoom_button_rect(int b) {
  const int top = b <= 2 ? 112 : 135, left = (b == 2 || b == 4) ? 11 : 0;
  return rect(left, top, left + 11, top + 10);
}

void zoom_drag(void *o, Point pt, int16_t down) {
  if (!tabwind_isstore(o)) return;
  auto *x = (t_tablestore *)o;
  const bool inside = zoom_button_at(pt) == x->zoombutton;
  {
    // The button is inverted only when its lit state changes. The block ends the guard before
    // zoomstep opens its own.
    InWindow in(x);
    if (in.ok && (inside != (x->zoomlit != 0) || !down) && x->zoomlit != (down && inside)) {
      Rect r = zoom_button_rect(x->zoombutton);
      InvertRect(&r);
      x->zoomlit = char(down && inside);
    }
  }
  if (down && inside) {
    const uint32_t now = systime_ms();
    // The first step comes at once, later ones every kZoomRepeatMs while the mouse stays down on
    // the button.
    if (!x->zoomstepped || now - x->zoomtime >= uint32_t(kZoomRepeatMs)) {
      const int b = x->zoombutton;
      zoomstep(x, b >= 3 ? 1 : 0, b == 1 || b == 3);
      x->zoomtime = now;
      x->zoomstepped = 1;
    }
  }
  // Ends the press; tabwind_cursor does nothing while a button is held.
  if (!down) x->zoombutton = 0;
}

// ---- Store messages -----------------------------------------------------------------------------

void *tabwind_update(t_tablestore *x) {
  InWindow in(x);
  if (!in.ok) return nullptr;
  draw_palette(x);
  erase_all(x);
  draw_all(x);
  return nullptr;
}

void *tabwind_click(t_tablestore *x, Point pt, t_atom_long dbl, t_atom_long mods) {
  if (!x->window) return nullptr;
  if (x->window->w_vis) {
    const bool horizontal = wind_inhscroll(x->window, pt) != 0;
    {
      InWindow in(x);
      // Erased before any scrolling, because the cross-hairs can only be removed at the offsets
      // they were drawn with.
      if (in.ok) erase_readouts(x);
    }
    // A click in a scroll bar ends here; the last argument is one plot's width or height,
    // according to the bar.
    if (wind_defaultscroll(x->window, pt, int16_t(horizontal ? x->plotw : x->ploth))) return nullptr;
  }
  InWindow in(x);
  if (pt.h >= kPlotLeft && pt.h < kPlotLeft + x->plotw && pt.v >= kPlotTop && pt.v < kPlotTop + x->ploth) {
    const int32_t i = index_at(x, clamp_col(x, pt.h));
    switch (x->tool) {
      case TABTOOL_SELECT: {
        const int32_t at = std::min(i, x->size);
        if (!(mods & kShift)) {
          // Hides the old selection while its ends are still known; the new one starts empty.
          if (in.ok && x->active) show_selection(x);
          x->selstart = x->selend = x->dragfixed = x->lastindex = at;
        } else {
          // A shift-click moves the nearer end and fixes the other. With 10 to 20 selected, a
          // click at 12 lies below the middle, 15, so 20 is fixed and indices 10 and 11 are
          // inverted back.
          const int32_t middle = x->selstart + (x->selend - x->selstart) / 2;
          int32_t moving;
          if (at < middle) {
            x->dragfixed = x->selend;
            moving = x->selstart;
          } else {
            x->dragfixed = x->selstart;
            moving = x->selend;
          }
          if (in.ok) invert_selection(x, moving, at);
          x->lastindex = at;
        }
        wind_drag(select_drag, x, pt);
        return nullptr;
      }
      case TABTOOL_HAND:
        x->dragpoint = pt;
        x->draghoff = x->hoffset;
        x->dragvoff = x->voffset;
        wind_drag(hand_drag, x, pt);
        return nullptr;
      case TABTOOL_PENCIL:
        if (mods & kCtrl) {
          // Index and value under the mouse are read before the zoom changes, so that center can
          // bring the same place to the middle.
          const int32_t v = value_at(x, clamp_row(x, pt.v));
          if (in.ok) erase_all(x);
          zoomtoggle(x, true);
          tabwind_layout(x);
          center(x, i, v);
          tabwind_layout(x);
          if (in.ok) draw_all(x);
          return nullptr;
        }
        // A plain press starts anew at its own index. With shift, and in the line tool, lastindex
        // is kept, so the first step draws a line from the last place drawn.
        if (!(mods & kShift)) x->lastindex = i;
        [[fallthrough]];
      default:
        if (in.ok && x->active) show_selection(x);
        x->selend = x->selstart;
        tabwind_setdirty(x, 1);
        pencil_step(x, pt);
        wind_drag(pencil_drag, x, pt);
        return nullptr;
    }
  }
  if (pt.h >= 0 && pt.h < kPaletteWidth && pt.v >= 0 && pt.v < kPaletteHeight) {
    // Five zones of 20 pixels, then the x zoom area from 100 and the y zoom area from 123, each
    // holding a label and its two buttons.
    const int zone = pt.v < 100 ? pt.v / 20 : pt.v < 123 ? 5 : 6;
    if (zone == 0) {
      if (in.ok) erase_readouts(x);
      x->crosshair = !x->crosshair;
      if (in.ok) draw_crosshairframe(x);
    } else if (zone <= 4 && zone != x->tool) {
      if (in.ok) {
        // Old tool and readouts are cleared before x->tool changes, since both invert_tool and
        // crosshair_on look at it.
        invert_tool(x);
        erase_readouts(x);
      }
      x->tool = int8_t(zone);
      if (in.ok) invert_tool(x);
    } else if (zone <= 4 && dbl) {
      if (zone == TABTOOL_SELECT) {
        if (in.ok && x->active) show_selection(x);
        x->selstart = 0;
        x->selend = x->size;
        if (in.ok && x->active) show_selection(x);
      } else if (zone == TABTOOL_PENCIL) {
        const int32_t mi = index_at(x, x->plotw / 2), mv = value_at(x, x->ploth / 2);
        if (in.ok) erase_all(x);
        zoomtoggle(x, false);
        tabwind_layout(x);
        center(x, mi, mv);
        tabwind_layout(x);
        if (in.ok) draw_all(x);
      }
    } else if (zone >= 5) {
      if (const int b = zoom_button_at(pt)) {
        x->zoombutton = int8_t(b);
        x->zoomstepped = 0;
        x->zoomlit = 0;
        // Called directly first, so that the press itself lights the button and makes one step;
        // wind_drag then goes on with the repeats.
        zoom_drag(x, pt, 1);
        if (x->zoombutton) wind_drag(zoom_drag, x, pt);
      }
    }
    return nullptr;
  }
  // A click above or below the plot, within its columns, drops the selection.
  if (pt.h >= kPlotLeft && pt.h < kPlotLeft + x->plotw) {
    if (in.ok && x->active) show_selection(x);
    x->selend = x->selstart;
  }
  return nullptr;
}

void *tabwind_cursor(t_tablestore *x, Point pt, t_atom_long, t_atom_long inside) {
  if (x->zoombutton) return nullptr;
  const bool inplot = pt.h >= kPlotLeft && pt.h < kPlotLeft + x->plotw && pt.v >= kPlotTop && pt.v < kPlotTop + x->ploth;
  if (!inside || !inplot) {
    if (cursor_current() != 1) cursor_setarrow();
  }
  // Readouts follow the mouse only in the active front window, and not over the 15-pixel strips at
  // its right and bottom edges.
  if (x->active && x->window && x->window->w_vis && wind_front() == x->window && pt.h < winwidth(x) - 15 &&
      pt.v < winheight(x) - 15) {
    InWindow in(x);
    if (in.ok && x->plotw > 0 && x->ploth > 0) {
      const int32_t i = index_at(x, pt.h <= kPlotLeft ? 0 : clamp_col(x, pt.h));
      // Redrawn only when the index changes. The erase must come before rindex is replaced, as it
      // uses the old one to remove the cross-hair.
      if (i != x->rindex) {
        erase_indexreadout(x);
        x->rx = pt.h;
        x->rindex = i;
        draw_indexreadout(x);
      }
      const int32_t v = value_at(x, pt.v <= kPlotTop ? 0 : clamp_row(x, pt.v));
      if (v != x->rvalue) {
        erase_valuereadout(x);
        x->ry = pt.v;
        x->rvalue = v;
        draw_valuereadout(x);
      }
    }
  }
  if (inside && inplot) {
    switch (x->tool) {
      case TABTOOL_SELECT: cursor_setibeam(); break;
      case TABTOOL_HAND: cursor_set400(); break;
      case TABTOOL_PENCIL: cursor_set401(); break;
      default: cursor_setcross(); break;
    }
  }
  return nullptr;
}

void *tabwind_scroll(t_tablestore *x) {
  if (!x->window) return nullptr;
  // Rounded down to whole dots, as tabwind_layout does, so that the comparison with savedh and
  // savedv is between like values.
  const int16_t h = int16_t(shl(shr(x->window->w_hscroll, xin(x)), xin(x)));
  const int16_t v = int16_t(shl(shr(x->window->w_vscroll, yin(x)), yin(x)));
  if (h == x->savedh && v == x->savedv) return nullptr;
  InWindow in(x);
  if (in.ok) erase_labels(x, h != x->savedh, v != x->savedv);
  const int32_t oldh = x->hoffset, oldv = x->voffset;
  x->window->w_hscroll = h;
  x->window->w_vscroll = v;
  tabwind_layout(x);
  if (in.ok) {
    const int32_t ri = x->rindex, rv = x->rvalue;
    x->rindex = x->rvalue = TABWIND_NOREADOUT;
    // With active off scroll_plot leaves the selection alone, so it is inverted just once, below.
    const char active = x->active;
    x->active = 0;
    scroll_plot(x, oldh, oldv);
    x->active = active;
    if (active) show_selection(x);
    x->rindex = ri;
    x->rvalue = rv;
    draw_labels(x);
  }
  return nullptr;
}

void *tabwind_wsize(t_tablestore *x, t_atom_long, t_atom_long) {
  {
    InWindow in(x);
    if (in.ok) {
      // The old picture's place no longer matches the new size, so the entire port is cleared and
      // the readout rectangles are forgotten.
      Rect all = ((WindowPtr)x->window->w_syswind)->portRect;
      EraseRect(&all);
      for (char &s : x->readshown) s = 0;
    }
  }
  tabwind_layout(x);
  return tabwind_update(x);
}

void *tabwind_activate(t_tablestore *x, t_atom_long on) {
  InWindow in(x);
  if (on) {
    if (in.ok) {
      erase_readouts(x);
      show_selection(x);
    }
    x->active = 1;
  } else {
    if (in.ok) {
      // Hides the selection only if it was showing; a second deactivation would otherwise invert
      // it into view.
      if (x->active) show_selection(x);
      erase_readouts(x);
    }
    x->active = 0;
  }
  return nullptr;
}

void *tabwind_front(t_tablestore *x) {
  // Once the window exists its own size counts instead of the stored rectangle, so the layout is
  // worked out again.
  if (x->window) wind_vis(x->window);
  tabwind_layout(x);
  return nullptr;
}

void *tabwind_chkmenu(t_tablestore *x, int16_t *record) {
  if (!record) return nullptr;
  record[0] = x->selstart < x->selend;
  int32_t offset = 0;
  // With a null handle GetScrap only reports the length of the text, so nothing is copied to find
  // out whether there is any.
  record[1] = GetScrap(nullptr, kTypeText, &offset) > 0;
  record[3] = 1;
  record[6] = 1;
  record[12] = x->tool == TABTOOL_SELECT;
  return nullptr;
}

void *tabwind_copy(t_tablestore *x) {
  // Nothing to copy, or the selection reaches past the table: the clipboard stays as it is.
  if (x->selstart >= x->selend || x->selend > x->size) return nullptr;
  std::string text;
  const int32_t *v = tabwind_values(x);
  char one[24];
  for (int32_t i = x->selstart; i < x->selend; i++) {
    // The line ends after each index whose last digit is 9, counted in the table and not in the
    // selection: copying 7 up to 12 puts 7, 8 and 9 on the first line.
    std::snprintf(one, sizeof one, "%ld%c", long(v[i]), i % 10 == 9 ? '\r' : ' ');
    text += one;
  }
  // The old contents go first; PutScrap adds to the scrap and does not replace it.
  ZeroScrap();
  PutScrap(int32_t(text.size()), kTypeText, text.data());
  return nullptr;
}

void *tabwind_clr(t_tablestore *x) {
  // The selection may reach past a table that has shrunk, so both ends are limited to its size.
  const int32_t end = std::min(x->selend, x->size), start = std::min(x->selstart, end);
  const int32_t gone = end - start;
  if (gone <= 0) return nullptr;
  int32_t *v = tabwind_values(x);
  // Closes the gap in place: with size 10 and 2 up to 5 selected, the five values from 5 on move
  // to 2, and n is 7.
  std::memmove(v + start, v + end, size_t(x->size - end) * sizeof(int32_t));
  int32_t n = x->size - gone;
  // A table keeps at least one value, so clearing everything leaves a single 0.
  if (n < 1) {
    n = 1;
    v[0] = 0;
  }
  x->selend = x->selstart;
  tabwind_setdirty(x, 1);
  // Runs on the main thread (the Edit menu), where the resize may happen at once.
  tabwind_resize(x, n);
  return nullptr;
}

void *tabwind_cut(t_tablestore *x) {
  tabwind_copy(x);
  return tabwind_clr(x);
}

void *tabwind_paste(t_tablestore *x) {
  int32_t offset = 0;
  Handle h = NewHandle(0);
  if (!h) return nullptr;
  const int32_t len = GetScrap(h, kTypeText, &offset);
  if (len <= 0) {
    DisposeHandle(h);
    return nullptr;
  }
  std::vector<int32_t> values;
  // Points into the handle's block, so the handle is disposed only after the parsing.
  const char *p = *h, *end = *h + len;
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) p++;
    if (p >= end) break;
    char token[80];
    int n = 0;
    while (p < end && n < 79 && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) token[n++] = *p++;
    token[n] = 0;
    int32_t value = 0;
    // Signed tables read a sign and stop at the first character that does not belong to the
    // number, so a word counts as 0. Unsigned ones read leading digits only, and "-5" gives 0.
    if (x->signeddisplay) {
      value = int32_t(std::strtol(token, nullptr, 10));
    } else {
      for (int k = 0; k < n && token[k] >= '0' && token[k] <= '9'; k++) value = int32_t(uint32_t(value) * 10u + uint32_t(token[k] - '0'));
    }
    values.push_back(value);
  }
  DisposeHandle(h);
  if (values.empty()) return nullptr;
  // An empty selection inserts at the start of the table.
  const int32_t last = std::min(x->selend, x->size), first = std::min(x->selstart, last);
  const bool empty = first >= last;
  const int32_t at = empty ? 0 : first, sellen = empty ? 0 : last - first;
  // Added in 64 bits, so that the sum cannot overflow before it is compared with the limit.
  const int64_t newsize = int64_t(x->size) - sellen + int64_t(values.size());
  if (newsize > TAB_MAXSIZE) {
    ouchstring("Out of memory");
    return nullptr;
  }
  // The new contents are built in a copy. Replacing 2 up to 5 of 10 values by 4 others gives 11,
  // with 2 up to 6 selected afterwards.
  std::vector<int32_t> all(tabwind_values(x), tabwind_values(x) + x->size);
  all.erase(all.begin() + at, all.begin() + at + sellen);
  all.insert(all.begin() + at, values.begin(), values.end());
  if (!tabwind_replace(x, all.data(), t_atom_long(all.size()))) {
    ouchstring("Out of memory");
    return nullptr;
  }
  x->selstart = at;
  x->selend = at + int32_t(values.size());
  tabwind_setdirty(x, 1);
  tabwind_redrawwindow(x);
  return nullptr;
}

void *tabwind_selectall(t_tablestore *x) {
  x->selstart = 0;
  x->selend = x->size;
  // The full redraw clears the old highlight before drawing the new one, so nothing has to be
  // toggled off first.
  tabwind_redrawwindow(x);
  return nullptr;
}

void *tabwind_font(t_tablestore *) {
  TextFont(3);
  TextSize(9);
  return nullptr;
}

void *tabwind_range(t_tablestore *x) {
  recompute_top(x);
  return nullptr;
}

void *tabwind_dialog(t_tablestore *x) {
  tabwind_opendialog(x);
  return nullptr;
}

}  // namespace

// Null until set; while it is null, tabwind_opendialog does nothing.
void (*tabwind_inspector)(t_object *store) = nullptr;
void (*tabwind_freed)(t_object *store) = nullptr;

void tabwind_opendialog(t_tablestore *x) {
  if (tabwind_inspector) tabwind_inspector(&x->ob);
}

void tabwind_windowclass(t_class *c) {
  // A_CANT methods get their arguments unchecked, so each signature above has to match what the
  // sender of the message passes.
  class_addmethod(c, (method)tabwind_update, "update", A_CANT, 0);
  class_addmethod(c, (method)tabwind_click, "click", A_CANT, 0);
  class_addmethod(c, (method)tabwind_cursor, "cursor", A_CANT, 0);
  class_addmethod(c, (method)tabwind_scroll, "scroll", A_CANT, 0);
  class_addmethod(c, (method)tabwind_wsize, "wsize", A_CANT, 0);
  class_addmethod(c, (method)tabwind_activate, "activate", A_CANT, 0);
  class_addmethod(c, (method)tabwind_front, "front", A_CANT, 0);
  class_addmethod(c, (method)tabwind_chkmenu, "chkmenu", A_CANT, 0);
  class_addmethod(c, (method)tabwind_copy, "copy", A_CANT, 0);
  class_addmethod(c, (method)tabwind_cut, "cut", A_CANT, 0);
  class_addmethod(c, (method)tabwind_paste, "paste", A_CANT, 0);
  class_addmethod(c, (method)tabwind_clr, "clr", A_CANT, 0);
  class_addmethod(c, (method)tabwind_selectall, "selectall", A_CANT, 0);
  class_addmethod(c, (method)tabwind_font, "font", A_CANT, 0);
  class_addmethod(c, (method)tabwind_range, "range", A_CANT, 0);
  class_addmethod(c, (method)tabwind_dialog, "dialog", A_CANT, 0);
}

void tabwind_windowinit(t_tablestore *x) {
  x->tool = TABTOOL_PENCIL;
  x->rindex = x->rvalue = TABWIND_NOREADOUT;
  x->selstart = x->selend = 0;
  // Starts from the zoom codes already in the store and lets fit move closer if a small table
  // would show too little.
  int xo = xout(x), xi = xin(x), yo = yout(x), yi = yin(x);
  fit(x, &xo, &xi, &yo, &yi);
  setzoom(x, xo, xi, yo, yi);
  tabwind_layout(x);
}

// Works out the geometry the drawing relies on from size, range, zoom, window size and scroll
// positions. It draws nothing, so callers erase before it and draw after it.
void tabwind_layout(t_tablestore *x) {
  const int32_t X = xextent(x), Y = yextent(x);
  x->plotw = int16_t(std::clamp<int32_t>(std::min(xavail(x, xin(x)), X), 0, 32767));
  x->ploth = int16_t(std::clamp<int32_t>(std::min(yavail(x, yin(x)), Y), 0, 32767));
  x->xunit = int16_t(1 << units_shift(X));
  x->yunit = int16_t(1 << units_shift(Y));
  int32_t h = x->window ? x->window->w_hscroll : 0, v = x->window ? x->window->w_vscroll : 0;
  // Rounded down to whole dots and kept where the plot still ends within the table; a table that
  // fits entirely gets 0.
  h = std::clamp<int32_t>(shl(shr(h, xin(x)), xin(x)), 0, std::max(0, (X - x->plotw) / x->xunit));
  v = std::clamp<int32_t>(shl(shr(v, yin(x)), yin(x)), 0, std::max(0, (Y - x->ploth) / x->yunit));
  x->hoffset = h * x->xunit;
  x->voffset = v * x->yunit;
  if (x->window) {
    wind_setsmax(x->window, int16_t(std::clamp<int32_t>((X - x->plotw + 1) / x->xunit, 0, 32767)),
                 int16_t(std::clamp<int32_t>((Y - x->ploth + 1) / x->yunit, 0, 32767)));
    wind_setsval(x->window, int16_t(h), int16_t(v));
  }
  // Remembered so that tabwind_scroll can tell a real move from a position that was already laid
  // out.
  x->savedh = int16_t(h);
  x->savedv = int16_t(v);
}

void tabwind_redrawwindow(t_tablestore *x) {
  InWindow in(x);
  // Erased with the old plot size first; only then may the top value and layout change to suit a
  // new size or range.
  if (in.ok) erase_all(x);
  recompute_top(x);
  tabwind_layout(x);
  if (in.ok) {
    draw_zoomlabels(x);
    draw_all(x);
  }
}

// The index is not checked, so it must lie within the table. The dots are drawn before the store,
// as the old value is needed to erase the old dot; while hidden, only the value changes.
void tabwind_storedrawn(t_tablestore *x, int32_t index, int32_t value) {
  int32_t *v = tabwind_values(x);
  InWindow in(x);
  if (in.ok && v[index] != value) {
    drawdot(x, index, v[index], false);
    drawdot(x, index, value, true);
  }
  v[index] = value;
}

void tabwind_clearselection(t_tablestore *x) {
  x->selstart = x->selend = 0;
  // Relies on size being at least 1, since the upper bound would otherwise fall below 0.
  x->lastindex = std::clamp<int32_t>(x->lastindex, 0, x->size - 1);
}
