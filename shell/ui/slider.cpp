// The slider box: a vertical track whose knob the mouse drags; it sends the knob's position times
// its multiplier plus its offset. Values arriving from any thread only store, notify and queue
// the redraw, which draws on the main thread.
#include "kel/kel.h"
#include "kel/kel_wind.h"
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "shell/ui/uibox.h"

namespace {

constexpr int16_t kSliderFlags = 0x0801;
constexpr int32_t kDefaultSize = 128;
constexpr int16_t kDefaultWidth = 15;
constexpr int32_t kMostSize = 1024;
constexpr int32_t kMostMult = 1024;

struct t_slider {
  // The box is the first member, so a pointer to the slider is also a pointer to its box; keep it
  // first.
  t_box s_box;
  t_qelem *s_qelem;
  int32_t s_value;   // the knob position, 0 .. size - 1 when set by the mouse
  // The value -1 marks that no knob is on screen, which makes draw_knob skip its erasing.
  int32_t s_drawn;   // where the knob was drawn last
  int32_t s_size;    // positions: the track's height in pixels
  int32_t s_offset;
  int32_t s_mult;
  int32_t s_ref;     // value + the click's vertical coordinate while dragging
  void *s_outlet;
};

t_messlist *slider_table = nullptr;

// Needs lo <= hi. The callers that pass size - 1 as the upper bound rely on s_size never falling
// below 1, which slider_new and slider_sizemsg both ensure.
int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// value x multiplier + offset, computed wide and wrapped to 32 bits as the output is.
t_atom_long scaled(const t_slider *x) {
  // Position 10 with multiplier -2 and offset 5 gives -15. Position 3000000 with multiplier 1024
  // gives 3072000000, which wraps to -1222967296.
  const int64_t v = (int64_t)x->s_value * x->s_mult + x->s_offset;
  return (t_atom_long)(int32_t)(uint32_t)(uint64_t)v;
}

void changed(t_slider *x) {
  object_notify(x, gensym("modified"), nullptr);
  qelem_set(x->s_qelem);
}

void *slider_bang(t_slider *x) { return outlet_int((t_outlet *)x->s_outlet, scaled(x)); }

// The value is stored before slider_bang, which reads it back to compute the output. It is kept as
// received, even outside the track: with size 128, 200 is sent on as 200 (multiplier 1, offset 0)
// while the knob is drawn at 127.
void *slider_int(t_slider *x, t_atom_long n) {
  x->s_value = n;
  object_notify(x, gensym("modified"), nullptr);
  slider_bang(x);
  qelem_set(x->s_qelem);
  return nullptr;
}

// The cast drops the fraction toward zero: 3.9 becomes 3 and -3.9 becomes -3.
void *slider_float(t_slider *x, double f) { return slider_int(x, (t_atom_long)f); }

// Moves the knob and notifies like slider_int, but sends nothing from the outlet.
void *slider_set(t_slider *x, t_atom_long n) {
  x->s_value = n;
  changed(x);
  return nullptr;
}

// The offset affects only the output, not where the knob sits, so no redraw is queued; it shows in
// the next value sent.
void *slider_min(t_slider *x, t_atom_long n) {
  x->s_offset = n;
  return nullptr;
}

void *slider_mult(t_slider *x, t_atom_long n) {
  x->s_mult = clamp(n, -kMostMult, kMostMult);
  return nullptr;
}

// A value past the new end is pulled down to the last position, without output. With value 127,
// size 100 leaves the value at 99 and the box 107 pixels tall, the 7 extra pixels being the same
// margin slider_new adds.
void *slider_sizemsg(t_slider *x, t_atom_long n) {
  x->s_size = clamp(n, 1, kMostSize);
  if (x->s_value >= x->s_size) x->s_value = x->s_size - 1;
  t_box &b = x->s_box;
  box_size(&b, (int16_t)(b.b_rect.right - b.b_rect.left), (int16_t)(x->s_size + 7));
  return nullptr;
}

// Positions count upward from the bottom. In a box with top 0 and size 128, position 0 puts the
// 2-pixel knob at 130 to 132 and position 127 puts it at 3 to 5.
Rect knob(const t_slider *x, int32_t position) {
  const t_boxrect &r = x->s_box.b_rect;
  const int16_t top = (int16_t)(r.top + x->s_size - position + 2);
  return Rect{top, (int16_t)(r.left + 2), (int16_t)(top + 2), (int16_t)(r.right - 2)};
}

// The knob in the current port: the old one erased, the new one painted.
void draw_knob(t_slider *x, int32_t position) {
  // Erasing has to come before painting: neighbouring positions overlap by one pixel, so the
  // reverse order would cut into the new knob.
  if (x->s_drawn >= 0 && x->s_drawn < x->s_size) {
    Rect old = knob(x, x->s_drawn);
    backcolor(0, 0);
    EraseRect(&old);
  }
  Rect now = knob(x, position);
  forecolor(1, 0);
  PaintRect(&now);
  x->s_drawn = position;
}

// The redraw element (main thread).
void slider_redraw(t_slider *x) {
  if (!uibox_frameready(&x->s_box, [](void *s, t_uiboxdraw) { slider_redraw((t_slider *)s); }, x)) return;
  // Only the drawn position is limited; s_value itself stays as it was stored.
  const int32_t position = clamp(x->s_value, 0, x->s_size - 1);
  GrafPtr saved;
  // Without a port the position is only recorded. When box_nodraw holds, s_drawn is left alone, so
  // the next drawing still erases the knob where it was really painted.
  if (!patcher_port(x->s_box.b_patcher, &saved)) {
    x->s_drawn = position;
  } else if (!box_nodraw(&x->s_box)) {
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    draw_knob(x, position);
    RGBForeColor(&fore);
    RGBBackColor(&back);
    box_enddraw(&x->s_box);
  }
  MacSetPort(saved);
}

// The whole box: the track erased, the frame, the knob at its position.
void *slider_update(t_slider *x) {
  const t_boxrect &br = x->s_box.b_rect;
  Rect r{br.top, br.left, br.bottom, br.right};
  RGBColor back;
  GetBackColor(&back);
  backcolor(0, 0);
  EraseRect(&r);
  box_drawframe(&x->s_box);
  // The old knob went with the erased box, and erasing it again would damage the frame or track
  // just drawn.
  x->s_drawn = -1;
  draw_knob(x, clamp(x->s_value, 0, x->s_size - 1));
  RGBBackColor(&back);
  forecolor(1, 0);
  return nullptr;
}

// Dragging: one pixel up raises the position by one, held within the track.
void slider_drag(void *object, Point pt, int16_t down) {
  auto *x = (t_slider *)object;
  // Sending a value can run code that frees the slider in mid-drag, so the object is checked
  // before any of its fields is read.
  if (!down || !object_isvalid(x)) return;
  // A click at vertical 200 with value 40 sets s_ref to 240; moving up to 190 then gives 50.
  const int32_t position = clamp((int32_t)((int64_t)x->s_ref - pt.v), 0, x->s_size - 1);
  // Mouse movement that leaves the position unchanged, such as sideways or past an end of the
  // track, sends nothing.
  if (position == x->s_value) return;
  uibox_usersend([&] { slider_int(x, position); });
}

void *slider_click(t_slider *x, Point pt, t_atom_long) {
  // Must be set before the drag starts, as slider_drag works from it. At the click point itself it
  // gives back the current value, so a press alone does not make the knob jump to the mouse.
  x->s_ref = (int32_t)((int64_t)x->s_value + pt.v);
  wind_drag(slider_drag, x, pt);
  return nullptr;
}

void *slider_psave(t_slider *x, t_binbuf *b) {
  const t_box &box = x->s_box;
  const t_atom_long left = box.b_rect.left, top = box.b_rect.top, width = box.b_rect.right - box.b_rect.left;
  // The numbers follow the argument order of slider_maker. The knob position is not among them,
  // and a new slider starts at 0.
  if (box.b_flagsb & BOXB_HIDDENLOCKED)
    binbuf_vinsert(b, "sssllllll", _sym_P, gensym("hidden"), gensym("slider"), left, top, width,
                   (t_atom_long)x->s_size, (t_atom_long)x->s_offset, (t_atom_long)x->s_mult);
  else
    binbuf_vinsert(b, "ssllllll", _sym_P, gensym("slider"), left, top, width, (t_atom_long)x->s_size,
                   (t_atom_long)x->s_offset, (t_atom_long)x->s_mult);
  return nullptr;
}

void *slider_preset(t_slider *x) {
  t_atom v;
  // The raw position is stored, not the scaled output, because slider_int applies the multiplier
  // and offset again when it receives the value.
  atom_setlong(&v, x->s_value);
  uibox_preset(&x->s_box, gensym("int"), &v);
  return nullptr;
}

void *slider_getvalueof(t_slider *x, t_atom_long *ac, t_atom **av) {
  t_atom v;
  atom_setlong(&v, x->s_value);
  return (void *)(intptr_t)uibox_getvalueof(&v, ac, av);
}

void *slider_setvalueof(t_slider *x, t_atom_long ac, t_atom *av) {
  // Going through slider_int means a value set this way is also sent from the outlet; an empty
  // list changes nothing.
  if (ac > 0 && av) slider_int(x, atom_getlong(av));
  return nullptr;
}

// "info": the box's inspector.
void *slider_info(t_slider *x) {
  textbox_info(&x->s_box);
  return nullptr;
}

void *slider_free(t_slider *x) {
  uibox_free(&x->s_box, &x->s_qelem);
  return nullptr;
}

t_slider *slider_new(t_patcher *p, int16_t left, int16_t top, int16_t width, int32_t size, int16_t offset,
                     int16_t mult) {
  if (kel_memislow || !p) return nullptr;
  slider_classinit();
  auto *x = (t_slider *)newobject(slider_table);
  if (!x) return nullptr;
  // At least one position must exist, or the ranges 0 to size - 1 used for drawing and dragging
  // would be empty.
  if (size < 1) size = 1;
  x->s_outlet = outlet_new(x, "int");
  box_new(&x->s_box, p, kSliderFlags, left, top, (int16_t)(left + width), (int16_t)(top + size + 7));
  x->s_value = 0;
  x->s_drawn = 0;
  x->s_size = size;
  x->s_offset = offset;
  // A multiplier of 0 would reduce every output to the offset, so it is taken as 1 here.
  x->s_mult = mult ? mult : 1;
  x->s_ref = 0;
  x->s_qelem = qelem_new(x, (method)slider_redraw);
  box_layoutinlets(&x->s_box);
  _sym_B->s_thing = (t_object *)x;
  return x;
}

// "#P slider left top width size offset multiplier".
void *slider_maker(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long width, t_atom_long size,
                   t_atom_long offset, t_atom_long mult, t_atom_long, t_atom_long) {
  return slider_new(p, (int16_t)left, (int16_t)top, (int16_t)width, (int32_t)size, (int16_t)offset, (int16_t)mult);
}
void *patcher_slider(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  return patchbox(p, (method)slider_maker, (short)argc, argv, kDefaultWidth);
}

// "vslider patcher x y width": size 128, offset 0, multiplier 1.
void *slider_vmaker(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long width, t_atom_long, t_atom *) {
  return slider_new(p, (int16_t)left, (int16_t)top, (int16_t)width, kDefaultSize, 0, 1);
}
void *slider_vslider(t_symbol *, long argc, t_atom *argv) {
  return getpatbox(argv, (short)argc, (method)slider_vmaker, kDefaultWidth);
}

void *slider_menu(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long) {
  return slider_new(p, (int16_t)left, (int16_t)top, kDefaultWidth, kDefaultSize, 0, 1);
}

}  // namespace

void slider_classinit(void) {
  // slider_new calls this for each slider it makes, so the class is built only the first time.
  if (slider_table) return;
  t_creatorentry creator{gensym("slider"), nullptr, {}};
  class_begin(&creator, gensym("slider"), 0, nullptr);
  setup(&slider_table, nullptr, (method)slider_free, (short)sizeof(t_slider), (method)slider_menu, 0);
  addint((method)slider_int);
  addfloat((method)slider_float);
  addbang((method)slider_bang);
  addmess((method)slider_set, "set", A_LONG, 0);
  addmess((method)slider_sizemsg, "size", A_LONG, 0);
  addmess((method)slider_min, "min", A_LONG, 0);
  addmess((method)slider_mult, "mult", A_LONG, 0);
  // The A_CANT methods take C arguments such as a Point, so they are for calls from the program
  // and not for messages from a patch cord.
  addmess((method)slider_click, "click", A_CANT, 0);
  addmess((method)slider_update, "update", A_CANT, 0);
  addmess((method)slider_psave, "psave", A_CANT, 0);
  addmess((method)slider_preset, "preset", 0);
  addmess((method)slider_getvalueof, "getvalueof", A_CANT, 0);
  addmess((method)slider_setvalueof, "setvalueof", A_CANT, 0);
  addmess((method)slider_info, "info", A_CANT, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
  addmess((method)nullfn, "bidle", A_CANT, 0);
  class_end(&slider_table);
  // Added to the patcher's class, so that the saved slider lines, which are messages to a patcher,
  // reach patcher_slider.
  class_addmethod(patcher_class(), (method)patcher_slider, "slider", A_GIMME, 0);
  object_maker_addcreator(gensym("vslider"), (method)slider_vslider, A_GIMME, 0);
}
