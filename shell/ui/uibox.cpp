// The helpers shared by the interface boxes: redraw, saved-line words, colours, presets, values.
#include "shell/ui/uibox.h"

#include "kel/kel_pool.h"
#include "kernel/atom_internal.h"

// Carries the work interface boxes have in common, from reading and writing their saved lines to
// drawing, presets and freeing. Reading goes through is_number, so a missing or non-numeric word
// yields the caller's default. Writing starts with uibox_beginline, collects words in a vector
// through the add functions, and ends with uibox_endline, which puts them into the buffer in one
// insertion.
t_binbuf *uibox_presetbuf = nullptr;
void (*uibox_freehook)(t_box *b) = nullptr;

void uibox_redraw(void *x, void (*draw)(void *x)) {
  auto *b = (t_box *)x;
  // The redraw made again at the next frame is this same call.
  if (!uibox_frameready(b, uibox_redraw, x, draw)) return;
  GrafPtr saved = nullptr;
  // A box that box_nodraw refuses has still used its turn for this frame, since uibox_frameready
  // has already counted it. The port is put back whether or not anything was drawn.
  if (patcher_port(b->b_patcher, &saved) && !box_nodraw(b)) {
    draw(x);
    box_enddraw(b);
  }
  MacSetPort(saved);
}

namespace {

// Guards the reads that follow: a null array, an index outside 0 to argc - 1 and a symbol all
// count as no number.
bool is_number(long argc, const t_atom *argv, long i) {
  return argv && i >= 0 && i < argc && (argv[i].a_type == A_LONG || argv[i].a_type == A_FLOAT);
}

}  // namespace

t_atom_long uibox_getlong(long argc, const t_atom *argv, long i, t_atom_long dflt) {
  return is_number(argc, argv, i) ? atom_getlong(argv + i) : dflt;
}

double uibox_getfloat(long argc, const t_atom *argv, long i, double dflt) {
  return is_number(argc, argv, i) ? atom_getfloat(argv + i) : dflt;
}

int16_t uibox_getword(long argc, const t_atom *argv, long i, int16_t dflt) {
  // The high bits are dropped without clamping, so 65537 reads as 1 and 40000 as -25536.
  return is_number(argc, argv, i) ? (int16_t)(uint16_t)(uint32_t)atom_getlong(argv + i) : dflt;
}

bool uibox_readline(long argc, const t_atom *argv, t_uiboxline *line) {
  // All four words are checked before any is stored, so a failed read leaves *line as it was.
  for (long i = 0; i < 4; i++)
    if (!is_number(argc, argv, i)) return false;
  line->left = uibox_getword(argc, argv, 0, 0);
  line->top = uibox_getword(argc, argv, 1, 0);
  line->width = uibox_getword(argc, argv, 2, 0);
  line->font = uibox_getlong(argc, argv, 3, 0);
  return true;
}

RGBColor uibox_getrgb(long argc, const t_atom *argv, long i, RGBColor dflt) {
  // All three components must be numbers, or the whole default is used; a colour is never mixed
  // from both.
  if (!is_number(argc, argv, i) || !is_number(argc, argv, i + 1) || !is_number(argc, argv, i + 2)) return dflt;
  return uibox_rgb(atom_getlong(argv + i), atom_getlong(argv + i + 1), atom_getlong(argv + i + 2));
}

RGBColor uibox_palette(int16_t index) {
  RGBColor c;
  palette_getcolor(nullptr, index, &c);
  return c;
}

void uibox_beginline(t_uiboxatoms *line, t_box *b, t_binbuf *buf, t_symbol *word, double fontsize) {
  // The font line goes straight into the buffer, ahead of the box's own line, which stays in the
  // vector until uibox_endline.
  patcher_saveboxfont(b->b_patcher, buf, b->b_font, fontsize);
  line->clear();
  t_atom a;
  atom_setsym(&a, _sym_P), line->push_back(a);
  if (b->b_flagsb & BOXB_HIDDENLOCKED) atom_setsym(&a, gensym("hidden")), line->push_back(a);
  atom_setsym(&a, word), line->push_back(a);
  uibox_addlong(line, b->b_rect.left);
  uibox_addlong(line, b->b_rect.top);
  uibox_addlong(line, (int16_t)(b->b_rect.right - b->b_rect.left));
}

void uibox_addlong(t_uiboxatoms *line, t_atom_long v) {
  t_atom a;
  atom_setlong(&a, v);
  line->push_back(a);
}

void uibox_addfloat(t_uiboxatoms *line, double v) {
  t_atom a;
  atom_setfloat(&a, v);
  line->push_back(a);
}

void uibox_addrgb(t_uiboxatoms *line, const RGBColor &c) {
  // The low byte is lost on saving: 0x8080 is written as 128 and read back as 0x8000.
  uibox_addlong(line, c.red >> 8);
  uibox_addlong(line, c.green >> 8);
  uibox_addlong(line, c.blue >> 8);
}

void uibox_endline(t_uiboxatoms *line, t_box *b, t_binbuf *buf, bool addcolor) {
  // The count is passed as a short, so it is capped at 32767 and atoms past that are left out.
  binbuf_insert(buf, nullptr, (short)(line->size() > 32767 ? 32767 : line->size()), line->data());
  if (addcolor)
    if (const int16_t color = box_colorindex(b)) box_savecolor(color, buf);
}

void uibox_preset(t_box *b, t_symbol *selector, const t_atom *value) {
  if (!uibox_presetbuf || !value) return;
  t_atom atoms[4];
  atom_setobj(atoms, b);
  atom_setsym(atoms + 1, object_classname(b));
  atom_setsym(atoms + 2, selector);
  atoms[3] = *value;
  binbuf_insert(uibox_presetbuf, nullptr, 4, atoms);
}

t_max_err uibox_getvalueof(const t_atom *value, t_atom_long *ac, t_atom **av) {
  if (!ac || !av) return KEL_ERR_INVALID_PTR;
  // A caller's array is reused only if its count is also non-zero; otherwise *av is replaced by a
  // new one-atom array. If that allocation fails, *ac keeps its old value.
  if (!*ac || !*av) {
    *av = (t_atom *)getbytes((short)sizeof(t_atom));
    if (!*av) return KEL_ERR_OUT_OF_MEM;
  }
  *ac = 1;
  **av = *value;
  return KEL_ERR_NONE;
}

void uibox_free(t_box *b, t_qelem **redraw) {
  if (redraw && *redraw) {
    // Taken out of the queue before it is freed, so a pending redraw cannot run on a box that is
    // going away.
    qelem_unset(*redraw);
    qelem_free(*redraw);
    *redraw = nullptr;
  }
  // Drops a redraw held for the next frame, which would otherwise be called with a freed record.
  // The hook comes before box_free so that it still gets an intact box.
  uibox_frameforget(b);
  if (uibox_freehook) uibox_freehook(b);
  box_free(b);
}
