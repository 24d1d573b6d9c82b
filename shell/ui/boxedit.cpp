// Editing box texts in an unlocked patcher: the typing that reaches the field of the box being
// edited, and the object box's field, which lives only while its text is edited (message and
// comment boxes keep theirs while shown). Ending the edit gives the box the field's text; an
// object box then makes its object again, keeping its cords.
#include <algorithm>
#include <vector>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "shell/ui/uibox.h"
#include "toolbox/events.h"

namespace {

constexpr int16_t kObjectBoxHeight = 17;
constexpr uint32_t kCaretTicks = 30;  // the caret's half period, as TextEdit blinks it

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

}  // namespace

t_tebox *textbox_createfield(t_box *b) {
  if (!isnewex(b)) return nullptr;
  if (auto *field = (t_tebox *)b->b_classword) return field;
  auto *x = (t_newobj *)b;
  GrafPtr saved;
  if (!b->b_patcher || !patcher_port(b->b_patcher, &saved)) {
    MacSetPort(saved);
    return nullptr;
  }
  const Rect area = objectbox_area(b);
  t_tebox *field = tebox_new(&area, b->b_font, x->n_fontsize > 0 ? x->n_fontsize : 9, objectbox_resized, b, 0);
  if (field) tebox_settextatoms(field, b->b_text, 1);
  MacSetPort(saved);
  b->b_classword = field;
  return field;
}

namespace {

// "bclick" of object boxes: the field is made over the text (in the window's port) with the
// box's text, and the click goes to it when it lies in the text.
void *objectbox_bclick(t_newobj *x, t_atom_long modifiers, Point pt) {
  t_box *b = &x->n_box;
  const Rect area = objectbox_area(b);
  if (pt.h < area.left || pt.h >= area.right || pt.v < area.top || pt.v >= area.bottom) return nullptr;
  t_tebox *field = textbox_createfield(b);
  if (!field) return nullptr;
  if (!(*tebox_te(field))->active) TEActivate(tebox_te(field));
  tebox_click(modifiers, field, pt);
  return (void *)1;
}

// Text naming an interface box ("toggle", "number", ...) makes that box in the object box's
// place: "eval" made no object and answered the class's name; the box class's default box is
// made at the object box's place and takes its place in the list and its cords, noted before
// "eval" dropped them, where the new box has the inlets and outlets.
void make_interface_box(t_patcher *p, t_box *b, t_symbol *name, const t_cordsnapshot &cords,
                        const std::vector<t_box *> &numbered) {
  t_atom at[3];
  atom_setlong(at, b->b_rect.left);
  atom_setlong(at + 1, b->b_rect.top);
  atom_setsym(at + 2, name);
  t_box *head = p->p_firstbox;
  t_box *made = patcher_newdefault(p, gensym("menuplace"), 3, at);
  if (!made || p->p_firstbox != made || made == head) return;
  const Rect area{b->b_rect.top, b->b_rect.left, int16_t(b->b_rect.bottom + 1), int16_t(b->b_rect.right + 1)};
  patcher_replacebox(p, b, made, cords, numbered);
  // Where the object box and its edited text were, what lies there now shows, the new box too.
  GrafPtr saved;
  if (patcher_port(p, &saved)) patcher_update(p, &area);
  MacSetPort(saved);
  box_markredraw(made);
}

// "btext" of object boxes: the shared end of editing (the text taken, "eval" when it changed),
// then the field goes and the box shows its text again.
void *objectbox_btext(t_newobj *x) {
  t_box *b = &x->n_box;
  auto *field = (t_tebox *)b->b_classword;
  if (!field) return nullptr;
  t_patcher *p = b->b_patcher;
  t_cordsnapshot cords;
  std::vector<t_box *> numbered;
  if (p && (b->b_flagsa & BOXA_TEXTCHANGED)) {
    patcher_savecords(&cords, p, b, 0);
    for (t_box *k = p->p_firstbox; k; k = k->b_next) numbered.push_back(k);
  }
  // Only the box part of the text-box record is read.
  auto *named = (t_symbol *)textbox_btext((t_textbox *)b);
  // "eval" may have freed the field's box; the field is this box's either way.
  tebox_free(field);
  if (object_isvalid(b) && b->b_classword == field) {
    b->b_classword = nullptr;
    box_markredraw(b);
  }
  if (named && p && object_isvalid(b) && b->b_patcher == p && !b->b_obj) make_interface_box(p, b, named, cords, numbered);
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

// The field of a box whose text is being edited (its field is active), else null. Object,
// message and comment boxes keep their field in the class word.
t_tebox *edited_field(t_box *b) {
  auto *field = (t_tebox *)b->b_classword;
  return field && (*tebox_te(field))->active ? field : nullptr;
}

// An Edit command on the edited text, drawn in the patcher's port; a change of the text makes
// the end of the editing give the box "eval".
void *edit_command(t_box *b, int command) {
  t_tebox *field = edited_field(b);
  if (!field) return nullptr;
  GrafPtr saved, drawn;
  GetPort(&saved);
  if (b->b_patcher && patcher_port(b->b_patcher, &drawn)) {
    tebox_edit(field, command);
    if (command != TEBOX_COPY) b->b_flagsa |= BOXA_TEXTCHANGED;
  }
  MacSetPort(saved);
  return nullptr;
}

void *box_bcut(t_box *b) { return edit_command(b, TEBOX_CUT); }
void *box_bcopy(t_box *b) { return edit_command(b, TEBOX_COPY); }
void *box_bpaste(t_box *b) { return edit_command(b, TEBOX_PASTE); }
void *box_bclr(t_box *b) { return edit_command(b, TEBOX_CLEAR); }
// Whether cut and copy have something to take: a selection in the edited text.
void *box_bselected(t_box *b) {
  t_tebox *field = edited_field(b);
  return field && (*tebox_te(field))->selStart != (*tebox_te(field))->selEnd ? (void *)1 : nullptr;
}

// The caret of the edited field blinks; answers ticks until it changes next, -1 without one.
int32_t blink(t_box *b) {
  t_tebox *field = edited_field(b);
  if (!field) return -1;
  TEHandle te = tebox_te(field);
  // A selection shows without blinking.
  if ((*te)->selStart != (*te)->selEnd) return -1;
  GrafPtr saved, drawn;
  GetPort(&saved);
  if (b->b_patcher && patcher_port(b->b_patcher, &drawn)) TEIdle(te);
  MacSetPort(saved);
  const uint32_t since = TickCount() - (*te)->caretTime;
  return since >= kCaretTicks ? 1 : int32_t(kCaretTicks - since);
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
  boxedit_addcommands(c);
  patcher_edittyping = typing;
  patcher_drawfield = drawfield;
}

void boxedit_addcommands(t_class *c) {
  auto add = [c](method m, const char *name) {
    if (c)
      class_addmethod(c, m, name, A_CANT, 0);
    else
      addmess(m, name, A_CANT, 0);
  };
  add((method)box_bcut, "bcut");
  add((method)box_bcopy, "bcopy");
  add((method)box_bpaste, "bpaste");
  add((method)box_bclr, "bclr");
  add((method)box_bselected, "bselected");
}

int32_t boxedit_blink(t_patcher *p) {
  if (!p || p->p_locked || !p->p_editbox) return -1;
  // The edited box while it is still one of the patcher's boxes.
  for (t_box *b = p->p_firstbox; b; b = b->b_next)
    if (b == p->p_editbox) return blink(b);
  return -1;
}
