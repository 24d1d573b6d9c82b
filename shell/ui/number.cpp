// The number boxes "number" (a 32-bit integer) and "flonum" (a 32-bit float): creation from
// their saved line, the value with its bounds, their messages and the line they save.
#include "shell/ui/number.h"

#include <cmath>

#include "kel/kel.h"
#include "kel/kel_draw.h"
#include "kel/kel_pool.h"
#include "kernel/atom_internal.h"
#include "kernel/kernel_internal.h"
#include "shell/shell_internal.h"
#include "shell/windows/insp_window.h"
#include "toolbox/fonts.h"

namespace {

// Builds the two number boxes from one struct and one set of methods, with number_isfloat choosing
// the integer or float path. An incoming value is converted to the box's kind, clamped to the
// bounds, stored, announced as modified and queued for redrawing; "int" and "float" then send it
// out, while "set" stops before the send. Stored values are read and written under the kernel lock
// while overdrive is on. Font metrics need the patcher's port, so a box made without one keeps
// n_measured at -1 until number_vis measures it.
constexpr int16_t kNumberCreation = 0x901;
constexpr int16_t kDefaultHeight = 15;
constexpr int16_t kDefaultWidth = 35;
constexpr int16_t kSizeIndex[8] = {9, 10, 12, 14, 14, 18, 20, 24};
const RGBColor kBlack{0, 0, 0};
const RGBColor kDragText{0xDEA8, 0xDEA8, 0xDEA8};

t_messlist *number_table = nullptr;
t_messlist *flonum_table = nullptr;

// A bound counts only when its flag is set and its kind is nonzero, so a bound of 0 differs from
// no bound. With a minimum of 0 and a maximum of 127, 200 becomes 127 and -5 becomes 0.
t_atom_long clamp_long(const t_number *x, t_atom_long v) {
  if ((x->n_flags & NUMBER_HASMIN) && x->n_min.kind && v < x->n_min.l) return x->n_min.l;
  if ((x->n_flags & NUMBER_HASMAX) && x->n_max.kind && v > x->n_max.l) return x->n_max.l;
  return v;
}

float clamp_float(const t_number *x, float f) {
  if ((x->n_flags & NUMBER_HASMIN) && x->n_min.kind && f < x->n_min.f) return x->n_min.f;
  if ((x->n_flags & NUMBER_HASMAX) && x->n_max.kind && f > x->n_max.f) return x->n_max.f;
  return f;
}

// The common end of a clamped change: listeners are told first, then the redraw is queued instead
// of drawn here, since values may arrive outside any drawing context.
void changed(t_number *x) {
  object_notify(x, gensym("modified"), nullptr);
  if (x->n_qelem) qelem_set(x->n_qelem);
}

void full_redraw(t_number *x) {
  x->n_state |= NUMBER_FULLREDRAW;
  if (x->n_qelem) qelem_set(x->n_qelem);
}

// The box part follows the flags: a transparent box is unframed and marked for the patcher's
// drawing; an opaque one is framed unless it draws its own frame.
void flags_tobox(t_number *x) {
  t_box &b = x->n_box;
  if (x->n_flags & NUMBER_TRANSPARENT) {
    b.b_flagsa &= (uint16_t)~BOXA_FRAMED;
    b.b_flagsc |= BOXC_TRANSPARENT;
  } else {
    b.b_flagsc &= (uint16_t)~BOXC_TRANSPARENT;
    if (x->n_flags & NUMBER_NOTRIANGLE)
      b.b_flagsa &= (uint16_t)~BOXA_FRAMED;
    else
      b.b_flagsa |= BOXA_FRAMED;
  }
}

// Sizes 0 to 7 are positions in kSizeIndex, so 3 means 14 points; larger ones are points, limited
// to 36. If the patcher gives no port the metrics cannot be taken, and n_measured is set to -1 to
// make number_vis take them later.
void setfontsize(t_number *x, int16_t n) {
  if (n > 36) {
    post_checkfailed("number box font size %d", (int)n);
    n = 36;
  } else if (n >= 0 && n < 8) {
    n = kSizeIndex[n];
  }
  x->n_fontsize = n;
  GrafPtr saved = nullptr;
  if (patcher_port(x->n_box.b_patcher, &saved))
    number_measure(x);
  else
    x->n_measured = -1;
  MacSetPort(saved);
}

// Keeps the box's palette index in step with the background colour; a colour that boxcolor_find
// does not match gives index 0.
void index_frombrgb(t_number *x) {
  const int16_t index = boxcolor_find(&x->n_brgb);
  box_setcolorindex(&x->n_box, index > 0 ? index : 0);
}

// The bound of a "min" or "max" message: none without an argument; a number keeps only longs.
bool read_bound(t_number *x, long argc, t_atom *argv, t_numberbound *bound) {
  if (argc < 1) {
    *bound = t_numberbound{0, 0, 0};
    return true;
  }
  // A flonum accepts a long and stores it as a float, but a number refuses a float: "min 2.5" sent
  // to it returns false, and the callers then leave the old bound and flag as they were.
  if (number_isfloat(x)) {
    if (argv->a_type != A_LONG && argv->a_type != A_FLOAT) return false;
    *bound = t_numberbound{A_FLOAT, 0, (float)atom_getfloat(argv)};
    return true;
  }
  if (argv->a_type != A_LONG) return false;
  *bound = t_numberbound{A_LONG, argv->a_w.w_long, 0};
  return true;
}

// Compares only the member that belongs to the box's kind, so both bounds must be present and come
// from read_bound or the creator.
bool bound_below(const t_number *x, const t_numberbound &a, const t_numberbound &b) {
  return number_isfloat(x) ? a.f < b.f : a.l < b.l;
}

void *number_bang(t_number *x) {
  uibox_usersend([x] { number_send(x); });
  return nullptr;
}

// A flonum takes the integer as a float; the value sent is the stored one, after clamping, not the
// argument. With a maximum of 10, receiving 50 sends 10.
void *number_int(t_number *x, t_atom_long n) {
  if (number_isfloat(x))
    number_setfloat(x, (double)n);
  else
    number_setlong(x, n);
  number_send(x);
  return nullptr;
}

void *number_float(t_number *x, double f) {
  if (number_isfloat(x))
    number_setfloat(x, f);
  else
    number_setlong(x, atom_float2long(f));
  number_send(x);
  return nullptr;
}

void *number_set(t_number *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || (argv->a_type != A_LONG && argv->a_type != A_FLOAT)) return nullptr;
  if (number_isfloat(x))
    number_setfloat(x, atom_getfloat(argv));
  else
    number_setlong(x, atom_getlong(argv));
  return nullptr;
}

void number_select_later(t_number *x, t_symbol *, short, t_atom *) {
  t_patcher *p = x->n_box.b_patcher;
  if (!p) return;
  // A patcher has one hilited box in p_hilited, so the flag of the previous box is cleared before
  // this one takes its place.
  if (p->p_hilited && p->p_hilited != &x->n_box) p->p_hilited->b_flagsb &= (uint16_t)~BOXB_HILITED;
  p->p_hilited = &x->n_box;
  x->n_box.b_flagsb |= BOXB_HILITED;
  full_redraw(x);
}

void *number_select(t_number *x) {
  defer(x, (method)number_select_later, nullptr, 0, nullptr);
  return nullptr;
}

// Finishes the measuring that could not be done without a port; a box already measured returns at
// once, so its size is not touched again.
void *number_vis(t_number *x) {
  if (x->n_measured != -1) return nullptr;
  GrafPtr saved = nullptr;
  if (patcher_port(x->n_box.b_patcher, &saved)) {
    // The erase uses the old rectangle and has to come before number_measure, which moves the
    // bottom edge. The inlets and the patch lines touching this box follow the new height, so they
    // are placed after it.
    box_erase(&x->n_box);
    number_measure(x);
    if (method m = zgetfn(&x->n_box, gensym("bsize"))) m(x);
    box_layoutinlets(&x->n_box);
    if (t_patcher *p = x->n_box.b_patcher)
      for (t_patchline *l = p->p_firstline; l; l = l->l_next)
        if (l->l_src == &x->n_box || l->l_dst == &x->n_box) patchline_reposition(l, 0);
  }
  MacSetPort(saved);
  return nullptr;
}

// The order of these atoms is the one number_new reads by position: size at 3, bounds at 4 and 5,
// flags at 6, font at 7, then four colours of three atoms each from 8 to 19. A new atom has to go
// at the end, or both methods must change together.
void *number_psave(t_number *x, t_binbuf *b) {
  t_box &box = x->n_box;
  t_uiboxatoms line;
  uibox_beginline(&line, &box, b, number_isfloat(x) ? gensym("flonum") : gensym("number"), x->n_fontsize);
  uibox_addlong(&line, x->n_fontsize);
  // A missing bound is written as 0, which looks like a real bound of 0; only the flags in the
  // saved line tell the two apart when it is read.
  for (const t_numberbound *bound : {&x->n_min, &x->n_max}) {
    if (bound->kind == A_FLOAT)
      uibox_addfloat(&line, bound->f);
    else
      uibox_addlong(&line, bound->kind ? bound->l : 0);
  }
  uibox_addlong(&line, (int16_t)x->n_flags);
  uibox_addlong(&line, box.b_font);
  uibox_addrgb(&line, x->n_frgb);
  uibox_addrgb(&line, x->n_brgb);
  uibox_addrgb(&line, x->n_rgb2);
  uibox_addrgb(&line, x->n_rgb3);
  uibox_endline(&line, &box, b, false);
  return nullptr;
}

void *number_preset(t_number *x) {
  const t_atom value = number_value(x);
  uibox_preset(&x->n_box, number_isfloat(x) ? gensym("float") : gensym("int"), &value);
  return nullptr;
}

// An argument of -1 keeps the present font or size. The size is taken in points here and does not
// go through the index table of setfontsize.
void *number_bfont(t_number *x, t_atom_long size, t_atom_long font) {
  box_erase(&x->n_box);
  if ((int16_t)font != -1) x->n_box.b_font = (int16_t)font;
  if ((int16_t)size != -1) x->n_fontsize = (int16_t)size;
  GrafPtr saved = nullptr;
  if (patcher_port(x->n_box.b_patcher, &saved))
    number_measure(x);
  else
    x->n_measured = -1;
  MacSetPort(saved);
  return nullptr;
}

// One body serves the four colour messages, the field being a template argument. Only the
// background also has a palette index to update.
template <RGBColor t_number::*field>
void *number_rgb(t_number *x, t_atom_long r, t_atom_long g, t_atom_long b) {
  x->*field = uibox_rgb(r, g, b);
  if (field == &t_number::n_brgb) index_frombrgb(x);
  full_redraw(x);
  return nullptr;
}

void *number_color(t_number *x, t_atom_long n) {
  if (n >= 1) {
    const int16_t index = box_colorindex(&x->n_box);
    box_getcolor(nullptr, index, &x->n_brgb);
    x->n_applied = index;
  } else {
    x->n_brgb = uibox_palette(21);
  }
  full_redraw(x);
  return nullptr;
}

void *number_min(t_number *x, t_symbol *, long argc, t_atom *argv) {
  t_numberbound bound;
  if (!read_bound(x, argc, argv, &bound)) return nullptr;
  x->n_min = bound;
  if (!bound.kind) {
    x->n_flags &= (uint16_t)~NUMBER_HASMIN;
    return nullptr;
  }
  x->n_flags |= NUMBER_HASMIN;
  // The bounds may not cross, and the newest one wins: with a maximum of 10, "min 20" makes both
  // 20. The stored value stays as it is until the next clamped set.
  if (x->n_max.kind && bound_below(x, x->n_max, bound)) x->n_max = bound;
  return nullptr;
}

void *number_max(t_number *x, t_symbol *, long argc, t_atom *argv) {
  t_numberbound bound;
  if (!read_bound(x, argc, argv, &bound)) return nullptr;
  x->n_max = bound;
  if (!bound.kind) {
    x->n_flags &= (uint16_t)~NUMBER_HASMAX;
    return nullptr;
  }
  x->n_flags |= NUMBER_HASMAX;
  // The mirror case: with a minimum of 5, "max 2" lowers the minimum to 2 as well.
  if (x->n_min.kind && bound_below(x, bound, x->n_min)) x->n_min = bound;
  return nullptr;
}

void number_erase_later(t_number *x, t_symbol *, short, t_atom *) { box_erase(&x->n_box); }

void *number_flags(t_number *x, t_atom_long n) {
  const uint16_t bounds = NUMBER_HASMIN | NUMBER_HASMAX;
  // The two bound bits come from the box, not from the message, because they must agree with n_min
  // and n_max; "min" and "max" are what change them.
  x->n_flags = (uint16_t)(((uint16_t)n & ~bounds) | (x->n_flags & bounds));
  flags_tobox(x);
  full_redraw(x);
  defer(x, (method)number_erase_later, nullptr, 0, nullptr);
  return nullptr;
}

void *number_clipregion(t_number *x, t_atom_long *result) {
  if (result) *result = (x->n_flags & NUMBER_TRANSPARENT) ? 3 : 1;
  return nullptr;
}

void *number_getvalueof(t_number *x, t_atom_long *ac, t_atom **av) {
  if (!ac || !av) return nullptr;
  const t_atom value = number_value(x);
  return (void *)(intptr_t)uibox_getvalueof(&value, ac, av);
}

// Goes through the ordinary number and float methods, so a value set this way is clamped and also
// sent out, unlike one from "set".
void *number_setvalueof(t_number *x, t_atom_long ac, t_atom *av) {
  if (ac < 1 || !av) return nullptr;
  if (number_isfloat(x))
    number_float(x, atom_getfloat(av));
  else
    number_int(x, atom_getlong(av));
  return nullptr;
}

// "info": the box's inspector.
void *number_info(t_number *x) {
  inspector_open(box_object(&x->n_box), x->n_box.b_patcher, &x->n_box);
  return nullptr;
}

void *number_free(t_number *x) {
  number_forget(x);
  uibox_free(&x->n_box, &x->n_qelem);
  return nullptr;
}

void *number_new(t_patcher *p, bool isfloat, long argc, t_atom *argv);

// The palette's default box: 35 wide, no bounds, flags 0, the font word's size (low 8 bits)
// and font number (high 16 bits), the default colours.
template <bool isfloat>
void *number_menu(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long font) {
  t_atom line[8];
  // Laid out like a saved line, so the palette and a file share one creator. A font word of 196620
  // is 3 * 65536 + 12: size 12, font 3. Eight atoms end before the colours, so those keep their
  // defaults.
  const t_atom_long values[8] = {left, top, kDefaultWidth, font & 0xFF, 0, 0, 0, (int16_t)((uint32_t)font >> 16)};
  for (int i = 0; i < 8; i++) atom_setlong(line + i, values[i]);
  return number_new(p, isfloat, 8, line);
}

// The class of either kind, built on its first use.
t_messlist *number_class(bool isfloat) {
  // A reference to the static table, so setup fills it in place and the next call returns it. The
  // messages have to be added between setup and class_end.
  t_messlist *&table = isfloat ? flonum_table : number_table;
  if (table) return table;
  t_symbol *name = gensym(isfloat ? "flonum" : "number");
  t_creatorentry creator{name, nullptr, {}};
  class_begin(&creator, name, 0, nullptr);
  setup(&table, nullptr, (method)number_free, (short)sizeof(t_number),
        isfloat ? (method)number_menu<true> : (method)number_menu<false>, 0);
  addbang((method)number_bang);
  addint((method)number_int);
  addfloat((method)number_float);
  addmess((method)number_set, "set", A_GIMME, 0);
  addmess((method)number_enter, "enter", 0);
  addmess((method)number_select, "select", 0);
  addmess((method)number_click, "click", A_CANT, 0);
  addmess((method)number_key, "key", A_CANT, 0);
  addmess((method)number_update, "update", A_CANT, 0);
  addmess((method)number_vis, "vis", A_CANT, 0);
  addmess((method)number_psave, "psave", A_CANT, 0);
  addmess((method)number_preset, "preset", 0);
  addmess((method)number_bfont, "bfont", A_CANT, 0);
  addmess((method)number_rgb<&t_number::n_frgb>, "frgb", A_DEFLONG, A_DEFLONG, A_DEFLONG, 0);
  addmess((method)number_rgb<&t_number::n_brgb>, "brgb", A_DEFLONG, A_DEFLONG, A_DEFLONG, 0);
  addmess((method)number_rgb<&t_number::n_rgb2>, "rgb2", A_DEFLONG, A_DEFLONG, A_DEFLONG, 0);
  addmess((method)number_rgb<&t_number::n_rgb3>, "rgb3", A_DEFLONG, A_DEFLONG, A_DEFLONG, 0);
  addmess((method)number_color, "color", A_LONG, 0);
  addmess((method)number_min, "min", A_GIMME, 0);
  addmess((method)number_max, "max", A_GIMME, 0);
  addmess((method)number_flags, "flags", A_LONG, 0);
  addmess((method)number_clipregion, "clipregion", A_CANT, 0);
  addmess((method)number_info, "info", A_CANT, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
  addmess((method)number_getvalueof, "getvalueof", A_CANT, 0);
  addmess((method)number_setvalueof, "setvalueof", A_CANT, 0);
  class_end(&table);
  return table;
}

// The common creator: the saved line's arguments after the class word.
void *number_new(t_patcher *p, bool isfloat, long argc, t_atom *argv) {
  if (kel_memislow || !p) return nullptr;
  t_uiboxline line{};
  // The line is checked before the object is made, so bad arguments leave nothing to free.
  if (!uibox_readline(argc, argv, &line)) {
    error("%s: bad args", isfloat ? "flonum" : "number");
    return nullptr;
  }
  auto *x = (t_number *)newobject(number_class(isfloat));
  if (!x) return nullptr;
  box_new(&x->n_box, p, kNumberCreation, line.left, line.top, (int16_t)(line.left + line.width),
          (int16_t)(line.top + kDefaultHeight));
  x->n_bangout = outlet_new(x, "bang");
  x->n_out = outlet_new(x, isfloat ? "float" : "int");
  if (isfloat)
    atom_setfloat(&x->n_value, 0);
  else
    atom_setlong(&x->n_value, 0);
  x->n_flags = (uint16_t)uibox_getword(argc, argv, 6, 0);
  x->n_applied = 0;
  x->n_min = x->n_max = t_numberbound{0, 0, 0};
  t_numberbound *bounds[2] = {&x->n_min, &x->n_max};
  for (int i = 0; i < 2; i++) {
    // The flags decide whether atoms 4 and 5 are bounds at all; without the flag the atom is
    // skipped and the bound keeps kind 0.
    if (!(x->n_flags & (i ? NUMBER_HASMAX : NUMBER_HASMIN))) continue;
    if (isfloat)
      *bounds[i] = t_numberbound{A_FLOAT, 0, (float)uibox_getfloat(argc, argv, 4 + i, 0)};
    else
      *bounds[i] = t_numberbound{A_LONG, uibox_getlong(argc, argv, 4 + i, 0), 0};
  }
  // The starting value is 0 unless the minimum is above it: a minimum of 5 starts at 5, one of -5
  // at 0. The atom's type was set above, so only the value is written.
  if (x->n_min.kind) {
    if (isfloat)
      x->n_value.a_w.w_float = x->n_min.f > 0 ? x->n_min.f : 0;
    else
      x->n_value.a_w.w_long = x->n_min.l > 0 ? x->n_min.l : 0;
  }
  x->n_qelem = qelem_new(x, (method)number_redraw);
  x->n_state = 0;
  // Set before setfontsize below, which replaces it with the real size when the patcher has a
  // port.
  x->n_measured = -1;
  x->n_baseline = 0;

  int16_t size = (int16_t)line.font;
  // A size under 8 in the line becomes 14, so the index table of setfontsize can only be reached
  // by a size recorded in the patcher.
  if (size < 8) size = 14;
  int16_t font = uibox_getword(argc, argv, 7, 0);
  double recorded = size;
  const int16_t boxfont = patcher_getboxfont(p, -1, &recorded);
  // A font recorded in the patcher overrides both the font and the size of the line; font 3 stands
  // in when neither names one.
  if (boxfont != -1) {
    font = boxfont;
    size = (int16_t)recorded;
  } else if (font == 0) {
    font = 3;
  }
  x->n_box.b_font = font;
  setfontsize(x, size);
  if (x->n_flags & (NUMBER_NOTRIANGLE | NUMBER_TRANSPARENT)) x->n_box.b_flagsa &= (uint16_t)~BOXA_FRAMED;

  x->n_frgb = kBlack;
  x->n_brgb = uibox_palette(21);
  x->n_rgb2 = kDragText;
  x->n_rgb3 = kBlack;
  if (argc > 8) {
    x->n_frgb = uibox_getrgb(argc, argv, 8, x->n_frgb);
    x->n_brgb = uibox_getrgb(argc, argv, 11, x->n_brgb);
  }
  // The last two colours are read only when all six of their atoms, 14 to 19, are there; a shorter
  // line keeps the defaults.
  if (argc >= 20) {
    x->n_rgb2 = uibox_getrgb(argc, argv, 14, x->n_rgb2);
    x->n_rgb3 = uibox_getrgb(argc, argv, 17, x->n_rgb3);
  }
  index_frombrgb(x);
  box_layoutinlets(&x->n_box);
  // Done last, so a failed creation leaves the symbol's earlier binding alone.
  _sym_B->s_thing = (t_object *)x;
  return x;
}

void *patcher_number(t_patcher *p, t_symbol *, long argc, t_atom *argv) { return number_new(p, false, argc, argv); }
void *patcher_flonum(t_patcher *p, t_symbol *, long argc, t_atom *argv) { return number_new(p, true, argc, argv); }

}  // namespace

t_atom number_value(const t_number *x) {
  // The setting is kept in a local so that the exit matches the enter even if overdrive changes in
  // between. The whole atom is copied under the lock, so a reader cannot see half of a change made
  // on another thread.
  const bool locked = sched_overdrive();
  if (locked) critical_enter(kel_kernel_lock);
  const t_atom v = x->n_value;
  if (locked) critical_exit(kel_kernel_lock);
  return v;
}

void number_storevalue(t_number *x, const t_atom *v) {
  const bool locked = sched_overdrive();
  if (locked) critical_enter(kel_kernel_lock);
  // The caller must pass an atom of the box's own kind, because a type that differs is not noticed
  // here.
  x->n_value.a_w = v->a_w;  // the type is the box's kind, fixed when it was made
  if (locked) critical_exit(kel_kernel_lock);
}

void number_setlong(t_number *x, t_atom_long v) {
  t_atom a;
  atom_setlong(&a, clamp_long(x, v));
  number_storevalue(x, &a);
  changed(x);
}

void number_setfloat(t_number *x, double f) {
  t_atom a;
  atom_setfloat(&a, clamp_float(x, (float)f));
  number_storevalue(x, &a);
  changed(x);
}

// Stores without clamping and without the "modified" notice; the caller answers for the range.
void number_storeraw(t_number *x, const t_atom *v) {
  number_storevalue(x, v);
  if (x->n_qelem) qelem_set(x->n_qelem);
}

void number_send(t_number *x) {
  // The copy is taken first and the lock is free again before the outlet runs, so receivers may
  // set this box during the send without changing the value being sent.
  const t_atom value = number_value(x);
  if (number_isfloat(x))
    outlet_float((t_outlet *)x->n_out, value.a_w.w_float);
  else
    outlet_int((t_outlet *)x->n_out, value.a_w.w_long);
}

void number_usersend(t_number *x) {
  uibox_usersend([x] { number_send(x); });
}

// Measures in the current port, which callers set to the patcher's first, and puts the port's text
// settings back afterwards.
void number_measure(t_number *x) {
  GrafPtr port;
  GetPort(&port);
  const int16_t font = port->txFont, size = port->txSize, mode = port->txMode;
  const uint8_t face = port->txFace;
  TextFont(x->n_box.b_font);
  TextSize(x->n_fontsize);
  TextFace(0);
  FontInfo fi;
  GetFontInfo(&fi);
  x->n_measured = x->n_fontsize;
  // With ascent 12, descent 3 and leading 1 the baseline is 12 + 4 / 2 = 14 and the box becomes 12
  // + 3 + 1 + 3 = 19 high. The top edge stays; only the bottom moves.
  x->n_baseline = (int8_t)(fi.ascent + (fi.descent + fi.leading) / 2);
  x->n_box.b_rect.bottom = (int16_t)(x->n_box.b_rect.top + fi.ascent + fi.descent + fi.leading + 3);
  TextFont(font);
  TextSize(size);
  TextFace(face);
  TextMode(mode);
}

void number_classinit(void) {
  number_class(false);
  number_class(true);
  class_addmethod(patcher_class(), (method)patcher_number, "number", A_GIMME, 0);
  class_addmethod(patcher_class(), (method)patcher_flonum, "flonum", A_GIMME, 0);
}
