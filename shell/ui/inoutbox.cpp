// Inlet and outlet boxes: each inlet box inside a patcher is one inlet of the box that holds
// the patcher (a subpatcher or an abstraction), each outlet box one outlet. An inlet box adds an
// inlet to its patcher whose receiver is the box's own outlet; an outlet box adds an outlet to
// its patcher that its own inlet feeds. A "#N comlet" line gives the next one made its
// assistance comment. Drawing waits for a window to show the box.
#include <cstring>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_sysmem.h"
#include "kernel/atom_internal.h"
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "shell/ui/uibox.h"

namespace {

constexpr int16_t kInOutFlags = 0x0A02;
constexpr short kInOutSize = 15;

struct t_inoutbox {
  t_box x_box;              // the class word is the inlet or outlet made on the patcher
  Handle x_comment;         // the assistance comment's text, or none
  t_atom_long x_length;
  int16_t x_style;          // always 1
};

t_messlist *inlet_table = nullptr;
t_messlist *outlet_table = nullptr;

// The comment of the next inlet or outlet box made, from the last "comlet" line, and the
// document load that read it (0: none was running). It belongs to that document: a box that
// another document makes, after it ended or inside it, does not take it.
t_binbuf *pending_comment = nullptr;
uint32_t pending_load = 0;

bool is_outletbox(const t_inoutbox *x) { return outlet_table && x->x_box.b_ob.o_messlist == outlet_table + 1; }

void comment_dispose(t_inoutbox *x) {
  if (x->x_comment) sysmem_freehandle(x->x_comment);
  x->x_comment = nullptr;
  x->x_length = 0;
}

// The comment as atoms, read again from its text. A separator in the text stays a word, so
// that the saved line keeps it.
std::vector<t_atom> comment_atoms(const t_inoutbox *x) {
  std::vector<t_atom> out;
  if (!x->x_comment || x->x_length <= 0) return out;
  t_atombuf *words = nullptr;
  atombuf_text(&words, x->x_comment, x->x_length);
  if (!words) return out;
  for (t_atom_long i = 0; i < words->a_argc; i++) {
    t_atom a = words->a_argv[i];
    if (a.a_type == A_SEMI) atom_setsym(&a, gensym(";"));
    if (a.a_type == A_COMMA) atom_setsym(&a, gensym(","));
    out.push_back(a);
  }
  atombuf_free(words);
  return out;
}

// A message of one or two leading symbols and the comment's words.
void insert_line(t_binbuf *b, std::vector<t_atom> head, const std::vector<t_atom> &words) {
  head.insert(head.end(), words.begin(), words.end());
  binbuf_insert(b, nullptr, (short)(head.size() > 256 ? 256 : head.size()), head.data());
}

t_atom sym_atom(const char *name) {
  t_atom a;
  atom_setsym(&a, gensym(name));
  return a;
}

void *inoutbox_psave(t_inoutbox *x, t_binbuf *b) {
  const std::vector<t_atom> words = comment_atoms(x);
  if (x->x_comment) insert_line(b, {sym_atom("#N"), sym_atom("comlet")}, words);
  const t_box &box = x->x_box;
  std::vector<t_atom> line{sym_atom("#P")};
  if (box.b_flagsb & BOXB_HIDDENLOCKED) line.push_back(sym_atom("hidden"));
  line.push_back(sym_atom(is_outletbox(x) ? "outlet" : "inlet"));
  for (t_atom_long v : {(t_atom_long)box.b_rect.left, (t_atom_long)box.b_rect.top,
                        (t_atom_long)(box.b_rect.right - box.b_rect.left), (t_atom_long)0}) {
    t_atom a;
    atom_setlong(&a, v);
    line.push_back(a);
  }
  binbuf_insert(b, nullptr, (short)line.size(), line.data());
  return nullptr;
}

void *inoutbox_pstate(t_inoutbox *x, t_binbuf *b) {
  insert_line(b, {sym_atom("#N"), sym_atom(is_outletbox(x) ? "outlet" : "inlet")}, comment_atoms(x));
  return nullptr;
}

// The comment's text from atoms, in place of the one before.
void comment_later(t_inoutbox *x, t_symbol *, short argc, t_atom *argv) {
  t_atombuf *words = atombuf_new(argc, argv);
  Handle text = sysmem_newhandle(0);
  t_atom_long size = 0;
  if (words && text && !atombuf_totext(words, text, &size)) {
    comment_dispose(x);
    x->x_comment = text;
    x->x_length = size;
    text = nullptr;
  }
  if (text) sysmem_freehandle(text);
  if (words) atombuf_free(words);
}

void *inoutbox_comment(t_inoutbox *x, t_symbol *s, long argc, t_atom *argv) {
  defer(x, (method)comment_later, s, (short)argc, argv);
  return nullptr;
}

// Shown inside a box, the patcher around that box comes to the front.
void *inoutbox_dblclick(t_inoutbox *x) {
  t_patcher *p = x->x_box.b_patcher;
  t_box *container = p ? p->p_box : nullptr;
  if (container && (container->b_flagsb & BOXB_SHOWSPATCHER) && container->b_patcher)
    patcher_wvis(container->b_patcher);
  return nullptr;
}

void *inoutbox_free(t_inoutbox *x) {
  comment_dispose(x);
  uibox_free(&x->x_box, nullptr);
  return nullptr;
}

// Makes an inlet box (or an outlet box) of the size given, square, at left and top.
void *inoutbox_new(t_patcher *p, int16_t left, int16_t top, int16_t size, bool outlet) {
  if (kel_memislow || !p) return nullptr;
  t_messlist *table = outlet ? outlet_table : inlet_table;
  auto *x = (t_inoutbox *)newobject(table);
  if (!x) return nullptr;
  t_box *b = &x->x_box;
  box_new(b, p, kInOutFlags, left, top, (int16_t)(left + size), (int16_t)(top + size));
  x->x_comment = nullptr;
  x->x_length = 0;
  x->x_style = 1;
  if (!outlet) {
    // What reaches the patcher's inlet leaves this box's outlet.
    t_outlet *own = outlet_make(x, nullptr);
    t_inlet *proxy = own ? inlet_make(p, nullptr, own, nullptr) : nullptr;
    if (own) own->o_feeding = proxy;
    b->b_classword = proxy;
    if (proxy) b->b_flagsa |= BOXA_INLETBOX;
    if (proxy && p->p_box) box_resortinlet(p->p_box, proxy);
  } else {
    // What reaches this box's inlet leaves the patcher's outlet.
    t_outlet *proxy = outlet_make(p, nullptr);
    t_inlet *own = proxy ? inlet_make(x, nullptr, proxy, nullptr) : nullptr;
    if (proxy) proxy->o_feeding = own;
    b->b_classword = proxy;
    if (proxy) b->b_flagsa |= BOXA_OUTLETBOX;
    if (proxy && p->p_box) box_resortoutlet(p->p_box, proxy);
  }
  box_layoutinlets(b);
  if (pending_comment && pending_load == patcher_currentload()) {
    Handle text = sysmem_newhandle(0);
    t_atom_long length = 0;
    if (text && !binbuf_totext(pending_comment, text, &length)) {
      x->x_comment = text;
      x->x_length = length;
    } else if (text) {
      sysmem_freehandle(text);
    }
    freeobject(pending_comment);
    pending_comment = nullptr;
  }
  return x;
}

// A square in the box colour with a shaded triangle pointing into the patcher: from the top
// edge down for an inlet box, from the bottom edge up for an outlet box.
void *inoutbox_update(t_inoutbox *x) {
  t_box *b = &x->x_box;
  if (box_nodraw(b)) return nullptr;
  const t_boxrect &r = b->b_rect;
  const int w = r.right - r.left;
  const int d = (w - 3) >> 1, e = (w - 1) & 1;
  PenNormal();
  Rect inside{r.top, r.left, r.bottom, r.right};
  MacInsetRect(&inside, 1, 1);
  forecolor(21, 0);
  PaintRect(&inside);
  Point left, right, apex;
  if (!is_outletbox(x)) {
    left = Point{int16_t(r.top + 1), r.left};
    right = Point{int16_t(r.top + 1), int16_t(r.right - 1)};
    apex = Point{int16_t(r.top + d + 2), int16_t(r.left + d + e)};
  } else {
    left = Point{int16_t(r.bottom - 1), r.left};
    right = Point{int16_t(r.bottom - 1), int16_t(r.right - 1)};
    apex = Point{int16_t(r.bottom - d - e - 2), int16_t(r.left + d + e + 1)};
  }
  if (PolyHandle poly = OpenPoly()) {
    MoveTo(left.h, left.v);
    MacLineTo(right.h, right.v);
    MacLineTo(apex.h, apex.v);
    MacLineTo(left.h, left.v);
    ClosePoly();
    forecolor(24, 0);
    PaintPoly(poly);
    KillPoly(poly);
  }
  forecolor(0, 0);
  MoveTo(left.h, left.v);
  MacLineTo(apex.h, apex.v);
  forecolor(26, 0);
  MoveTo(right.h, right.v);
  MacLineTo(apex.h, apex.v);
  forecolor(1, 0);
  box_drawtextbox(b, 9, nullptr, BOXDRAW_FRAME | BOXDRAW_MARKS | BOXDRAW_TRANSPARENT);
  return nullptr;
}

void *inoutbox_info(t_inoutbox *x) {
  textbox_info(&x->x_box);
  return nullptr;
}

// The palette's default boxes: 15 pixels square at the place given.
void *inlet_menu(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long) {
  return inoutbox_new(p, (int16_t)left, (int16_t)top, kInOutSize, false);
}
void *outlet_menu(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long) {
  return inoutbox_new(p, (int16_t)left, (int16_t)top, kInOutSize, true);
}

void classinit(t_messlist **table, const char *name, method menu) {
  if (*table) return;
  t_creatorentry creator{gensym(name), nullptr, {}};
  class_begin(&creator, gensym(name), 0, nullptr);
  setup(table, nullptr, (method)inoutbox_free, (short)sizeof(t_inoutbox), menu, 0);
  addmess((method)inoutbox_update, "update", A_CANT, 0);
  addmess((method)inoutbox_psave, "psave", A_CANT, 0);
  addmess((method)inoutbox_pstate, "pstate", A_CANT, 0);
  addmess((method)inoutbox_comment, "comment", A_GIMME, 0);
  addmess((method)inoutbox_dblclick, "dblclick", A_CANT, 0);
  addmess((method)inoutbox_info, "info", A_CANT, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
  class_end(table);
}

// The makers of the patcher's "inlet" and "outlet" lines (patchbox: x, y, size, then values
// these boxes do not use) and of the object maker's "vinlet" and "voutlet" (getpatbox: x, y,
// size, then atoms they do not use).
void *inlet_maker(t_patcher *p, t_atom_long x, t_atom_long y, t_atom_long size, t_atom_long, t_atom_long,
                  t_atom_long, t_atom_long, t_atom_long) {
  return inoutbox_new(p, (int16_t)x, (int16_t)y, (int16_t)size, false);
}
void *outlet_maker(t_patcher *p, t_atom_long x, t_atom_long y, t_atom_long size, t_atom_long, t_atom_long,
                   t_atom_long, t_atom_long, t_atom_long) {
  return inoutbox_new(p, (int16_t)x, (int16_t)y, (int16_t)size, true);
}
void *inlet_vmaker(t_patcher *p, t_atom_long x, t_atom_long y, t_atom_long size, t_atom_long, t_atom *) {
  return inoutbox_new(p, (int16_t)x, (int16_t)y, (int16_t)size, false);
}
void *outlet_vmaker(t_patcher *p, t_atom_long x, t_atom_long y, t_atom_long size, t_atom_long, t_atom *) {
  return inoutbox_new(p, (int16_t)x, (int16_t)y, (int16_t)size, true);
}

void *patcher_inlet(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  return patchbox(p, (method)inlet_maker, (short)argc, argv, kInOutSize);
}
void *patcher_outlet(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  return patchbox(p, (method)outlet_maker, (short)argc, argv, kInOutSize);
}

void *inoutbox_vinlet(t_symbol *, long argc, t_atom *argv) {
  return getpatbox(argv, (short)argc, (method)inlet_vmaker, kInOutSize);
}
void *inoutbox_voutlet(t_symbol *, long argc, t_atom *argv) {
  return getpatbox(argv, (short)argc, (method)outlet_vmaker, kInOutSize);
}

// "comlet": the atoms wait for the next inlet or outlet box made.
void *inoutbox_comlet(t_symbol *, long argc, t_atom *argv) {
  if (!pending_comment) pending_comment = binbuf_new();
  if (pending_comment) binbuf_set(pending_comment, nullptr, (short)argc, argv);
  pending_load = patcher_currentload();
  return nullptr;
}

}  // namespace

void inoutbox_classinit(void) {
  if (inlet_table) return;
  classinit(&inlet_table, "inlet", (method)inlet_menu);
  classinit(&outlet_table, "outlet", (method)outlet_menu);
  class_addmethod(patcher_class(), (method)patcher_inlet, "inlet", A_GIMME, 0);
  class_addmethod(patcher_class(), (method)patcher_outlet, "outlet", A_GIMME, 0);
  object_maker_addcreator(gensym("vinlet"), (method)inoutbox_vinlet, A_GIMME, 0);
  object_maker_addcreator(gensym("voutlet"), (method)inoutbox_voutlet, A_GIMME, 0);
  object_maker_addcreator(gensym("comlet"), (method)inoutbox_comlet, A_GIMME, 0);
}
