// The operations message and comment boxes share over their text field: the field made while a
// window shows the box and freed when it stops, moved with the box, clicked into, and read back
// into the box's atoms when editing ends; the box follows the field's height.
#include <cctype>
#include <cstring>

#include "kel/kel.h"
#include "kel/kel_path.h"
#include "kernel/kernel_internal.h"
#include "shell/shell_internal.h"
#include "shell/windows/insp_window.h"
#include "toolbox/memory.h"
#include "shell/ui/uibox.h"

namespace {

// Keeps a box's rectangle and its editable text field in step, with the field held in b_classword
// and made only on demand. textbox_vis just sets t_shown; textbox_needfield makes the field, for
// instance at a click or key, insets it by textbox_textarea and registers textbox_resized, which
// carries a change of the field's size back to the box. textbox_key marks the text as changed;
// textbox_btext turns the field's characters into atoms and runs the class's "eval" method if that
// mark is set. textbox_invis frees the field and clears t_shown, so clicks and keys do nothing
// until vis runs again.
Rect rect_of(const t_box *b) { return Rect{b->b_rect.top, b->b_rect.left, b->b_rect.bottom, b->b_rect.right}; }

// Erases what the box drew (in the patcher's background colour), and marks it for drawing anew.
// bottom_extra grows the erased area downwards.
void erase_drawn(t_box *b, int16_t bottom_extra) {
  // The area comes from b_rect as it stands, so a caller that resizes the box erases first and
  // changes the rectangle afterwards. The background colour belongs to the port, so it is put back
  // before the port is switched.
  t_patcher *p = b->b_patcher;
  GrafPtr saved;
  if (p && !box_nodraw(b) && patcher_port(p, &saved)) {
    RGBColor back;
    GetBackColor(&back);
    const RGBColor bg{p->p_brgb[0], p->p_brgb[1], p->p_brgb[2]};
    RGBBackColor(&bg);
    Rect r = rect_of(b);
    r.bottom = int16_t(r.bottom + bottom_extra);
    EraseRect(&r);
    RGBBackColor(&back);
    MacSetPort(saved);
  }
  box_erase(b);
}

void reposition_lines(t_box *b) {
  if (!b->b_patcher) return;
  for (t_patchline *l = b->b_patcher->p_firstline; l; l = l->l_next)
    if (l->l_src == b || l->l_dst == b) patchline_reposition(l, 0);
}

}  // namespace

// The inset is the frame style above and below but always one pixel at the sides. With style 2, a
// box of top 10, left 20, bottom 30, right 100 gives a text area of 12, 21, 28, 99.
// textbox_resized applies the same insets in reverse, so the two must change together.
Rect textbox_textarea(const t_box *b) {
  const int16_t s = textbox_framestyle(b);
  return Rect{int16_t(b->b_rect.top + s), int16_t(b->b_rect.left + 1), int16_t(b->b_rect.bottom - s),
              int16_t(b->b_rect.right - 1)};
}

void textbox_setfont(int16_t size, t_textbox *x, int16_t font, int16_t framestyle) {
  t_box *b = &x->t_box_part;
  const uint16_t usize = (uint16_t)size;
  // The size is compared as unsigned, so 6 becomes 9, 12 stays 12, and a negative size such as -1
  // reads as 65535 and becomes 32767.
  x->t_fontsize = int16_t(usize < 9 ? 9 : usize > 0x7FFF ? 0x7FFF : usize);
  b->b_font = font;
  // The frame style takes bits 8 to 10 of b_flagsa and the other flags are kept; only its low
  // three bits survive, so 9 is stored as 1.
  b->b_flagsa = uint16_t((b->b_flagsa & ~(7u << 8)) | ((uint16_t(framestyle) & 7u) << 8));
  GrafPtr saved;
  if (b->b_patcher && patcher_port(b->b_patcher, &saved))
    if (method m = zgetfn(b, gensym("vis"))) m(b);
  MacSetPort(saved);
}

void textbox_firstword(t_box *b, char *buffer, size_t size) {
  if (!buffer || !size) return;
  buffer[0] = 0;
  t_tebox *field = textbox_field(b);
  if (!field) return;
  const TERec &r = **tebox_te(field);
  size_t n = 0;
  // Stops at whitespace, at the end of the text, or one byte before the buffer is full, to leave
  // room for the zero: "metro 500" into 4 bytes gives "met". Text that begins with a space gives
  // an empty word. The cast keeps bytes above 127 from reaching isspace as negative numbers.
  while (n < size_t(r.teLength) && n + 1 < size && !std::isspace((unsigned char)(*r.hText)[n])) {
    buffer[n] = (*r.hText)[n];
    n++;
  }
  buffer[n] = 0;
}

// Answers 1 when the box took a new height or width, else 0. A non-zero flag changes the rectangle
// without erasing or marking anything for redraw.
int16_t textbox_resized(void *box, t_tebox *, const Rect *view, int16_t flag) {
  auto *b = (t_box *)box;
  const int16_t s = textbox_framestyle(b);
  bool erased = false, taller = false;
  if (view->bottom - view->top + 2 * s != b->b_rect.bottom - b->b_rect.top) {
    // The old area has to be erased before the bottom moves, or a shrinking box would leave its
    // lower edge behind. The erased mark keeps a change of both height and width from erasing
    // twice.
    if (!flag) erase_drawn(b, 0), erased = true;
    b->b_rect.bottom = int16_t(b->b_rect.top + view->bottom - view->top + 2 * s);
    reposition_lines(b);
    taller = true;
  }
  if (view->right - view->left + 2 != b->b_rect.right - b->b_rect.left) {
    if (!erased && !flag) erase_drawn(b, 0);
    b->b_rect.right = int16_t(b->b_rect.left + view->right - view->left + 2);
    return 1;
  }
  if (taller) return 1;
  if ((b->b_flagsa & BOXA_DRAWN) && !flag) box_markredraw(b);
  return 0;
}

void textbox_filltext(t_box *b, int16_t flag) {
  t_tebox *field = textbox_field(b);
  if (!field) return;
  // The scheduler's thread may replace the atoms the moment they are read.
  OverdriveLock lock;
  tebox_settextatoms(field, b->b_text, flag);
}

t_tebox *textbox_needfield(t_textbox *x) {
  t_box *b = &x->t_box_part;
  if (t_tebox *field = textbox_field(b)) return field;
  t_patcher *p = b->b_patcher;
  GrafPtr saved;
  if (!x->t_shown || !p || !patcher_port(p, &saved)) {
    if (p) MacSetPort(saved);
    return nullptr;
  }
  const Rect area = textbox_textarea(b);
  b->b_classword = tebox_new(&area, b->b_font, x->t_fontsize, textbox_resized, b, 0);
  // The field is stored in the box before the fill function runs, so a fill that looks it up
  // through textbox_field, as textbox_filltext does, finds it.
  if (b->b_classword && x->t_fill) x->t_fill(x);
  MacSetPort(saved);
  return textbox_field(b);
}

void *textbox_vis(t_textbox *x) {
  t_box *b = &x->t_box_part;
  GrafPtr saved;
  if (!b->b_patcher || !patcher_port(b->b_patcher, &saved)) {
    if (b->b_patcher) MacSetPort(saved);
    return nullptr;
  }
  MacSetPort(saved);
  // A field shown before gives way to one made afresh from the box's text.
  if (method invis = zgetfn(b, gensym("invis"))) invis(b);
  // Set after the "invis" call, because textbox_invis clears it.
  x->t_shown = 1;
  return nullptr;
}

void *textbox_invis(t_textbox *x) {
  t_box *b = &x->t_box_part;
  tebox_free(textbox_field(b));
  b->b_classword = nullptr;
  x->t_shown = 0;
  return nullptr;
}

void *textbox_bsize(t_textbox *x) {
  t_box *b = &x->t_box_part;
  if (t_tebox *field = textbox_field(b)) {
    // The box's rectangle decides here and the field follows. Without a field there is nothing to
    // do, since textbox_needfield measures the box when it makes one.
    const Rect area = textbox_textarea(b);
    tebox_setrect(&area, field);
  }
  return nullptr;
}

void *textbox_textport(t_textbox *x, GrafPtr port, t_atom_long dh, t_atom_long dv) {
  t_box *b = &x->t_box_part;
  b->b_rect.left = int16_t(b->b_rect.left + dh);
  b->b_rect.right = int16_t(b->b_rect.right + dh);
  b->b_rect.top = int16_t(b->b_rect.top + dv);
  b->b_rect.bottom = int16_t(b->b_rect.bottom + dv);
  if (t_tebox *field = textbox_field(b)) {
    (*tebox_te(field))->inPort = port;
    const Rect area = textbox_textarea(b);
    tebox_setrect(&area, field);
  }
  return nullptr;
}

void *textbox_bclick(t_textbox *x, t_atom_long modifiers, Point pt) {
  t_box *b = &x->t_box_part;
  t_tebox *field = textbox_needfield(x);
  // Measured after the field exists, because making and filling it can change the box's rectangle
  // through textbox_resized. The test below leaves out the right and bottom edges.
  const Rect area = textbox_textarea(b);
  if (!field || pt.h < area.left || pt.h >= area.right || pt.v < area.top || pt.v >= area.bottom) return nullptr;
  // The field being edited shows its selection and caret.
  if (!(*tebox_te(field))->active) TEActivate(tebox_te(field));
  tebox_click(modifiers, field, pt);
  return (void *)1;
}

void *textbox_btext(t_textbox *x) {
  t_box *b = &x->t_box_part;
  t_tebox *field = textbox_field(b);
  if (!field) return nullptr;
  TEHandle te = tebox_te(field);
  if (b->b_text) {
    const short lockout = lockout_set(1);
    {
      OverdriveLock lock;
      // The text handle is locked while the atoms are built, since an allocation could move an
      // unlocked block. Its earlier state is restored rather than simply unlocked, in case it was
      // already locked.
      const SignedByte state = HGetState((Handle)(*te)->hText);
      HLock((Handle)(*te)->hText);
      atombuf_text(&b->b_text, (*te)->hText, (*te)->teLength);
      HSetState((Handle)(*te)->hText, state);
    }
    lockout_set(lockout);
  }
  TEDeactivate(te);
  if (!(b->b_flagsa & BOXA_DRAWN)) {
    const bool unlocked = b->b_patcher && !b->b_patcher->p_locked;
    erase_drawn(b, unlocked ? 1 : 0);
  }
  void *answer = nullptr;
  if (b->b_flagsa & BOXA_TEXTCHANGED) {
    const short previous = path_getdefault();
    // The patcher's own folder is the default path while "eval" runs, and the previous one returns
    // afterwards. The atoms were refreshed above, so "eval" finds the edited text in them.
    if (b->b_patcher) path_setdefault(b->b_patcher->p_path, 0);
    const short lockout = lockout_set(1);
    if (method m = zgetfn(b, gensym("eval"))) answer = m(b, (t_atom_long)1);
    lockout_set(lockout);
    path_setdefault(previous, 0);
    // Cleared once the text is evaluated, so ending another edit without a key typed does not
    // evaluate it again.
    b->b_flagsa &= (uint16_t)~BOXA_TEXTCHANGED;
  }
  return answer;
}

void textbox_key(t_box *b, int16_t ch) {
  // The cast needs a box that is the start of a t_textbox record. With no window showing the box
  // there is no field, and the key is dropped without marking the text as changed.
  if (t_tebox *field = textbox_needfield((t_textbox *)b)) {
    tebox_key(field, ch);
    b->b_flagsa |= BOXA_TEXTCHANGED;
  }
}

void textbox_info(t_box *b) {
  if (b) inspector_open(box_object(b), b->b_patcher, b);
}

void textbox_addmessages(bool own_field) {
  addmess((method)textbox_vis, "vis", A_CANT, 0);
  // A class that passes true supplies its own "invis" and "btext". It still needs an "invis",
  // because textbox_vis looks that method up by name to drop the old field.
  if (!own_field) {
    addmess((method)textbox_invis, "invis", A_CANT, 0);
    addmess((method)textbox_btext, "btext", A_CANT, 0);
  }
  addmess((method)textbox_bsize, "bsize", A_CANT, 0);
  addmess((method)textbox_textport, "textport", A_CANT, 0);
  addmess((method)textbox_bclick, "bclick", A_CANT, 0);
  boxedit_addcommands(nullptr);
}
