// The box part every box object begins with: making it, putting an object into it, moving,
// sizing, visibility, redraw marking and freeing.
#include <cstring>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"

// While this is nonzero, box_new gives each new box the BOXB_HIDDENLOCKED flag.
char box_hiddenprefix = 0;
// Added by box_new to both opposite sides of the rectangle, so a new box is shifted without
// changing its size.
int16_t box_loadoffset_x = 0, box_loadoffset_y = 0;

namespace {

// Creation bits and the box flag each one sets.
struct CreationBit {
  uint16_t bit;
  // Picks which of the box's three flag words holds the flag.
  uint16_t *(*word)(t_box *);
  uint16_t flag;
};
uint16_t *word_a(t_box *b) { return &b->b_flagsa; }
uint16_t *word_b(t_box *b) { return &b->b_flagsb; }
uint16_t *word_c(t_box *b) { return &b->b_flagsc; }
// BOXNEW_NOFRAME is not in this table because it works the other way round: box_new sets
// BOXA_FRAMED when the bit is absent.
const CreationBit kCreationBits[] = {
    {BOXNEW_OBJINLET, word_a, BOXA_OBJINLET},          {BOXNEW_ALTCURSOR, word_a, BOXA_ALTCURSOR},
    {BOXNEW_NOCLIPQUERY, word_b, BOXB_NOCLIPQUERY},    {BOXNEW_CURSORVARIANT, word_b, BOXB_CURSORVARIANT},
    {BOXNEW_NOCLICKLOCKED, word_b, BOXB_NOCLICKLOCKED}, {BOXNEW_NOGROW, word_b, BOXB_NOGROW},
    {BOXNEW_FOCUSCLICK, word_b, BOXB_FOCUSCLICK},      {BOXNEW_UPDATEFIRST, word_b, BOXB_UPDATEFIRST},
    {BOXNEW_TRANSPARENT, word_c, BOXC_TRANSPARENT},    {BOXNEW_CLIPTOFRONT, word_c, BOXC_CLIPTOFRONT},
    {BOXNEW_BACKGROUND, word_c, BOXC_BACKGROUND},      {BOXNEW_BIT13, word_b, BOXB_CREATION13},
};

bool patcher_shown(t_box *b) { return b->b_patcher && patcher_isshown(b->b_patcher); }

}  // namespace

// BOXA_MARKED means the request has already been passed to the patcher, so repeated changes ask
// only once until the flag is cleared.
void box_markredraw(t_box *b) {
  if (!patcher_shown(b) || (b->b_flagsb & BOXB_HIDDENLOCKED) || (b->b_flagsa & BOXA_MARKED)) return;
  b->b_flagsa |= BOXA_MARKED;
  patcher_markredraw(b->b_patcher);
}

// Puts x in the box, or empties it when x is null or has no class. Inlet flags and layout are
// redone for the new object, because those of the previous one no longer apply.
void box_setobject(t_box *b, t_object *x) {
  box_erase(b);
  b->b_flagsa &= ~BOXA_OBJINLET;
  t_class *c = x ? object_class(x) : nullptr;
  b->b_obj = c ? x : nullptr;
  b->b_ob.o_inlet = nullptr;
  b->b_ob.o_outlet = nullptr;
  if (!c) return;
  // An object with a live "imbed" method takes over the rest of the setup, so neither
  // BOXA_OBJINLET nor the inlet layout is handled here for it.
  if (method imbed = object_livemethod(x, gensym("imbed"))) {
    imbed(x, b);
    return;
  }
  const bool noinlet = c->c_messlist && c->c_messlist[0].m_type[7];
  if (!noinlet) b->b_flagsa |= BOXA_OBJINLET;
  box_layoutinlets(b);
}

// Moves the top left corner to x, y and keeps the size. A box from 10 to 60 across, moved to x 25,
// has dx 15 and ends up from 25 to 75. Both distances zero means no work at all.
void box_move(t_box *b, int16_t x, int16_t y, int16_t resort) {
  const int16_t dx = (int16_t)(x - b->b_rect.left), dy = (int16_t)(y - b->b_rect.top);
  if (!dx && !dy) return;
  box_erase(b);
  b->b_rect.left = (int16_t)(b->b_rect.left + dx);
  b->b_rect.right = (int16_t)(b->b_rect.right + dx);
  b->b_rect.top = (int16_t)(b->b_rect.top + dy);
  b->b_rect.bottom = (int16_t)(b->b_rect.bottom + dy);
  t_patcher *p = b->b_patcher;
  if (!p) return;
  for (t_patchline *l = p->p_firstline; l; l = l->l_next) {
    // The box at the cord's other end; only a moved destination changes where the cord ends.
    t_box *other = l->l_dst == b ? l->l_src : l->l_src == b ? l->l_dst : nullptr;
    if (!other) continue;
    if ((other->b_flagsa & BOXA_SELECTED) && !(l->l_state & PATCHLINE_MOVED)) {
      // A cord whose other box is selected is shifted by the same distance as this box; the
      // vertical distance is passed first.
      patchline_offset(l, dy, dx);
      l->l_state |= PATCHLINE_MOVED;
    }
    patchline_reposition(l, l->l_dst == b ? resort : 0);
  }
  // The marks serve one move only, so they are cleared on all cords of the patcher before the
  // next.
  for (t_patchline *l = p->p_firstline; l; l = l->l_next) l->l_state &= (uint8_t)~PATCHLINE_MOVED;
  if (b->b_flagsa & (BOXA_INLETBOX | BOXA_OUTLETBOX)) box_inoutmoved(b);
}

void box_freelines(t_box *b) {
  t_patcher *p = b->b_patcher;
  if (!p) return;
  t_patchline *l = p->p_firstline;
  while (l) {
    // Read before the cord is freed, since the link cannot be followed afterwards.
    t_patchline *next = l->l_next;
    if (l->l_src == b || l->l_dst == b) patchline_free(l);
    l = next;
  }
}

extern "C" {

void box_new(t_box *b, t_patcher *p, int16_t flags, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (!b) return;
  // The box part follows the object header; the inlet and outlet lists stay the object's.
  std::memset((char *)b + sizeof(t_object), 0, sizeof(t_box) - sizeof(t_object));
  b->b_rect.top = (int16_t)(top + box_loadoffset_y);
  b->b_rect.left = (int16_t)(left + box_loadoffset_x);
  b->b_rect.bottom = (int16_t)(bottom + box_loadoffset_y);
  b->b_rect.right = (int16_t)(right + box_loadoffset_x);
  const uint16_t creation = (uint16_t)flags;
  for (const CreationBit &c : kCreationBits)
    if (creation & c.bit) *c.word(b) |= c.flag;
  // A frame is the default; the creation bit takes it away.
  if (!(creation & BOXNEW_NOFRAME)) b->b_flagsa |= BOXA_FRAMED;
  if (box_hiddenprefix || patcher_hiddenflag) b->b_flagsb |= BOXB_HIDDENLOCKED;
  b->b_font = p && p->p_wind ? p->p_wind->w_font : 0;
  b->b_patcher = p;
  if (p) {
    // New boxes go to the head of the patcher's list, and the box index is told of each one.
    b->b_next = p->p_firstbox;
    p->p_firstbox = b;
    patcher_boxindex_push(p, b);
  }
  box_keepwritten(b, p);
  // Comes after the flags and the patcher are set, because box_markredraw reads both: a box
  // created hidden is not marked.
  box_markredraw(b);
}

// Lays out the inlets the box has by now, a step box_new leaves undone.
void box_ready(t_box *b) {
  if (b) box_layoutinlets(b);
}

// Undoes the box's ties to its patcher, cords and mouse state. The memory of the box itself is not
// released here.
void box_free(t_box *b) {
  if (!b) return;
  t_patcher *p = b->b_patcher;
  if (p && p->p_hilited == b) p->p_hilited = nullptr;
  patcher_forgetmouse(b);
  // With BOXA_MARKED already set, box_markredraw returns at once, so the erase below clears
  // BOXA_DRAWN without queuing a box that is going away.
  b->b_flagsa |= BOXA_DRAWN | BOXA_MARKED;
  if (p && !(p->p_flags & PATCHER_FREEING)) box_erase(b);
  // Must run while b_patcher is still set, since the cords are found through the patcher's list.
  box_freelines(b);
  box_freeproxy(b);
  box_forgetwritten(b);
  if (p) patcher_unlinkbox(p, b);
  b->b_patcher = nullptr;
  // The "#B" lines that follow a box line never reach a freed box.
  if (_sym_B->s_thing == (t_object *)b) _sym_B->s_thing = nullptr;
}

// Gives 1 when the box must not draw, and box_visible is its opposite. A null box, or one without
// a shown patcher, counts as not drawable.
int16_t box_nodraw(t_box *b) {
  if (!b || !patcher_shown(b)) return 1;
  t_patcher *p = b->b_patcher;
  if (p->p_obscured || (p->p_flags & PATCHER_FREEING)) return 1;
  // A box that shows the patcher in its owner's window says whether this box shows there.
  t_box *around = p->p_box;
  // The surrounding box is asked only when the patcher has no visible window of its own.
  if (around && !(p->p_wind && p->p_wind->w_vis) && object_isvalid(around))
    if (method m = zgetfn(around, gensym("boxvis"))) {
      // Starts as visible, so a "boxvis" method that leaves it alone does not hide the box.
      int16_t visible = 1, partly = 0;
      m(around, &b->b_rect, &visible, &partly);
      if (!visible) return 1;
    }
  return (b->b_flagsb & BOXB_HIDDENLOCKED) ? 1 : 0;
}

void box_enddraw(t_box *b) {
  if (b) b->b_flagsa |= BOXA_DRAWN;
}

// Acts only on a box that box_enddraw has flagged as drawn, and drops that flag, so a second erase
// before the next drawing does nothing.
void box_erase(t_box *b) {
  if (!b || !patcher_shown(b) || !(b->b_flagsa & BOXA_DRAWN)) return;
  b->b_flagsa &= ~BOXA_DRAWN;
  box_markredraw(b);
}

int16_t box_visible(t_box *b) { return box_nodraw(b) ? 0 : 1; }

// Going through signed char keeps the sign of a byte: 255 comes back as -1. Without a patcher the
// result is 0.
int16_t box_ownerlocked(t_box *b) { return b && b->b_patcher ? (int16_t)(signed char)b->b_patcher->p_locked : 0; }

// The top left corner stays put: left 10 with width 50 gives right 60. The "bsize" method runs
// once the new rectangle is in place, and the inlets and cords are laid out after it.
void box_size(t_box *b, int16_t width, int16_t height) {
  if (!b) return;
  box_erase(b);
  b->b_rect.right = (int16_t)(b->b_rect.left + width);
  b->b_rect.bottom = (int16_t)(b->b_rect.top + height);
  if (b->b_patcher && patcher_isshown(b->b_patcher))
    if (method m = zgetfn(b, gensym("bsize"))) m(b);
  box_layoutinlets(b);
  if (b->b_patcher) box_resortconnections(b, b->b_patcher);
}

}  // extern "C"
