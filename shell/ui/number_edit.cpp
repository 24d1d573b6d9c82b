// Number box display and editing: the text in its formats, drawing, typing a value (read with
// the text reader's own number rules) and dragging it up and down.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kel/kel.h"
#include "kel/kel_draw.h"
#include "kel/kel_utils.h"
#include "kel/kel_wind.h"
#include "kernel/binbuf_internal.h"
#include "shell/monitor.h"
#include "shell/ui/number.h"
#include "toolbox/cursors.h"
#include "toolbox/fonts.h"

namespace {

// Negative where char is signed, so flonum_fittext casts it to unsigned char before asking for its
// width.
constexpr char kEllipsis = (char)KEL_ELLIPSIS;
constexpr int16_t kTriangleId = 8901;
// Typed text longer than this is cut: a 32-bit value in binary takes 32 digits and a sign.
constexpr int kTypedMax = 40;

constexpr t_atom_long kEnter = 3, kTab = 9, kReturn = 13, kUp = 30, kDown = 31;

// What the user is typing, process-wide as the keyboard is; it belongs to one box at a time.
struct Typing {
  // Only compared by address. number_forget clears it, since a new box made at a freed one's
  // address would otherwise inherit the old digits.
  const t_number *owner = nullptr;
  // The sign stays out of text and is applied by typed_value. noteminus belongs to note entry:
  // reset_typing leaves it alone, and it lasts until a click or until keys go to another box.
  bool minus = false, digits = false, point = false, noteminus = false;
  char text[kTypedMax + 1] = {};
  int length = 0;
};
Typing typing;

// The drag of the moment (one at a time, on the main thread).
struct Drag {
  t_number *box = nullptr;
  int16_t ref = 0;        // the last vertical position, window coordinates
  bool skip = false;      // the next step follows the pointer's warp: no change
  bool inprogress = false;
  // The value when the button went down; release compares with it to tell whether the drag changed
  // anything.
  t_atom atclick{};
  int32_t acc = 0;        // a flonum's accumulator: hundredths in fine mode, else units
  bool fine = false;
};
Drag drag;
Rect confine{};
// HideCursor calls nest, so this flag keeps one show for each hide, whichever of release and
// number_forget comes first.
bool cursor_hidden = false;

GWorldPtr triangles = nullptr;

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// The mark means that a typed value is stored but not yet bounded or sent; commit clears it. It
// also puts the ellipsis after the text.
bool typing_mark(const t_number *x) { return (x->n_box.b_flagsb & BOXB_TYPING) != 0; }
void set_typing_mark(t_number *x, bool on) {
  if (on)
    x->n_box.b_flagsb |= BOXB_TYPING;
  else
    x->n_box.b_flagsb &= (uint16_t)~BOXB_TYPING;
}

Rect box_rect(const t_number *x) {
  const t_boxrect &r = x->n_box.b_rect;
  return Rect{r.top, r.left, r.bottom, r.right};
}

GrafPtr qd_port() {
  GrafPtr port;
  GetPort(&port);
  return port;
}

bool is_transparent(const t_number *x) { return (x->n_flags & NUMBER_TRANSPARENT) != 0; }
bool has_triangle(const t_number *x) { return !(x->n_flags & (NUMBER_NOTRIANGLE | NUMBER_TRANSPARENT)); }
bool note_entry(const t_number *x) { return (x->n_flags & (NUMBER_NOTEC3 | NUMBER_NOTEC4)) != 0; }

// Wrapping 32-bit arithmetic: the value stays a 32-bit integer however far it is dragged.
int32_t wrap_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }

// Leaves the owner and noteminus as they are; callers that change boxes deal with those
// themselves.
void reset_typing() {
  typing.minus = typing.digits = typing.point = false;
  typing.length = 0;
  typing.text[0] = 0;
}

// Keys typed into another box than the last start afresh: digits never carry over.
void take_typing(const t_number *x) {
  if (typing.owner == x) return;
  reset_typing();
  typing.noteminus = false;
  typing.owner = x;
}

// When the text is full the character is dropped and the text stays as it was, so the callers that
// ignore the result just read the same value again.
bool append_typed(char c) {
  if (typing.length >= kTypedMax) return false;
  typing.text[typing.length++] = c;
  typing.text[typing.length] = 0;
  return true;
}

// The typed text as a value, read as the document reader reads numbers (32-bit wrapping of
// long integers; hexadecimal after "0x"). Binary digits have no text form and are counted here.
void typed_value(const t_number *x, t_atom *out) {
  const char *digits = typing.text;
  if (number_isfloat(x)) {
    char token[kTypedMax + 8];
    std::snprintf(token, sizeof token, "%s%s", typing.minus ? "-" : "", *digits ? digits : "0");
    short n = 0;
    if (atoms_fromtext(token, out, 1, &n) || n != 1 || (out->a_type != A_FLOAT && out->a_type != A_LONG))
      atom_setfloat(out, 0);
    // Text without a point, such as "12", reads as A_LONG. Converting it keeps the atom A_FLOAT,
    // which number_isfloat relies on to tell the two kinds of box apart.
    atom_setfloat(out, atom_getfloat(out));
    return;
  }
  uint32_t v = 0;
  if (x->n_flags & NUMBER_BINARY) {
    // Each digit doubles the sum so far and adds itself: "101" goes 1, 2, 5. The sum is unsigned,
    // so a digit too many wraps instead of overflowing.
    for (const char *p = digits; *p; p++) v = v * 2u + (uint32_t)(*p - '0');
  } else {
    char token[kTypedMax + 8];
    std::snprintf(token, sizeof token, "%s%s", (x->n_flags & NUMBER_HEX) ? "0x" : "", *digits ? digits : "0");
    short n = 0;
    t_atom a;
    // Text that can't be read as one integer leaves v at 0.
    if (!atoms_fromtext(token, &a, 1, &n) && n == 1 && a.a_type == A_LONG) v = (uint32_t)a.a_w.w_long;
  }
  // Subtracting from unsigned zero negates by wrapping, so even 0x80000000 is negated without
  // signed overflow.
  atom_setlong(out, (t_atom_long)(typing.minus ? 0u - v : v));
}

// While typing, the value is stored without bounds; setting it again here applies them. With a
// maximum of 100, a typed 250 shows as 250 until this makes it 100. The mark goes first, so the
// redraw that follows draws no ellipsis.
void commit(t_number *x) {
  set_typing_mark(x, false);
  if (number_isfloat(x))
    number_setfloat(x, number_value(x).a_w.w_float);
  else
    number_setlong(x, number_value(x).a_w.w_long);
  number_usersend(x);
}

// Made once; looked for again while the picture could not be had (resources not open yet).
void load_triangles() {
  if (!triangles) GWorldFromPict(&triangles, kTriangleId);
}

void draw_triangle(t_number *x) {
  load_triangles();
  if (!triangles) return;
  const t_boxrect &r = x->n_box.b_rect;
  const bool hilited = (x->n_box.b_flagsb & BOXB_HILITED) != 0;
  // The picture holds two triangles side by side, each 5 wide and 11 high: the plain one on the
  // left, the highlighted one on the right.
  const Rect src = hilited ? Rect{0, 5, 11, 10} : Rect{0, 0, 11, 5};
  const Rect dst{int16_t(r.top + 3), int16_t(r.left + 1), int16_t(r.top + 14), int16_t(r.left + 6)};
  RGBColor fore, back;
  GetForeColor(&fore);
  GetBackColor(&back);
  // QuickDraw tints a copied picture with the port's fore and back colours, so black on white is
  // set for the copy and the old colours are put back.
  RGBForeColor(&kBlack);
  RGBBackColor(&kWhite);
  CopyFromGWorld(triangles, nullptr, &src, &dst);
  RGBForeColor(&fore);
  RGBBackColor(&back);
}

// The width left for text. In a box 50 wide with the triangle, text starts 8 pixels in and has 41,
// which leaves one pixel at the right edge. Only NUMBER_NOTRIANGLE is tested, so a transparent box
// without that flag still keeps the triangle's space.
int16_t room_of(const t_number *x) {
  const t_boxrect &r = x->n_box.b_rect;
  return (int16_t)(r.right - r.left - ((x->n_flags & NUMBER_NOTRIANGLE) ? 6 : 9));
}

int16_t text_size(const t_number *x) { return x->n_measured > 0 ? x->n_measured : x->n_fontsize; }

void draw_text(t_number *x) {
  const GrafPtr port = qd_port();
  // The port is shared with whatever else draws in the window, so its text settings are saved here
  // and restored after drawing.
  const int16_t font = port->txFont, size = port->txSize, mode = port->txMode;
  const uint8_t face = port->txFace;
  RGBColor fore;
  GetForeColor(&fore);
  const t_boxrect &r = x->n_box.b_rect;
  const int16_t room = room_of(x);
  MoveTo((int16_t)(r.left + 1 + ((x->n_flags & NUMBER_NOTRIANGLE) ? 3 : 7)), (int16_t)(r.top + x->n_baseline));
  TextFont(x->n_box.b_font);
  TextSize(text_size(x));
  TextFace((x->n_flags & NUMBER_BOLD) ? 1 : 0);
  // A transparent integer box keeps its normal text colour during a drag; a transparent flonum
  // does change to n_rgb2.
  const bool dragged = (x->n_flags & NUMBER_DRAGGED) && !(is_transparent(x) && !number_isfloat(x));
  RGBForeColor(dragged ? &x->n_rgb2 : &x->n_frgb);
  // Ample for the longest flonum: the largest float takes 39 integer digits, and a sign, a point
  // and nine decimals make 50 characters.
  char text[96];
  if (number_isfloat(x)) {
    flonum_fittext(x, text, sizeof text, room);
    drawstr(text);
  } else {
    number_text(x, text, sizeof text);
    drawstr_ellipsissmall(text, room);
  }
  RGBForeColor(&fore);
  TextFont(font);
  TextSize(size);
  TextFace(face);
  TextMode(mode);
  // erase_inside can leave the box's own colour as the port's background, so the background is set
  // to palette colour 0 once the text is drawn.
  const RGBColor background = uibox_palette(0);
  RGBBackColor(&background);
}

// Erases the inside: all of it, or the text area only.
void erase_inside(t_number *x, bool full) {
  Rect r = box_rect(x);
  // The drag colour fills the whole inside whatever full says, and so covers the triangle; release
  // asks for a full redraw to bring it back.
  if ((x->n_flags & NUMBER_DRAGGED) && !is_transparent(x)) {
    MacInsetRect(&r, 1, 1);
    RGBColor fore;
    GetForeColor(&fore);
    RGBForeColor(&x->n_rgb3);
    PaintRect(&r);
    RGBForeColor(&fore);
    return;
  }
  if (is_transparent(x)) {
    // Nothing of its own to erase with: the patcher's background shows through.
    patcher_update(x->n_box.b_patcher, &r);
    return;
  }
  if (full) {
    MacInsetRect(&r, 1, 1);
  } else {
    r.top = (int16_t)(r.top + 2);
    // The triangle takes up the columns from left + 1 to left + 6, so starting at 7 leaves it
    // untouched when only the value changes.
    r.left = (int16_t)(r.left + ((x->n_flags & NUMBER_NOTRIANGLE) ? 1 : 7));
    r.bottom = (int16_t)(r.bottom - 2);
    r.right = (int16_t)(r.right - 1);
  }
  RGBBackColor(&x->n_brgb);
  EraseRect(&r);
}

void draw_frame(t_number *x) {
  const Rect r = box_rect(x);
  RGBColor fore;
  GetForeColor(&fore);
  RGBForeColor(&kBlack);
  // A transparent box shows its grey outline only while its patcher is unlocked, or when it has no
  // patcher. Other boxes get a frame if they have NUMBER_NOTRIANGLE or are marked as framed.
  if (is_transparent(x)) {
    if (!x->n_box.b_patcher || !x->n_box.b_patcher->p_locked) {
      PenPat(&draw_patterns()->grey);
      MacFrameRect(&r);
      // Resets the pen, or the grey pattern would carry over into later drawing in this port.
      PenNormal();
    }
  } else if ((x->n_flags & NUMBER_NOTRIANGLE) || (x->n_box.b_flagsa & BOXA_FRAMED)) {
    MacFrameRect(&r);
  }
  RGBForeColor(&fore);
}

// The screen rectangle the pointer stays in while dragging: the monitor the box lies on (the
// main one when it lies on none), inset by 4. The box's port is the current one.
void set_confinement(t_number *x) {
  const Rect r = box_rect(x);
  Point tl{r.top, r.left}, br{r.bottom, r.right};
  LocalToGlobal(&tl);
  LocalToGlobal(&br);
  confine = Rect{tl.v, tl.h, br.v, br.h};
  monitor_rectforrect(&confine);
  MacInsetRect(&confine, 4, 4);
}

// Back to the box's centre, 10 pixels right, in screen coordinates.
Point warp_to_box(t_number *x) {
  const t_boxrect &r = x->n_box.b_rect;
  // For a box with top 100, bottom 120, left 40 and right 100 this is v 110, h 80, before the
  // change to screen coordinates.
  Point centre{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2 + 10)};
  LocalToGlobal(&centre);
  tb_warp_pointer(centre);
  return centre;
}

void show_cursor() {
  if (!cursor_hidden) return;
  cursor_hidden = false;
  MacShowCursor();
}

// A step that left the confinement area sends the pointer back to the box.
bool confine_pointer(t_number *x, Point local) {
  Point g = local;
  LocalToGlobal(&g);
  if (PtInRect(g, &confine)) return false;
  Point centre = warp_to_box(x);
  GlobalToLocal(&centre);
  // The next step is measured from where the pointer now is. If it left at v 300 and the centre is
  // at 110, keeping the old reference would count the jump as a move of 190.
  drag.ref = centre.v;
  return true;
}

void release(t_number *x, Point local) {
  const bool changed = number_isfloat(x) ? number_value(x).a_w.w_float != drag.atclick.a_w.w_float
                                         : number_value(x).a_w.w_long != drag.atclick.a_w.w_long;
  // Without NUMBER_SENDONRELEASE the steps of the drag have already sent their values, so nothing
  // more goes out here.
  if ((x->n_flags & NUMBER_SENDONRELEASE) && changed) number_usersend(x);
  const Rect r = box_rect(x);
  if (!PtInRect(local, &r)) warp_to_box(x);
  show_cursor();
  x->n_flags &= (uint16_t)~NUMBER_DRAGGED;
  drag.inprogress = false;
  drag.box = nullptr;
  // A transparent box is left out because it was never filled with the drag colour.
  if (!is_transparent(x)) x->n_state |= NUMBER_FULLREDRAW;
  if (x->n_qelem) qelem_set(x->n_qelem);
}

void number_dragtrack(void *object, Point pt, int16_t down) {
  auto *x = (t_number *)object;
  // Only the address is compared, before the record is touched: after number_forget has cleared
  // drag.box, the object may already be freed.
  if (x != drag.box) return;  // the drag outlived its box's part in it
  if (!down) {
    release(x, pt);
    return;
  }
  if (drag.skip) {
    drag.skip = false;
  } else if (pt.v != drag.ref) {
    const t_atom_long before = number_value(x).a_w.w_long;
    // Vertical positions grow downwards, so moving up adds: from 110 to 107 is +3.
    number_setlong(x, wrap_add(before, (int32_t)(drag.ref - pt.v)));
    // A value held at a bound doesn't change, so it is neither sent nor redrawn again.
    if (number_value(x).a_w.w_long != before) {
      if (!(x->n_flags & NUMBER_SENDONRELEASE)) number_usersend(x);
      if (x->n_qelem) qelem_set(x->n_qelem);
    }
  }
  drag.ref = pt.v;
  if (confine_pointer(x, pt)) drag.skip = true;
}

int32_t accumulator_of(const t_number *x) {
  const double v = number_value(x).a_w.w_float;
  // The half makes up for floats stored slightly low: 2.37 is held as about 2.3699999, which gives
  // about 237.5 and an accumulator of 237.
  return drag.fine ? atom_float2long(v * 100.0 + 0.5) : atom_float2long(v);
}

void flonum_dragtrack(void *object, Point pt, int16_t down) {
  auto *x = (t_number *)object;
  if (x != drag.box) return;
  if (!down) {
    release(x, pt);
    return;
  }
  // The position is kept as an integer and the value worked out from it afresh, so rounding errors
  // don't pile up over many steps. In fine mode, 237 moved up by 3 becomes 240, or 2.40.
  drag.acc = wrap_add(drag.acc, (int32_t)(drag.ref - pt.v));
  const double candidate = drag.fine ? drag.acc * 0.01 : (double)drag.acc;
  const float before = number_value(x).a_w.w_float;
  number_setfloat(x, candidate);
  const bool bounded = (x->n_flags & (NUMBER_HASMIN | NUMBER_HASMAX)) != 0;
  // The step was refused and the value stayed put. With a maximum of 5 and a value of 5, moving up
  // 3 makes the accumulator 8, which is put back to 5, so the next pixel down gives 4 at once.
  if (bounded && (float)candidate != number_value(x).a_w.w_float && number_value(x).a_w.w_float == before) {
    drag.acc = accumulator_of(x);  // pushing past a bound winds nothing up
  } else {
    if (!(x->n_flags & NUMBER_SENDONRELEASE)) number_usersend(x);
    if (x->n_qelem) qelem_set(x->n_qelem);
  }
  drag.ref = pt.v;
  confine_pointer(x, pt);
}

// The width of the integer digits a flonum shows, in '5's: a click right of them drags the
// hundredths.
int integer_digits(float v) {
  const double a = std::fabs((double)v);
  // Counts five digits at most, plus one place for a minus sign: -12.5 gives 3, and 10000 and
  // above give 5.
  const int n = a < 10 ? 1 : a < 100 ? 2 : a < 1000 ? 3 : a < 10000 ? 4 : 5;
  return n + (v < 0 ? 1 : 0);
}

void note_key(t_number *x, t_atom_long c) {
  const bool c4 = (x->n_flags & NUMBER_NOTEC4) != 0;
  // The octave offset that puts middle C at 60 in both namings: 3 * 12 + 24 for C3, 4 * 12 + 12
  // for C4.
  const int32_t base = c4 ? 12 : 24;
  int32_t v = number_value(x).a_w.w_long;
  set_typing_mark(x, false);
  if (c >= 'a' && c <= 'g') {
    // Semitones above C for the letters a to g. The letter replaces the note and keeps the octave:
    // at 62, typing g gives 5 * 12 + 7 = 67.
    static const int kNatural[7] = {9, 11, 0, 2, 4, 5, 7};
    const int semitone = kNatural[c - 'a'];
    int32_t octave = v / 12;
    // Octave 10 ends at 127, which is semitone 7. From 125, typing a would give 129, so it falls
    // back an octave to 117.
    if (octave == 10 && semitone > 7) octave = 9;
    v = wrap_add(semitone, (int32_t)((uint32_t)octave * 12u));
  } else if (c >= 'A' && c <= 'G') {
    // Capitals give the same notes raised by a semitone. B gives 0, which is the C of the octave
    // the value is already in.
    static const int kRaised[7] = {10, 0, 1, 3, 5, 6, 8};
    const int semitone = kRaised[c - 'A'];
    int32_t octave = v / 12;
    if (octave == 10 && semitone > 7) octave = 9;
    v = wrap_add(semitone, (int32_t)((uint32_t)octave * 12u));
  } else if (c >= '0' && c <= '9') {
    const int32_t p = v % 12;
    int32_t digit = (int32_t)(c - '0');
    // After a minus, 1 and 2 stand for the octaves below zero: with C3 naming, -2 gives p - 24 +
    // 24 = p, the lowest octave. C4 naming has only -1.
    if (typing.noteminus && ((!c4 && (digit == 1 || digit == 2)) || (c4 && digit == 1))) digit = -digit;
    // Ignores a digit that would carry a high note past 127: with p at 9, digit 8 in C3 naming
    // would give 9 + 96 + 24 = 129.
    const bool keep = (p > 7) && (digit == 9 || (!c4 && digit == 8));
    if (!keep) v = p + digit * 12 + base;
  } else if (c == '-') {
    const int32_t p = v % 12;
    // The minus moves the note down at once, before its digit comes: 64 has p = 4 and becomes 16,
    // while a value below 12 stays.
    v = v >= 12 ? p + 12 : p;
    typing.noteminus = true;
  }
  number_setlong(x, v);
  number_usersend(x);
}

void *number_intkey(t_number *x, t_atom_long c) {
  // Note keys set and send the value straight away, so note entry has nothing for return to
  // commit; only the arrows and tab go on to the code below.
  if (note_entry(x) && c != kUp && c != kDown && c != kTab) {
    if ((c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G') || (c >= '0' && c <= '9') || c == '-') {
      note_key(x, c);
      return (void *)1;
    }
    return nullptr;
  }
  if (c == '-') {
    if (typing.digits) return nullptr;
    set_typing_mark(x, true);
    typing.minus = true;
    return (void *)1;
  }
  if (c == kReturn || c == kEnter) {
    // Read before commit, which clears the mark. The result is null when no typed value was
    // waiting.
    const bool marked = typing_mark(x);
    if (marked) commit(x);
    typing.minus = typing.digits = false;
    reset_typing();
    return marked ? (void *)1 : nullptr;
  }
  if (c == kUp || c == kDown) {
    set_typing_mark(x, false);
    // Steps from the stored value, even one still being typed: 4, 1 and then up gives 42, bounded
    // and sent.
    number_setlong(x, wrap_add(number_value(x).a_w.w_long, c == kUp ? 1 : -1));
    number_usersend(x);
    reset_typing();
    return (void *)1;
  }
  if (c == kTab) {
    uibox_usersend([x] { outlet_bang((t_outlet *)x->n_bangout); });
    return (void *)1;
  }
  const bool hex = (x->n_flags & NUMBER_HEX) != 0, binary = (x->n_flags & NUMBER_BINARY) != 0;
  const bool digit = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
  if (!digit || (binary && c != '0' && c != '1')) return nullptr;
  // No digits yet means that any text left is from an earlier entry, so this digit starts a new
  // one.
  if (!typing.digits) typing.length = 0;
  append_typed((char)c);  // past the longest text a value can have, further digits are cut
  t_atom v;
  typed_value(x, &v);
  // Stored without bounds, because the first digits may lie outside them: with a minimum of 50,
  // typing 75 passes through 7.
  number_storeraw(x, &v);
  set_typing_mark(x, true);
  typing.digits = true;
  return (void *)1;
}

void *flonum_key(t_number *x, t_atom_long c) {
  if (c == kReturn || c == kEnter) {
    const bool marked = typing_mark(x);
    if (marked) commit(x);
    reset_typing();
    return marked ? (void *)1 : nullptr;
  }
  if (c == kTab) {
    uibox_usersend([x] { outlet_bang((t_outlet *)x->n_bangout); });
    return (void *)1;
  }
  if (c == '-') {
    // A minus typed after a digit or the point doesn't change the sign.
    if (!typing.digits && !typing.point) typing.minus = true;
    set_typing_mark(x, true);
    return (void *)1;
  }
  if (c == '.') {
    if (!typing.digits) {
      number_setfloat(x, 0);
      typing.length = 0;
    }
    // The point joins the text without a new reading, since it changes no digit. The next digit is
    // read together with it, so ".5" gives 0.5.
    if (!typing.point) append_typed('.');
    set_typing_mark(x, true);
    typing.point = true;
    return (void *)1;
  }
  if (c < '0' || c > '9') return nullptr;
  if (!typing.digits && !typing.point) typing.length = 0;
  append_typed((char)c);
  t_atom v;
  typed_value(x, &v);
  number_storeraw(x, &v);
  typing.digits = true;
  set_typing_mark(x, true);
  return (void *)1;
}

}  // namespace

void *number_key(t_number *x, t_atom_long c, t_atom_long, t_atom_long) {
  if (x->n_flags & NUMBER_IGNORE) return number_isfloat(x) ? nullptr : (void *)1;
  wind_drag_stop();
  // Must come before the key handlers, which take the typing state to be this box's own.
  take_typing(x);
  return number_isfloat(x) ? flonum_key(x, c) : number_intkey(x, c);
}

void *number_enter(t_number *x) {
  if (typing_mark(x)) commit(x);
  if (typing.owner == x) reset_typing();
  return nullptr;
}

void *number_click(t_number *x, Point pt, t_atom_long) {
  typing.noteminus = false;
  if (x->n_flags & NUMBER_IGNORE) return nullptr;
  // A value still being typed is bounded and sent first, so the drag starts from the committed
  // one.
  number_enter(x);
  if (typing.owner != x) {
    typing.owner = x;
    reset_typing();
  }
  drag.ref = pt.v;
  drag.skip = false;
  if (!cursor_hidden) {
    HideCursor();
    cursor_hidden = true;
  }
  // Set before the drawing below, because erase_inside and draw_text choose the drag colours by
  // this flag.
  x->n_flags |= NUMBER_DRAGGED;
  // The drag runs in the patcher's port: its points are the window's.
  GrafPtr saved = nullptr;
  const bool shown = patcher_port(x->n_box.b_patcher, &saved);
  set_confinement(x);
  if (shown && !box_nodraw(&x->n_box)) {
    erase_inside(x, true);
    draw_text(x);
  }
  drag.atclick = number_value(x);
  // Must be set before wind_drag, as the tracking functions return at once for a box other than
  // this one.
  drag.box = x;
  if (number_isfloat(x)) {
    const int16_t font = qd_port()->txFont, size = qd_port()->txSize;
    const uint8_t face = qd_port()->txFace;
    TextFont(x->n_box.b_font);
    TextSize(text_size(x));
    TextFace((x->n_flags & NUMBER_BOLD) ? 1 : 0);
    // CharWidth measures in the port's current font, so the box's font is set just for this call.
    const int16_t five = CharWidth('5');
    TextFont(font);
    TextSize(size);
    TextFace(face);
    // Text starts 8 pixels in. With left at 40, a value of 12.5 and a '5' 6 pixels wide, a click
    // at 40 + 8 + 12 = 60 or further right drags hundredths.
    drag.fine = pt.h >= x->n_box.b_rect.left + 8 + integer_digits(number_value(x).a_w.w_float) * five;
    drag.acc = accumulator_of(x);
    wind_drag(flonum_dragtrack, x, pt);
  } else {
    // number_update keeps the drag colours only for the dragged box, and only while this is set.
    drag.inprogress = true;
    wind_drag(number_dragtrack, x, pt);
  }
  MacSetPort(saved);
  return nullptr;
}

void number_text(t_number *x, char *out, size_t size) {
  if (!size) return;
  out[0] = 0;
  const t_atom value = number_value(x);
  if (number_isfloat(x)) {
    std::snprintf(out, size, "%f", (double)value.a_w.w_float);
    // Trailing zeros go but the point stays: 0.5 prints as "0.500000" and becomes "0.5", while 3
    // becomes "3.".
    if (std::strchr(out, '.')) {
      size_t n = std::strlen(out);
      while (n > 0 && out[n - 1] == '0') out[--n] = 0;
    }
    return;
  }
  const t_atom_long v = value.a_w.w_long;
  const uint16_t f = x->n_flags;
  // When several format flags are set, the first one tested wins: C3 notes, bank, binary, C4
  // notes, then hexadecimal or decimal.
  if (f & NUMBER_NOTEC3) {
    if (v < 0) {
      std::snprintf(out, size, "-");
    } else if (v > 127) {
      std::snprintf(out, size, "+");
    } else {
      unsigned char p[16];
      midinote_topstr(v, p);
      // The note name comes as a Pascal string: p[0] is its length and there is no closing zero to
      // rely on.
      std::snprintf(out, size, "%.*s", (int)p[0], (const char *)p + 1);
    }
  } else if (f & NUMBER_BANK) {
    // Shows the value as a bank and a place in it, both counted from 1: 10 is 8 + 2, so it shows
    // as "23".
    std::snprintf(out, size, "%d%d", (int)((v >> 3) + 1), (int)((v & 7) + 1));
  } else if (f & NUMBER_BINARY) {
    char bits[40];
    int_tobinary(bits, v);
    std::snprintf(out, size, "%s", bits);
  } else if (f & NUMBER_NOTEC4) {
    char note[16];
    midinote_tocstr(1, note, v);
    std::snprintf(out, size, "%s", note);
  } else {
    if (f & NUMBER_HEX)
      std::snprintf(out, size, "%X", (unsigned)(uint32_t)v);
    else
      std::snprintf(out, size, "%d", (int)v);
    // Only decimal and hexadecimal text gets the typing ellipsis; the formats above show the plain
    // value.
    if (typing_mark(x)) {
      const size_t n = std::strlen(out);
      if (n + 1 < size) out[n] = kEllipsis, out[n + 1] = 0;
    }
  }
}

void flonum_fittext(t_number *x, char *out, size_t size, int16_t room) {
  number_text(x, out, size);
  const double shown = number_value(x).a_w.w_float;
  const bool typed = typing_mark(x);
  // The ellipsis is added after the cutting, so its width is set aside beforehand.
  const int16_t ellipsis = typed ? CharWidth((unsigned char)kEllipsis) : 0;
  size_t n = std::strlen(out);
  bool cut_point = false, cut = false;
  while (n > 0 && TextWidth(out, 0, (int16_t)n) + ellipsis > room) {
    if (out[n - 1] == '.') cut_point = true;
    out[--n] = 0;
    cut = true;
  }
  if (cut && cut_point && !typed) {
    // With the point itself gone, what remains could pass for a whole number. "12345." cut to
    // "12345" therefore shows as "1234" and an ellipsis.
    if (n > 0) out[n - 1] = kEllipsis;
  } else if (!typed) {
    // The decimals shown are rounded, not cut.
    if (const char *point = std::strchr(out, '.')) {
      const int decimals = (int)std::strlen(point + 1);
      // The cut only settles how many decimals fit: 2.678 cut to "2.67" is printed again with two
      // and shows as 2.68.
      if (decimals > 0) std::snprintf(out, size, "%.*f", decimals > 9 ? 9 : decimals, shown);
    }
  }
  if (typed) {
    n = std::strlen(out);
    if (n + 1 < size) out[n] = kEllipsis, out[n + 1] = 0;
  }
}

void number_redraw(t_number *x) {
  uibox_redraw(x, [](void *b) { number_drawvalue((t_number *)b); });
}

void number_drawvalue(t_number *x) {
  const bool full = (x->n_state & NUMBER_FULLREDRAW) != 0;
  // Has to come first, since a full erase also wipes the triangle and the frame's surroundings
  // that are drawn next.
  erase_inside(x, full);
  if (full) {
    if (has_triangle(x)) draw_triangle(x);
    draw_frame(x);
    x->n_state &= (uint8_t)~NUMBER_FULLREDRAW;
  }
  draw_text(x);
}

void *number_update(t_number *x) {
  const int16_t index = box_colorindex(&x->n_box);
  if (index != x->n_applied) {
    if (index >= 1) {
      box_getcolor(nullptr, index, &x->n_brgb);
      x->n_applied = index;
    } else {
      x->n_brgb = uibox_palette(21);
    }
  }
  if (!is_transparent(x)) {
    Rect r = box_rect(x);
    MacInsetRect(&r, 1, 1);
    RGBColor back;
    GetBackColor(&back);
    RGBBackColor(&x->n_brgb);
    EraseRect(&r);
    RGBBackColor(&back);
  }
  if (drag.box != x || !drag.inprogress) x->n_flags &= (uint16_t)~NUMBER_DRAGGED;
  draw_text(x);
  if (has_triangle(x)) draw_triangle(x);
  draw_frame(x);
  // Everything has just been painted, so a full redraw still pending has nothing left to do.
  x->n_state &= (uint8_t)~NUMBER_FULLREDRAW;
  return nullptr;
}

void number_forget(t_number *x) {
  if (typing.owner == x) {
    typing.owner = nullptr;
    reset_typing();
  }
  if (drag.box == x) {
    drag.box = nullptr;  // the drag's last call finds no box of its own
    drag.inprogress = false;
    // With drag.box cleared, the tracking functions return before release, so the hidden cursor
    // has to be brought back here.
    show_cursor();
    wind_drag_stop();
  }
}

const char *number_typedtext(const t_number **owner) {
  if (owner) *owner = typing.owner;
  // Points into the shared buffer, which the next key can change, so a caller that needs the text
  // later must copy it. A typed minus sign is not in it.
  return typing.text;
}
