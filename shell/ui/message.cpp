// The message box: a text box whose text is a message, sent out of its outlet (and to the
// receivers named after semicolons) when it is clicked or receives a value, with its $-arguments
// taken from the values received. Drawing waits for a window to show the box.
#include <cstring>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_sysmem.h"
#include "kernel/atom_internal.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"

namespace {

constexpr int16_t kMessageFlags = 0x2801;
constexpr int16_t kMessageHeight = 15;
constexpr uint16_t kFrameStyleShift = 8;

struct t_message {
  t_box m_box;          // the text is the box's atombuf
  int16_t m_fontsize;
  void *m_tebox;        // the text field while a window shows the box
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
  const short n = slot_count(x->m_box.b_text);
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
  void *result = atombuf_eval(x->m_box.b_text, x->m_nslots, x->m_slots, x->m_outlet);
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

// The redraw: the field shows the text again; without a field there is nothing to draw.
void message_redraw(t_message *x) {
  if (!x->m_tebox) return;
}

// A change of the text: under the kernel lock while the scheduler runs on the timer thread.
template <typename Change>
void *message_change(t_message *x, long argc, t_atom *argv, Change change) {
  const bool locked = sched_overdrive();
  if (locked) critical_enter(kel_kernel_lock);
  t_atombuf *&text = x->m_box.b_text;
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

void *message_click(t_message *x) {
  x->m_flash = 1;
  const short previous = lockout_set(1);
  message_send(x);
  lockout_set(previous);
  x->m_flash = 0;
  return nullptr;
}

// Framed twice, its text and its marks; pressed, the inside shows inverted.
void *message_update(t_message *x) {
  box_drawtextbox(&x->m_box, x->m_fontsize, x->m_box.b_text, BOXDRAW_FRAME | BOXDRAW_THICK | BOXDRAW_MARKS);
  if (x->m_flash && !box_nodraw(&x->m_box)) {
    Rect r{x->m_box.b_rect.top, x->m_box.b_rect.left, x->m_box.b_rect.bottom, x->m_box.b_rect.right};
    MacInsetRect(&r, 2, 2);
    InvertRect(&r);
  }
  return nullptr;
}

void *message_color(t_message *x, t_atom_long n) {
  box_setcolorindex(&x->m_box, n);
  if (x->m_qelem) qelem_set(x->m_qelem);
  return nullptr;
}

void *message_psave(t_message *x, t_binbuf *b) {
  t_box &box = x->m_box;
  patcher_saveboxfont(box.b_patcher, b, box.b_font, x->m_fontsize);
  const t_atom_long fontword = (t_atom_long)box.b_font * 65536 + x->m_fontsize;
  atombuf_savebox(box.b_text, b, gensym("message"), box.b_rect.left, box.b_rect.top,
                  (short)(box.b_rect.right - box.b_rect.left), fontword,
                  (box.b_flagsb & BOXB_HIDDENLOCKED) ? 1 : 0, 0);
  if (const int16_t color = box_colorindex(&box)) box_savecolor(color, b);
  return nullptr;
}

void *message_pstate(t_message *x, t_binbuf *b) {
  const t_atombuf *text = x->m_box.b_text;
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
  if (x->m_box.b_text) atombuf_free(x->m_box.b_text);
  x->m_box.b_text = nullptr;
  if (x->m_qelem) qelem_free(x->m_qelem);
  x->m_qelem = nullptr;
  box_free(&x->m_box);
  return nullptr;
}

// The creator of a saved message line: patcher, left, top, width, font word, text.
void *message_new(t_patcher *p, int16_t left, int16_t top, int16_t width, t_atom_long fontword, long argc,
                  t_atom *argv) {
  if (kel_memislow || !p) return nullptr;
  auto *x = (t_message *)newobject(message_table);
  if (!x) return nullptr;
  box_new(&x->m_box, p, kMessageFlags, left, top, (int16_t)(left + width), (int16_t)(top + kMessageHeight));
  if (argc < 0) argc = 0;
  x->m_box.b_text = atombuf_new(argc, argv);
  if (x->m_box.b_text) atombuf_convertsymbols(x->m_box.b_text, 0, argc);
  int16_t font = 0, size = 0;
  textbox_boxfont(fontword, &x->m_box, &font, &size);
  x->m_box.b_font = font;
  x->m_fontsize = (int16_t)((uint16_t)size < 9 ? 9 : size);
  x->m_box.b_flagsa = (uint16_t)((x->m_box.b_flagsa & ~(7u << kFrameStyleShift)) | (2u << kFrameStyleShift));
  x->m_outlet = outlet_new(x, nullptr);
  x->m_tebox = nullptr;
  x->m_slots = nullptr;
  x->m_nslots = 0;
  x->m_flash = 0;
  x->m_sending = 0;
  x->m_retired = nullptr;
  x->m_qelem = qelem_new(x, (method)message_redraw);
  if (x->m_box.b_text && x->m_box.b_text->a_argc) recount(x);
  box_layoutinlets(&x->m_box);
  _sym_B->s_thing = (t_object *)x;
  return x;
}

// The patcher's "message" line.
void *patcher_message(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  return TETextBox(argv, argc, p, message_new);
}

}  // namespace

void message_classinit(void) {
  if (message_table) return;
  t_creatorentry creator{gensym("message"), nullptr, {}};
  class_begin(&creator, gensym("message"), 0, nullptr);
  setup(&message_table, nullptr, (method)message_free, (short)sizeof(t_message), nullptr, 0);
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
  addmess((method)nullfn, "assist", A_CANT, 0);
  class_end(&message_table);
  class_addmethod(patcher_class(), (method)patcher_message, "message", A_GIMME, 0);
}
