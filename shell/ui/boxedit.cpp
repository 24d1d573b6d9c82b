// Editing box texts in an unlocked patcher: the typing that reaches the field of the box being
// edited, and the object box's field, which lives only while its text is edited (message and
// comment boxes keep theirs while shown). Ending the edit gives the box the field's text; an
// object box then makes its object again, keeping its cords.
#include <algorithm>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "shell/ui/uibox.h"

namespace {

constexpr int16_t kObjectBoxHeight = 17;

// Where the object box's text lies: inside its doubled frame (it is selected while edited), 2
// pixels below its top edge; the text starts 4 pixels in, as the selected box draws it.
Rect objectbox_area(const t_box *b) {
  return Rect{int16_t(b->b_rect.top + 2), int16_t(b->b_rect.left + 2), int16_t(b->b_rect.bottom - 2),
              int16_t(b->b_rect.right - 2)};
}

// The box follows its field's lines, never below one line's height; its width stays.
int16_t objectbox_resized(void *box, t_tebox *, const Rect *view, int16_t) {
  auto *b = (t_box *)box;
  const int height = std::max<int>(kObjectBoxHeight, view->bottom - view->top + 4);
  if (b->b_rect.bottom - b->b_rect.top == height) return 0;
  box_erase(b);
  b->b_rect.bottom = int16_t(b->b_rect.top + height);
  if (t_patcher *p = b->b_patcher)
    for (t_patchline *l = p->p_firstline; l; l = l->l_next)
      if (l->l_src == b || l->l_dst == b) patchline_reposition(l, 0);
  box_markredraw(b);
  return 1;
}

// "bclick" of object boxes: the field is made over the text (in the window's port) with the
// box's text, and the click goes to it when it lies in the text.
void *objectbox_bclick(t_newobj *x, t_atom_long modifiers, Point pt) {
  t_box *b = &x->n_box;
  const Rect area = objectbox_area(b);
  if (pt.h < area.left || pt.h >= area.right || pt.v < area.top || pt.v >= area.bottom) return nullptr;
  auto *field = (t_tebox *)b->b_classword;
  if (!field) {
    GrafPtr saved;
    if (!b->b_patcher || !patcher_port(b->b_patcher, &saved)) {
      MacSetPort(saved);
      return nullptr;
    }
    field = tebox_new(&area, b->b_font, x->n_fontsize > 0 ? x->n_fontsize : 9, objectbox_resized, b, 0);
    if (field) tebox_settextatoms(field, b->b_text, 1);
    MacSetPort(saved);
    if (!field) return nullptr;
    b->b_classword = field;
  }
  if (!(*tebox_te(field))->active) TEActivate(tebox_te(field));
  tebox_click(modifiers, field, pt);
  return (void *)1;
}

// "btext" of object boxes: the shared end of editing (the text taken, "eval" when it changed),
// then the field goes and the box shows its text again.
void *objectbox_btext(t_newobj *x) {
  t_box *b = &x->n_box;
  auto *field = (t_tebox *)b->b_classword;
  if (!field) return nullptr;
  // Only the box part of the text-box record is read.
  textbox_btext((t_textbox *)b);
  // "eval" may have freed the field's box; the field is this box's either way.
  tebox_free(field);
  if (object_isvalid(b) && b->b_classword == field) {
    b->b_classword = nullptr;
    box_markredraw(b);
  }
  return nullptr;
}

// "invis": a field of a box that stops being shown goes with its editing.
void *objectbox_invis(t_newobj *x) {
  t_box *b = &x->n_box;
  tebox_free((t_tebox *)b->b_classword);
  b->b_classword = nullptr;
  return nullptr;
}

// A character typed while the box's text is edited goes into its field.
void typing(t_box *b, t_atom_long character) {
  if (isnewex(b)) {
    if (auto *field = (t_tebox *)b->b_classword) {
      tebox_key(field, (int16_t)character);
      b->b_flagsa |= BOXA_TEXTCHANGED;
    }
  } else if (zgetfn(b, gensym("bclick")) == (method)textbox_bclick) {
    // Message and comment boxes: their records begin with the text-box part.
    textbox_key(b, (int16_t)character);
  }
}

void drawfield(t_box *b) {
  if (isnewex(b)) tebox_update((t_tebox *)b->b_classword);
}

}  // namespace

void boxedit_init(void) {
  static bool done = false;
  if (done) return;
  t_class *c = newobj_class();
  if (!c) return;
  done = true;
  class_addmethod(c, (method)objectbox_bclick, "bclick", A_CANT, 0);
  class_addmethod(c, (method)objectbox_btext, "btext", A_CANT, 0);
  class_addmethod(c, (method)objectbox_invis, "invis", A_CANT, 0);
  patcher_edittyping = typing;
  patcher_drawfield = drawfield;
}
