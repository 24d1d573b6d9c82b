// The placeholder interface box: stands where a document's "user" line names a class that
// nothing could make, or where a box line names a box this program does not make yet, and
// keeps the line's atoms so that saving writes the line back unchanged.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_sysmem.h"
#include "kernel/atom_internal.h"
#include "patcher/patcher_internal.h"
#include "toolbox/fonts.h"

namespace {

constexpr int16_t kPlaceholderFlags = 0x0A05;
constexpr int16_t kWidth = 100, kHeight = 17;

struct t_uibogus {
  t_box u_box;  // the box is its own object
  t_symbol *u_class;  // the class of a "user" line, or the word of a box line
  bool u_user;        // written back as a "user" line
  int16_t u_count;
  t_atom *u_atoms;
};

t_messlist *uibogus_table = nullptr;

void *uibogus_ignore(t_uibogus *) { return nullptr; }
void *uibogus_ignore_gimme(t_uibogus *, t_symbol *, long, t_atom *) { return nullptr; }

// "#P [hidden] user class atoms" or "#P [hidden] word atoms": the line as it was read.
void *uibogus_psave(t_uibogus *x, t_binbuf *b) {
  std::vector<t_atom> line;
  t_atom a;
  atom_setsym(&a, _sym_P), line.push_back(a);
  if (x->u_box.b_flagsb & BOXB_HIDDENLOCKED) atom_setsym(&a, gensym("hidden")), line.push_back(a);
  if (x->u_user) atom_setsym(&a, gensym("user")), line.push_back(a);
  atom_setsym(&a, x->u_class), line.push_back(a);
  for (int16_t i = 0; i < x->u_count; i++)
    if (atom_savingform(&a, x->u_atoms + i)) line.push_back(a);
  binbuf_insert(b, nullptr, (short)(line.size() > 256 ? 256 : line.size()), line.data());
  return nullptr;
}

// A dotted frame with the missing class's name in brackets.
void *uibogus_update(t_uibogus *x) {
  t_box *b = &x->u_box;
  if (box_nodraw(b)) return nullptr;
  const Rect r{b->b_rect.top, b->b_rect.left, b->b_rect.bottom, b->b_rect.right};
  RGBColor fore;
  GetForeColor(&fore);
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  PenNormal();
  PenPat(&draw_patterns()->grey);
  MacFrameRect(&r);
  PenNormal();
  TextFont(3);
  TextFace(0);
  TextSize(9);
  const char *name = x->u_class ? x->u_class->s_name : "";
  unsigned char text[256];
  const size_t n = std::min<size_t>(std::strlen(name), 253);
  text[0] = (unsigned char)(n + 2);
  text[1] = '(';
  std::memcpy(text + 2, name, n);
  text[n + 2] = ')';
  MoveTo(int16_t(r.left + 4), int16_t(r.top + 12));
  drawpstr_ellipsissmall(text, int16_t(r.right - r.left - 7));
  RGBForeColor(&fore);
  return nullptr;
}

void *uibogus_free(t_uibogus *x) {
  if (x->u_atoms) sysmem_freeptr(x->u_atoms);
  x->u_atoms = nullptr;
  box_free(&x->u_box);
  return nullptr;
}

}  // namespace

void uibogus_classinit(void) {
  if (uibogus_table) return;
  t_creatorentry creator{gensym("uibogus"), nullptr, {}};
  class_begin(&creator, gensym("uibogus"), 0, nullptr);
  setup(&uibogus_table, nullptr, (method)uibogus_free, (short)sizeof(t_uibogus), nullptr, 0);
  addint((method)uibogus_ignore);
  addbang((method)uibogus_ignore);
  addfloat((method)uibogus_ignore);
  addmess((method)uibogus_ignore_gimme, "list", A_GIMME, 0);
  addmess((method)uibogus_ignore_gimme, "anything", A_GIMME, 0);
  addmess((method)uibogus_ignore, "click", A_CANT, 0);
  addmess((method)uibogus_psave, "psave", A_CANT, 0);
  addmess((method)uibogus_update, "update", A_CANT, 0);
  class_end(&uibogus_table);
}

namespace {

t_box *placeholder_new(long argc, const t_atom *argv, t_patcher *p, t_symbol *classname, bool user) {
  if (!p || !classname || kel_memislow) return nullptr;
  uibogus_classinit();
  if (argc < 0) argc = 0;
  if (argc > 32767) argc = 32767;
  auto *x = (t_uibogus *)newobject(uibogus_table);
  if (!x) return nullptr;
  const int16_t left = argc > 0 ? (int16_t)atom_getlong(argv) : 0;
  const int16_t top = argc > 1 ? (int16_t)atom_getlong(argv + 1) : 0;
  box_new(&x->u_box, p, kPlaceholderFlags, left, top, (int16_t)(left + kWidth), (int16_t)(top + kHeight));
  x->u_box.b_flagsb |= BOXB_GROWS;
  x->u_class = classname;
  x->u_user = user;
  x->u_count = (int16_t)argc;
  x->u_atoms = argc ? (t_atom *)sysmem_newptr((t_atom_long)(argc * sizeof(t_atom))) : nullptr;
  if (argc && !x->u_atoms) x->u_count = 0;
  if (x->u_atoms) std::memcpy(x->u_atoms, argv, (size_t)argc * sizeof(t_atom));
  box_layoutinlets(&x->u_box);
  return &x->u_box;
}

}  // namespace

t_box *uibogus_new(long argc, const t_atom *argv, t_patcher *p, t_symbol *classname) {
  return placeholder_new(argc, argv, p, classname, true);
}

t_box *uibogus_newline(t_patcher *p, t_symbol *word, long argc, const t_atom *argv) {
  return placeholder_new(argc, argv, p, word, false);
}
