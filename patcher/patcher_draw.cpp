// Drawing a patcher into its window's port: the full "update", the redraw element that draws
// the boxes and cords marked since the last pass (many changes, one pass on the main thread),
// and the look shared by the text boxes (frame, text in the box's font, inlet and outlet marks).
#include <cstring>
#include <string>

#include "kel/kel.h"
#include "kel/kel_qelem.h"
#include "patcher/patcher_internal.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"

namespace {

uint64_t redraw_passes = 0;

// The patcher's window state bit: a "refresh" waits for the redraw element.
constexpr uint16_t kRefreshPending = 0x0001;

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

Rect rect_of(const t_box *b) { return Rect{b->b_rect.top, b->b_rect.left, b->b_rect.bottom, b->b_rect.right}; }

bool rects_meet(const Rect &a, const Rect &b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A box's frame with the one-pixel pen: the same pixels as FrameRect, drawn as four lines,
// which the drawing layer writes straight to the pixels (a frame as a shape costs a span set).
void frame_box(const Rect &r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  const int16_t right = int16_t(r.right - 1), bottom = int16_t(r.bottom - 1);
  MoveTo(r.left, r.top);
  LineTo(right, r.top);
  LineTo(right, bottom);
  LineTo(r.left, bottom);
  LineTo(r.left, r.top);
}

// One 9-pixel mark along the top (inlet) or bottom (outlet) edge, kept inside the box.
void draw_mark(const Rect &r, int16_t position, bool top) {
  Rect m{int16_t(top ? r.top : r.bottom - 2), int16_t(r.left + position + 1), int16_t(top ? r.top + 2 : r.bottom),
         int16_t(r.left + position + 10)};
  if (m.right > r.right - 1) m.right = int16_t(r.right - 1);
  if (m.left < r.right) PaintRect(&m);
}

// The box's text as the atoms read back: "print hello".
std::string box_text(const t_atombuf *text) {
  if (!text || !text->a_argc) return {};
  Handle h = NewHandle(0);
  if (!h) return {};
  t_atom_long size = 0;
  std::string s;
  if (!atombuf_totext(const_cast<t_atombuf *>(text), (char **)h, &size) && size > 0)
    s.assign(*h, (size_t)size);
  DisposeHandle(h);
  while (!s.empty() && (s.back() == '\0' || s.back() == ' ' || s.back() == '\n')) s.pop_back();
  return s;
}

void *patcher_redraw_fn(t_patcher *p) {
  patcher_redraw(p);
  return nullptr;
}

// The patcher's own "update" (the window's update event): all of it.
void *patcher_updatemsg(t_patcher *p) {
  patcher_calcbounds(p);
  patcher_update(p, nullptr);
  return nullptr;
}

// The object box's "update": its picture when it shows one that is ready, else framed, its
// text, its inlet and outlet marks.
void *newobj_update(t_box *b) {
  if (t_boximage *image = boximage_ofbox(b); image && !box_nodraw(b)) {
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    RGBForeColor(&kBlack);
    RGBBackColor(&kWhite);
    const int16_t drawn = boximage_draw(image);
    RGBForeColor(&fore);
    RGBBackColor(&back);
    if (drawn) {
      box_enddraw(b);
      return nullptr;
    }
  }
  // Selected in an unlocked patcher it is framed twice; while its text is edited its field
  // shows the text.
  const bool editing = b->b_classword && patcher_drawfield;
  const int selected = (b->b_flagsa & BOXA_SELECTED) && !box_ownerlocked(b) ? BOXDRAW_THICK : 0;
  box_drawtextbox(b, ((t_newobj *)b)->n_fontsize, editing ? nullptr : b->b_text, BOXDRAW_FRAME | BOXDRAW_MARKS | selected);
  if (editing) patcher_drawfield(b);
  return nullptr;
}

// A picture became ready: its box is drawn by the next redraw pass.
void image_ready(t_boximage *x) {
  if (t_box *b = boximage_box(x)) box_markredraw(b);
}

}  // namespace

void box_drawtext(t_box *b, int16_t fontsize, const char *text, int16_t inset) {
  const Rect r = rect_of(b);
  TextFont(b->b_font);
  TextSize(fontsize > 0 ? fontsize : 9);
  TextFace(0);
  FontInfo fi;
  GetFontInfo(&fi);
  MoveTo(int16_t(r.left + inset), int16_t(r.top + 2 + fi.ascent));
  drawstr_ellipsis(text, int16_t(r.right - r.left - 2 * inset));
}

void box_drawtextbox(t_box *b, int16_t fontsize, const t_atombuf *text, int flags, const RGBColor *textcolor) {
  if (box_nodraw(b)) return;
  const Rect r = rect_of(b);
  RGBColor fore, back;
  GetForeColor(&fore);
  GetBackColor(&back);
  PenState pen;
  GetPenState(&pen);
  PenNormal();
  Rect inside = r;
  if (!(flags & BOXDRAW_TRANSPARENT)) {
    RGBBackColor(&kWhite);
    EraseRect(&inside);
  }
  RGBForeColor(&kBlack);
  if (flags & BOXDRAW_FRAME) frame_box(r);
  if (flags & BOXDRAW_THICK) {
    Rect thick{r.top, r.left, r.bottom, r.right};
    MacInsetRect(&thick, 1, 1);
    frame_box(thick);
  }
  const std::string s = box_text(text);
  if (textcolor) RGBForeColor(textcolor);
  box_drawtext(b, fontsize, s.c_str(), (flags & BOXDRAW_THICK) ? 4 : 3);
  RGBForeColor(&kBlack);
  if (flags & BOXDRAW_MARKS) {
    if (b->b_flagsa & BOXA_OBJINLET) draw_mark(r, 0, true);
    for (t_inlet *i = b->b_ob.o_inlet; i; i = i->i_next) draw_mark(r, i->i_position, true);
    for (t_outlet *o = b->b_ob.o_outlet; o; o = o->o_next) draw_mark(r, o->o_position, false);
  }
  RGBForeColor(&fore);
  RGBBackColor(&back);
  SetPenState(&pen);
  box_enddraw(b);
}

void box_draw(t_box *b) {
  b->b_flagsa &= (uint16_t)~BOXA_MARKED;
  if (box_nodraw(b)) return;
  if (method m = zgetfn(b, gensym("update"))) m(b);
  box_enddraw(b);
}

void *patcher_setport(t_patcher *p) {
  GrafPtr saved = nullptr;
  return patcher_port(p, &saved) ? (void *)saved : nullptr;
}

bool patcher_port(t_patcher *p, GrafPtr *saved) {
  GetPort(saved);
  if (!p || (p->p_flags & PATCHER_FREEING)) return false;
  if (p->p_wind && p->p_wind->w_vis && p->p_wind->w_syswind) {
    MacSetPort((GrafPtr)p->p_wind->w_syswind);
    return true;
  }
  if (p->p_box && object_isvalid(p->p_box))
    if (method m = zgetfn(p->p_box, gensym("setport"))) return m(p->p_box) != nullptr;
  return false;
}

void patcher_restoreport(void *port) {
  if (port) MacSetPort((GrafPtr)port);
}

Rect patcher_contentrect(t_patcher *p) {
  GrafPtr port;
  GetPort(&port);
  Rect r = port ? port->portRect : Rect{0, 0, 0, 0};
  if (p->p_wind && p->p_wind->w_vis && p->p_wind->w_growbox) {
    r.right = int16_t(r.right - 15);
    r.bottom = int16_t(r.bottom - 15);
  }
  // A patcher shown in an embedded-patcher box draws only inside that box.
  if (p->p_box && !(p->p_wind && p->p_wind->w_vis)) bpatcher_cliprect(p->p_box, &r);
  return r;
}

void patcher_update(t_patcher *p, const Rect *area) {
  if (!p || (p->p_flags & PATCHER_FREEING)) return;
  GrafPtr port;
  GetPort(&port);
  if (!port) return;
  const RGBColor bg{p->p_brgb[0], p->p_brgb[1], p->p_brgb[2]};
  Rect all = port->portRect;
  if (area) all = *area;
  // An area is drawn clipped to it, so that the boxes and cords reaching out of it leave the
  // rest of the window alone.
  RgnHandle clip = nullptr;
  if (area) {
    clip = NewRgn();
    RgnHandle inside = NewRgn();
    if (clip && inside) {
      GetClip(clip);
      RectRgn(inside, area);
      SectRgn(inside, clip, inside);
      SetClip(inside);
    }
    if (inside) DisposeRgn(inside);
  }
  if (p->p_wind && p->p_wind->w_vis) {
    RGBBackColor(&bg);
    EraseRect(&all);
    PenNormal();
    RGBForeColor(&kBlack);
  }
  // Older boxes lie in front: the walk from the head draws the newest first.
  for (t_box *b = p->p_firstbox; b; b = b->b_next) {
    if (!rects_meet(rect_of(b), all)) continue;
    RGBBackColor(&kWhite);
    box_draw(b);
  }
  // A cord's pixels may lie beside its geometric line (and a thick pen's beyond it): cords are
  // tested against the area grown by the widest pen, and the clip keeps the rest untouched.
  Rect near = all;
  MacInsetRect(&near, -2, -2);
  for (t_patchline *l = p->p_firstline; l; l = l->l_next) {
    if (area && !patchline_crossesrect(l, near)) continue;
    patchline_draw(l);
    l->l_needsredraw = 0;
  }
  RGBBackColor(&bg);
  if (clip) {
    SetClip(clip);
    DisposeRgn(clip);
  }
}

void patcher_markredraw(t_patcher *p) {
  if (!p || (p->p_flags & PATCHER_FREEING) || p->p_redrawpending) return;
  if (!p->p_redrawelem) p->p_redrawelem = qelem_new(p, (method)patcher_redraw_fn);
  if (!p->p_redrawelem) return;
  p->p_redrawpending = 1;
  qelem_set((t_qelem *)p->p_redrawelem);
}

void patcher_refreshlater(t_patcher *p) {
  if (!p || (p->p_flags & PATCHER_FREEING)) return;
  p->p_windstate |= kRefreshPending;
  patcher_markredraw(p);
}

void patcher_redraw(t_patcher *p) {
  if (!p || (p->p_flags & PATCHER_FREEING)) return;
  p->p_redrawpending = 0;
  const bool refresh = p->p_windstate & kRefreshPending;
  p->p_windstate &= uint16_t(~kRefreshPending);
  GrafPtr saved;
  if (!patcher_port(p, &saved)) {
    MacSetPort(saved);
    return;
  }
  redraw_passes++;
  RgnHandle clip = NewRgn();
  if (clip) GetClip(clip);
  const Rect content = patcher_contentrect(p);
  if (refresh) {
    // The whole content is erased and left to the update event, which draws every box and
    // cord: what was marked meanwhile is part of that and stays unmarked.
    EraseRect(&content);
    InvalRect(&content);
    for (t_box *b = p->p_firstbox; b; b = b->b_next) b->b_flagsa &= (uint16_t)~BOXA_MARKED;
    for (t_patchline *l = p->p_firstline; l; l = l->l_next) l->l_needsredraw = 0;
    if (clip) DisposeRgn(clip);
    MacSetPort(saved);
    return;
  }
  ClipRect(&content);
  // Background boxes first, then the others, then the marked cords.
  for (int pass = 0; pass < 2; pass++)
    for (t_box *b = p->p_firstbox; b; b = b->b_next) {
      const bool background = (b->b_flagsc & BOXC_BACKGROUND) != 0;
      if ((b->b_flagsa & BOXA_MARKED) && background == (pass == 0)) box_draw(b);
    }
  for (t_patchline *l = p->p_firstline; l; l = l->l_next)
    if (l->l_needsredraw) {
      patchline_draw(l);
      l->l_needsredraw = 0;
    }
  if (clip) {
    SetClip(clip);
    DisposeRgn(clip);
  }
  MacSetPort(saved);
}

uint64_t patcher_redrawpasses(void) { return redraw_passes; }

void box_redrawbehind(t_box *x) {
  t_patcher *p = x ? x->b_patcher : nullptr;
  if (!p || (p->p_flags & PATCHER_FREEING)) return;
  GrafPtr saved;
  if (!patcher_port(p, &saved)) {
    MacSetPort(saved);
    return;
  }
  const Rect r = rect_of(x);
  // Only the box's own area is drawn again: what lies in front elsewhere stays untouched.
  RgnHandle clip = NewRgn(), area = NewRgn();
  if (clip && area) {
    GetClip(clip);
    RectRgn(area, &r);
    SectRgn(area, clip, area);
    SetClip(area);
  }
  for (int pass = 0; pass < 2; pass++)
    for (t_box *b = p->p_firstbox; b && b != x; b = b->b_next) {
      const bool background = (b->b_flagsc & BOXC_BACKGROUND) != 0;
      if (background == (pass == 0) && rects_meet(rect_of(b), r)) box_draw(b);
    }
  for (t_patchline *l = p->p_firstline; l; l = l->l_next)
    if (l->l_needsredraw && patchline_crossesrect(l, r)) patchline_draw(l);
  if (clip && area) SetClip(clip);
  if (clip) DisposeRgn(clip);
  if (area) DisposeRgn(area);
  MacSetPort(saved);
}

void patcher_freeredraw(t_patcher *p) {
  if (p->p_redrawelem) qelem_free((t_qelem *)p->p_redrawelem);
  p->p_redrawelem = nullptr;
  p->p_redrawpending = 0;
}

void patcher_drawinit(void) {
  if (t_class *c = patcher_class()) class_addmethod(c, (method)patcher_updatemsg, "update", A_CANT, 0);
  if (t_class *c = newobj_class()) class_addmethod(c, (method)newobj_update, "update", A_CANT, 0);
  if (t_class *c = patcher_class()) class_addmethod(c, (method)patcher_drawline, "drawline", A_CANT, 0);
  boximage_redraw = image_ready;
}
