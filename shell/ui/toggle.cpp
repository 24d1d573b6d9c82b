// The toggle box: a square that switches between 0 and non-zero, showing an X while non-zero; its
// value is a signed 16-bit number. Values arriving from any thread only store, notify and queue
// the redraw, which draws on the main thread.
#include "kel/kel.h"
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "shell/ui/uibox.h"

namespace {

// Implements the toggle as a box record with one stored value, one outlet and one redraw element.
// Ints, bangs, floats, clicks and setvalueof all end in toggle_int, which stores, sends and then
// calls changed; "set" does the same without sending. changed only queues the element, and
// toggle_redraw later draws whatever value is stored by then. toggle_classinit has to run before
// an instance is made, so toggle_new calls it itself, and the various creators all lead to
// toggle_new.
constexpr int16_t kToggleFlags = 0x0803;
constexpr int16_t kDefaultSize = 15;

// The box part must stay first: uibox_redraw casts the record's pointer straight to a t_box.
struct t_toggle {
  t_box t_box_;
  // Made in toggle_new with toggle_redraw as its function, and released by uibox_free.
  t_qelem *t_qelem_;
  int16_t t_value;
  int16_t t_look;  // always 1
  void *t_outlet_;
};

// Null until the class is built; toggle_classinit uses it as its done mark.
t_messlist *toggle_table = nullptr;

// Setting an element that is already queued does not queue it twice, so a burst of values costs
// one redraw.
void changed(t_toggle *x) {
  object_notify(x, gensym("modified"), nullptr);
  qelem_set(x->t_qelem_);
}

// The value is cut to 16 bits before it is sent, so the outlet and the picture agree: 65536 is
// stored and sent as 0, and 40000 as -25536. Storing comes first, so whatever the outlet sets off
// already finds the new value. The notification follows once the send has returned.
void *toggle_int(t_toggle *x, t_atom_long n) {
  x->t_value = (int16_t)n;
  outlet_int((t_outlet *)x->t_outlet_, x->t_value);
  changed(x);
  return nullptr;
}

// Any non-zero value goes to 0, and 0 goes to 1, so a toggle holding 5 gives 0 and then 1; the 5
// is not remembered.
void *toggle_bang(t_toggle *x) { return toggle_int(x, x->t_value ? 0 : 1); }

// The fraction is dropped toward zero, so 0.7 turns the toggle off and -1.9 stores -1.
void *toggle_float(t_toggle *x, double f) { return toggle_int(x, (t_atom_long)f); }

// Nothing goes out of the outlet, so a patch can show a value here without starting a feedback
// loop.
void *toggle_set(t_toggle *x, t_atom_long n) {
  x->t_value = (int16_t)n;
  changed(x);
  return nullptr;
}

void *toggle_click(t_toggle *x, Point, t_atom_long) {
  uibox_usersend([&] { toggle_bang(x); });
  return nullptr;
}

void line(int16_t h1, int16_t v1, int16_t h2, int16_t v2) {
  MoveTo(h1, v1);
  MacLineTo(h2, v2);
}

// The inside in palette colour 21; while on, the rising diagonal shaded in colours 0 and 26 and
// the X in colour 1.
void draw(t_toggle *x) {
  const t_boxrect &br = x->t_box_.b_rect;
  const int16_t left = br.left, top = br.top, right = br.right, bottom = br.bottom;
  // One pixel is left free on each side for the frame that toggle_update draws afterwards.
  Rect inside{(int16_t)(top + 1), (int16_t)(left + 1), (int16_t)(bottom - 1), (int16_t)(right - 1)};
  PenState pen;
  GetPenState(&pen);
  PenNormal();
  if (!x->t_value) {
    backcolor(21, 0);
    EraseRect(&inside);
    backcolor(0, 0);
  } else {
    forecolor(21, 0);
    PaintRect(&inside);
    forecolor(0, 0);
    // In a 15-pixel box at 0, 0 these two lines run from 3, 10 to 11, 2 and from 3, 9 to 11, 1,
    // just above the rising stroke. The colour 26 pair lies just below it. The X comes last, over
    // the shading, and spans 3 to 11 both ways, which centres it.
    line((int16_t)(left + 3), (int16_t)(bottom - 5), (int16_t)(right - 4), (int16_t)(top + 2));
    line((int16_t)(left + 3), (int16_t)(bottom - 6), (int16_t)(right - 4), (int16_t)(top + 1));
    forecolor(26, 0);
    line((int16_t)(left + 4), (int16_t)(bottom - 4), (int16_t)(right - 4), (int16_t)(top + 4));
    line((int16_t)(left + 5), (int16_t)(bottom - 4), (int16_t)(right - 4), (int16_t)(top + 5));
    forecolor(1, 0);
    line((int16_t)(right - 4), (int16_t)(top + 3), (int16_t)(left + 3), (int16_t)(bottom - 4));
    line((int16_t)(left + 3), (int16_t)(top + 3), (int16_t)(right - 4), (int16_t)(bottom - 4));
  }
  // Both branches leave the foreground at colour 1, not at the caller's colour; toggle_redraw
  // saves and restores the port's colours around the drawing for that reason.
  forecolor(1, 0);
  SetPenState(&pen);
}

void *toggle_update(t_toggle *x) {
  draw(x);
  box_drawframe(&x->t_box_);
  return nullptr;
}

// The redraw element (main thread): the box drawn in its patcher's port when it may be.
void toggle_redraw(t_toggle *x) {
  // The lambda captures nothing, so it converts to the plain function pointer uibox_redraw takes,
  // and that pointer is still good when a held redraw is made in a later frame.
  uibox_redraw(x, [](void *t) {
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    toggle_update((t_toggle *)t);
    RGBForeColor(&fore);
    RGBBackColor(&back);
  });
}

void *toggle_psave(t_toggle *x, t_binbuf *b) {
  const t_box &box = x->t_box_;
  // Only the width is saved, as the box is square: left 40, top 60, right 55 writes 40 60 15 0.
  // The toggle's value is not part of the line, and a toggle read back starts at 0.
  const t_atom_long left = box.b_rect.left, top = box.b_rect.top, size = box.b_rect.right - box.b_rect.left;
  if (box.b_flagsb & BOXB_HIDDENLOCKED)
    binbuf_vinsert(b, "sssllll", _sym_P, gensym("hidden"), gensym("toggle"), left, top, size, (t_atom_long)0);
  else
    binbuf_vinsert(b, "ssllll", _sym_P, gensym("toggle"), left, top, size, (t_atom_long)0);
  return nullptr;
}

void *toggle_preset(t_toggle *x) {
  t_atom v;
  atom_setlong(&v, x->t_value);
  // Stored as an "int" message, so sending it back to the toggle goes through toggle_int and out
  // of the outlet.
  uibox_preset(&x->t_box_, gensym("int"), &v);
  return nullptr;
}

void *toggle_getvalueof(t_toggle *x, t_atom_long *ac, t_atom **av) {
  t_atom v;
  atom_setlong(&v, x->t_value);
  return (void *)(intptr_t)uibox_getvalueof(&v, ac, av);
}

void *toggle_setvalueof(t_toggle *x, t_atom_long ac, t_atom *av) {
  // Uses the first atom and ignores the rest; an empty list changes nothing. The value is also
  // sent from the outlet.
  if (ac > 0 && av) toggle_int(x, atom_getlong(av));
  return nullptr;
}

// Like every interface box, the toggle tells the free hook it goes (inspectors showing it close).
void *toggle_free(t_toggle *x) {
  uibox_free(&x->t_box_, &x->t_qelem_);
  return nullptr;
}

t_toggle *toggle_new(t_patcher *p, int16_t left, int16_t top, int16_t size) {
  if (kel_memislow || !p) return nullptr;
  toggle_classinit();
  auto *x = (t_toggle *)newobject(toggle_table);
  if (!x) return nullptr;
  x->t_outlet_ = outlet_new(x, "int");
  box_new(&x->t_box_, p, kToggleFlags, left, top, (int16_t)(left + size), (int16_t)(top + size));
  x->t_value = 0;
  x->t_look = 1;
  x->t_qelem_ = qelem_new(x, (method)toggle_redraw);
  box_layoutinlets(&x->t_box_);
  // Binds the symbol to the newest box, so messages sent to that symbol next reach this toggle.
  _sym_B->s_thing = (t_object *)x;
  return x;
}

// "#P toggle left top size 0".
void *toggle_maker(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long size, t_atom_long, t_atom_long,
                   t_atom_long, t_atom_long, t_atom_long) {
  return toggle_new(p, (int16_t)left, (int16_t)top, (int16_t)size);
}
void *patcher_toggle(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  return patchbox(p, (method)toggle_maker, (short)argc, argv, kDefaultSize);
}

void *toggle_vmaker(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long size, t_atom_long, t_atom *) {
  return toggle_new(p, (int16_t)left, (int16_t)top, (int16_t)size);
}
void *toggle_vtoggle(t_symbol *, long argc, t_atom *argv) {
  return getpatbox(argv, (short)argc, (method)toggle_vmaker, kDefaultSize);
}

void *toggle_menu(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long) {
  return toggle_new(p, (int16_t)left, (int16_t)top, kDefaultSize);
}

}  // namespace

void toggle_classinit(void) {
  // toggle_new calls this for every toggle, so all calls after the first must return here.
  if (toggle_table) return;
  t_creatorentry creator{gensym("toggle"), nullptr, {}};
  class_begin(&creator, gensym("toggle"), 0, nullptr);
  setup(&toggle_table, nullptr, (method)toggle_free, (short)sizeof(t_toggle), (method)toggle_menu, 0);
  addbang((method)toggle_bang);
  addint((method)toggle_int);
  addfloat((method)toggle_float);
  addmess((method)toggle_set, "set", A_LONG, 0);
  addmess((method)toggle_click, "click", A_CANT, 0);
  addmess((method)toggle_update, "update", A_CANT, 0);
  addmess((method)toggle_psave, "psave", A_CANT, 0);
  addmess((method)toggle_preset, "preset", 0);
  addmess((method)toggle_getvalueof, "getvalueof", A_CANT, 0);
  addmess((method)toggle_setvalueof, "setvalueof", A_CANT, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
  class_end(&toggle_table);
  // Added to the patcher's class, not the toggle's: the patcher receives the saved line and makes
  // the box from it.
  class_addmethod(patcher_class(), (method)patcher_toggle, "toggle", A_GIMME, 0);
  object_maker_addcreator(gensym("vtoggle"), (method)toggle_vtoggle, A_GIMME, 0);
}
