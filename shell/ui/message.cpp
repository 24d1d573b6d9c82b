// The message box: a text box whose text is a message, sent out of its outlet (and to the
// receivers named after semicolons) when it is clicked or receives a value, with its $-arguments
// taken from the values received. Drawing waits for a window to show the box.
#include <cstring>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_sysmem.h"
#include "kel/kel_wind.h"
#include "kernel/atom_internal.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "shell/ui/uibox.h"

namespace {

constexpr int16_t kMessageFlags = 0x2801;
constexpr int16_t kMessageHeight = 15;

struct t_message {
  t_textbox m_text;     // the box, its font size; the text is the box's atombuf, the field its class word
  t_qelem *m_qelem;     // redraw
  t_atom *m_slots;      // the $-argument values, $1 first
  short m_nslots;
  char m_flash;         // the pressed look is showing
  void *m_outlet;
  short m_sending;      // sends running, nested ones counted
  std::vector<t_atombuf *> *m_retired;  // texts replaced while a send may still read them
};

t_messlist *message_table = nullptr;

// The highest $-number of the text: a $n atom counts n, a $-symbol the digit its name starts
// with. Other names count nothing, so "$foo" never asks for dozens of slots.
short slot_count(const t_atombuf *text) {
  short count = 0;
  if (!text) return 0;
  for (t_atom_long i = 0; i < text->a_argc; i++) {
    const t_atom &a = text->a_argv[i];
    t_atom_long n = 0;
    if (a.a_type == A_DOLLAR)
      n = a.a_w.w_long;
    else if (a.a_type == A_DOLLSYM && a.a_w.w_sym) {
      const char c = a.a_w.w_sym->s_name[0];
      if (c >= '1' && c <= '9') n = c - '0';
    }
    if (n > count && n <= 255) count = (short)n;
  }
  return count;
}

void recount(t_message *x) {
  const short n = slot_count(x->m_text.t_box_part.b_text);
  if (n == x->m_nslots) return;
  t_atom *slots = n ? (t_atom *)sysmem_newptrclear((t_atom_long)(n * sizeof(t_atom))) : nullptr;
  if (n && !slots) return;
  for (short i = 0; i < n; i++) {
    if (i < x->m_nslots)
      slots[i] = x->m_slots[i];
    else
      atom_setlong(slots + i, 0);
  }
  if (x->m_slots) sysmem_freeptr(x->m_slots);
  x->m_slots = slots;
  x->m_nslots = n;
}

void free_retired(t_message *x) {
  if (!x->m_retired) return;
  for (t_atombuf *text : *x->m_retired) atombuf_free(text);
  delete x->m_retired;
  x->m_retired = nullptr;
}

// A value sent may come back as "set", "append" or "prepend" before the send ends (a box that
// feeds its own text): the text being read is kept until the outermost send is over.
void *message_send(t_message *x) {
  x->m_sending++;
  void *result = atombuf_eval(x->m_text.t_box_part.b_text, x->m_nslots, x->m_slots, x->m_outlet);
  if (--x->m_sending == 0) free_retired(x);
  return result;
}

void *message_bang(t_message *x) { return message_send(x); }

void *message_int(t_message *x, t_atom_long n) {
  if (x->m_nslots) atom_setlong(x->m_slots, n);
  return message_send(x);
}

void *message_float(t_message *x, double f) {
  if (x->m_nslots) atom_setfloat(x->m_slots, f);
  return message_send(x);
}

void *message_symbol(t_message *x, t_symbol *s) {
  if (x->m_nslots) atom_setsym(x->m_slots, s);
  return message_send(x);
}

void *message_list(t_message *x, t_symbol *, long argc, t_atom *argv) {
  for (long i = 0; i < argc && i < x->m_nslots; i++) x->m_slots[i] = argv[i];
  return message_send(x);
}

// A change of the text: under the kernel lock while the scheduler runs on the timer thread.
template <typename Change>
void *message_change(t_message *x, long argc, t_atom *argv, Change change) {
  const bool locked = sched_overdrive();
  if (locked) critical_enter(kel_kernel_lock);
  t_atombuf *&text = x->m_text.t_box_part.b_text;
  bool changeable = true;
  if (x->m_sending && text) {
    // A send is reading this text: the change goes to a copy, the text waits for the send.
    // Without memory for the copy the text stays as it is.
    t_atombuf *copy = atombuf_new(text->a_argc, text->a_argv);
    if (copy) {
      if (!x->m_retired) x->m_retired = new std::vector<t_atombuf *>;
      x->m_retired->push_back(text);
      text = copy;
    } else {
      changeable = false;
    }
  }
  if (changeable) change(&text, argc, argv);
  if (locked) critical_exit(kel_kernel_lock);
  recount(x);
  if (x->m_qelem) qelem_set(x->m_qelem);
  return nullptr;
}

void *message_set(t_message *x, t_symbol *, long argc, t_atom *argv) {
  return message_change(x, argc, argv, atombuf_set);
}
void *message_append(t_message *x, t_symbol *, long argc, t_atom *argv) {
  return message_change(x, argc, argv, atombuf_append);
}
void *message_prepend(t_message *x, t_symbol *, long argc, t_atom *argv) {
  return message_change(x, argc, argv, atombuf_prepend);
}

void *message_eval(t_message *x, t_atom_long) {
  recount(x);
  return nullptr;
}

t_box *box_of(t_message *x) { return &x->m_text.t_box_part; }

bool patcher_locked(const t_box *b) { return b->b_patcher && b->b_patcher->p_locked; }

// The inside's colour: palette colour 21 without a box colour; the text in light on a dark box
// colour, in dark otherwise.
void inside_colors(t_box *b, RGBColor *inside, int16_t *textcolor) {
  const int16_t index = box_colorindex(b);
  if (index)
    box_getcolor(nullptr, index, inside);
  else
    *inside = uibox_palette(21);
  const long sum = (long)inside->red + inside->green + inside->blue;
  *textcolor = sum < 105000 ? 0 : 1;
}

// The pressed look: the inside moved a pixel right and down, a dark edge along its top and
// left, a light one along its bottom and right.
void draw_pressed(t_box *b) {
  const t_boxrect &r = b->b_rect;
  const Rect area{int16_t(r.top + 1), int16_t(r.left + 1), int16_t(r.bottom - 2), int16_t(r.right - 1)};
  RgnHandle scrolled = NewRgn();
  ScrollRect(&area, 1, 1, scrolled);
  if (scrolled) DisposeRgn(scrolled);
  PenNormal();
  forecolor(26, 0);
  MoveTo(int16_t(r.right - 2), int16_t(r.top + 1));
  MacLineTo(int16_t(r.left + 1), int16_t(r.top + 1));
  MacLineTo(int16_t(r.left + 1), int16_t(r.bottom - 2));
  forecolor(0, 0);
  MoveTo(int16_t(r.left + 2), int16_t(r.bottom - 2));
  MacLineTo(int16_t(r.right - 2), int16_t(r.bottom - 2));
  MacLineTo(int16_t(r.right - 2), int16_t(r.top + 2));
  forecolor(1, 0);
}

// The frame (doubled while selected in an unlocked patcher) and the inlet and outlet marks; a
// box without a field shows its text with them.
void draw_frame(t_box *b, int16_t fontsize) {
  const int selected = (b->b_flagsa & BOXA_SELECTED) && !patcher_locked(b) ? BOXDRAW_THICK : 0;
  box_drawtextbox(b, fontsize, textbox_field(b) ? nullptr : b->b_text,
                  BOXDRAW_FRAME | BOXDRAW_MARKS | BOXDRAW_TRANSPARENT | selected);
}

// Locked: the inside in its colour with the text's lines, pressed while flashing. Unlocked:
// the editable field.
void *message_update(t_message *x) {
  t_box *b = box_of(x);
  if (box_nodraw(b)) return nullptr;
  t_tebox *field = textbox_needfield(&x->m_text);
  if (patcher_locked(b) || !field) {
    RGBColor inside;
    int16_t text = 1;
    inside_colors(b, &inside, &text);
    RGBBackColor(&inside);
    Rect r{b->b_rect.top, b->b_rect.left, b->b_rect.bottom, b->b_rect.right};
    MacInsetRect(&r, 1, 1);
    EraseRect(&r);
    forecolor(text, 0);
    tebox_drawlines(field);
    if (x->m_flash) draw_pressed(b);
    forecolor(1, 0);
    backcolor(0, 0);
  } else {
    tebox_update(field);
  }
  draw_frame(b, x->m_text.t_fontsize);
  return nullptr;
}

// The redraw element: the field takes the text again, then the box is drawn.
void message_redraw(t_message *x) {
  t_box *b = box_of(x);
  if (!x->m_text.t_shown) return;
  if (!uibox_frameready(b, [](void *m, t_uiboxdraw) { message_redraw((t_message *)m); }, x)) return;
  GrafPtr saved;
  const bool port = b->b_patcher && patcher_port(b->b_patcher, &saved);
  const bool drawable = port && !box_nodraw(b);
  if (drawable) {
    const RGBColor bg{b->b_patcher->p_brgb[0], b->b_patcher->p_brgb[1], b->b_patcher->p_brgb[2]};
    RGBBackColor(&bg);
    Rect r{b->b_rect.top, b->b_rect.left, b->b_rect.bottom, b->b_rect.right};
    EraseRect(&r);
    backcolor(0, 0);
  }
  if (textbox_field(b)) textbox_filltext(b, 1);
  if (drawable) {
    message_update(x);
    box_enddraw(b);
  }
  if (port) MacSetPort(saved);
}

// The release of a click: the inside drawn again without the pressed look.
void message_release(void *object, Point, int16_t down) {
  if (down || !object_isvalid(object)) return;
  auto *x = (t_message *)object;
  x->m_flash = 0;
  t_box *b = box_of(x);
  GrafPtr saved;
  if (!b->b_patcher || !patcher_port(b->b_patcher, &saved)) return;
  if (!box_nodraw(b)) {
    const t_boxrect &r = b->b_rect;
    const bool locked = patcher_locked(b);
    const Rect area = locked ? Rect{int16_t(r.top + 1), int16_t(r.left + 1), int16_t(r.bottom - 1), int16_t(r.right - 1)}
                             : Rect{int16_t(r.top + 2), int16_t(r.left + 1), int16_t(r.bottom - 2), int16_t(r.right - 1)};
    RGBColor inside{0xFFFF, 0xFFFF, 0xFFFF};
    int16_t text = 1;
    if (locked) inside_colors(b, &inside, &text);
    RGBBackColor(&inside);
    EraseRect(&area);
    forecolor(text, 0);
    tebox_drawlines(textbox_needfield(&x->m_text));
    forecolor(1, 0);
    backcolor(0, 0);
    draw_frame(b, x->m_text.t_fontsize);
  }
  MacSetPort(saved);
}

// A click: the pressed look until the button is released; the text is sent at once.
void *message_click(t_message *x, Point pt, t_atom_long) {
  t_box *b = box_of(x);
  if (!x->m_flash) {
    GrafPtr saved;
    if (b->b_patcher && patcher_port(b->b_patcher, &saved)) {
      if (!box_nodraw(b)) {
        RGBColor inside;
        int16_t text = 1;
        inside_colors(b, &inside, &text);
        RGBBackColor(&inside);
        draw_pressed(b);
        backcolor(0, 0);
      }
      MacSetPort(saved);
    }
  }
  x->m_flash = 1;
  wind_drag(message_release, x, pt);
  uibox_usersend([x] { message_send(x); });
  return nullptr;
}

void open_later(t_message *x, t_symbol *, short, t_atom *) { textbox_info(box_of(x)); }

// "open": the inspector is shown later, at low priority; the arguments are not used.
void *message_open(t_message *x, t_symbol *s, long, t_atom *) {
  defer_low(x, (method)open_later, s, 0, nullptr);
  return nullptr;
}

void *message_info(t_message *x) {
  textbox_info(box_of(x));
  return nullptr;
}

void *message_color(t_message *x, t_atom_long n) {
  box_setcolorindex(&x->m_text.t_box_part, n);
  if (x->m_qelem) qelem_set(x->m_qelem);
  return nullptr;
}

void *message_psave(t_message *x, t_binbuf *b) {
  t_box &box = x->m_text.t_box_part;
  patcher_saveboxfont(box.b_patcher, b, box.b_font, x->m_text.t_fontsize);
  const t_atom_long fontword = (t_atom_long)box.b_font * 65536 + x->m_text.t_fontsize;
  atombuf_savebox(box.b_text, b, gensym("message"), box.b_rect.left, box.b_rect.top,
                  (short)(box.b_rect.right - box.b_rect.left), fontword,
                  (box.b_flagsb & BOXB_HIDDENLOCKED) ? 1 : 0, 0);
  if (const int16_t color = box_colorindex(&box)) box_savecolor(color, b);
  return nullptr;
}

void *message_pstate(t_message *x, t_binbuf *b) {
  const t_atombuf *text = x->m_text.t_box_part.b_text;
  const t_atom_long n = text ? text->a_argc : 0;
  t_atom atoms[257];
  atom_setsym(atoms, gensym("message"));
  if (n && n <= 256) atombuf_saveatoms(atoms + 1, text);
  binbuf_insert(b, nullptr, (short)(n <= 256 ? n + 1 : 1), atoms);
  return nullptr;
}

void *message_free(t_message *x) {
  free_retired(x);
  if (x->m_slots) sysmem_freeptr(x->m_slots);
  x->m_slots = nullptr;
  if (x->m_text.t_box_part.b_text) atombuf_free(x->m_text.t_box_part.b_text);
  x->m_text.t_box_part.b_text = nullptr;
  textbox_invis(&x->m_text);
  uibox_free(&x->m_text.t_box_part, &x->m_qelem);
  return nullptr;
}

// The creator of a saved message line: patcher, left, top, width, font word, text.
void *message_new(t_patcher *p, int16_t left, int16_t top, int16_t width, t_atom_long fontword, long argc,
                  t_atom *argv) {
  if (kel_memislow || !p) return nullptr;
  auto *x = (t_message *)newobject(message_table);
  if (!x) return nullptr;
  box_new(&x->m_text.t_box_part, p, kMessageFlags, left, top, (int16_t)(left + width), (int16_t)(top + kMessageHeight));
  if (argc < 0) argc = 0;
  x->m_text.t_box_part.b_text = atombuf_new(argc, argv);
  if (x->m_text.t_box_part.b_text) atombuf_convertsymbols(x->m_text.t_box_part.b_text, 0, argc);
  x->m_text.t_box_part.b_classword = nullptr;
  x->m_text.t_shown = 0;
  x->m_text.t_fill = [](t_textbox *t) { textbox_filltext(&t->t_box_part, 1); };
  x->m_outlet = outlet_new(x, nullptr);
  x->m_slots = nullptr;
  x->m_nslots = 0;
  x->m_flash = 0;
  x->m_sending = 0;
  x->m_retired = nullptr;
  x->m_qelem = qelem_new(x, (method)message_redraw);
  int16_t font = 0, size = 0;
  textbox_boxfont(fontword, &x->m_text.t_box_part, &font, &size);
  textbox_setfont(size, &x->m_text, font, 2);
  if (x->m_text.t_box_part.b_text && x->m_text.t_box_part.b_text->a_argc) recount(x);
  box_layoutinlets(&x->m_text.t_box_part);
  _sym_B->s_thing = (t_object *)x;
  return x;
}

// The patcher's "message" line.
void *patcher_message(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  return TETextBox(argv, argc, p, message_new);
}

// The palette default creator: a box without text at the point, as wide as 50 pixels scaled by
// the font's size (50 at size 9).
void *message_menu(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long font) {
  const int16_t size = int16_t(font & 0xFFFF) > 0 ? int16_t(font & 0xFFFF) : 9;
  return message_new(p, (int16_t)left, (int16_t)top, int16_t(size * 50 / 9), font, 0, nullptr);
}

}  // namespace

void message_classinit(void) {
  boxedit_init();
  if (message_table) return;
  t_creatorentry creator{gensym("message"), nullptr, {}};
  class_begin(&creator, gensym("message"), 0, nullptr);
  setup(&message_table, nullptr, (method)message_free, (short)sizeof(t_message), (method)message_menu, 0);
  addbang((method)message_bang);
  addint((method)message_int);
  addfloat((method)message_float);
  addmess((method)message_symbol, "symbol", A_SYM, 0);
  addmess((method)message_list, "list", A_GIMME, 0);
  addmess((method)message_set, "set", A_GIMME, 0);
  addmess((method)message_append, "append", A_GIMME, 0);
  addmess((method)message_prepend, "prepend", A_GIMME, 0);
  addmess((method)message_eval, "eval", A_CANT, 0);
  addmess((method)message_click, "click", A_CANT, 0);
  addmess((method)message_update, "update", A_CANT, 0);
  addmess((method)message_psave, "psave", A_CANT, 0);
  addmess((method)message_pstate, "pstate", A_CANT, 0);
  addmess((method)message_color, "color", A_LONG, 0);
  addmess((method)message_open, "open", A_GIMME, 0);
  addmess((method)message_info, "info", A_CANT, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
  textbox_addmessages(false);
  class_end(&message_table);
  class_addmethod(patcher_class(), (method)patcher_message, "message", A_GIMME, 0);
}
