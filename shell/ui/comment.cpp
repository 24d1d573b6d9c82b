// The comment box: a text box without inlets or outlets that shows a note. Its text is saved
// as atoms, or in its wide form as the text's bytes two by two in "#K" lines, so that text the
// atom form cannot hold comes back byte for byte. Drawing waits for a window to show the box.
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_draw.h"
#include "kel/kel_sysmem.h"
#include "kernel/atom_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"

namespace {

constexpr int16_t kCommentFlags = 0x0C44;
constexpr int16_t kCommentHeight = 13;
constexpr t_atom_long kMostUnits = 4000;
constexpr int kUnitsPerLine = 100;

struct t_comment {
  t_box c_box;           // the text is the box's atombuf
  int16_t c_fontsize;
  int16_t c_wide;        // saved and edited in the wide form
  uint16_t *c_units;     // wide form: the text's bytes two by two, then a zero unit
  t_atom_long c_nunits;  // units the text may hold, the zero unit not counted
  RGBColor c_rgb;         // text colour
};

t_messlist *comment_table = nullptr;

t_symbol *sym_K() { return gensym("#K"); }

// The units before the first zero unit.
t_atom_long wide_length(const t_comment *x) {
  t_atom_long n = 0;
  while (n < x->c_nunits && x->c_units[n]) n++;
  return n;
}

// "set" while the "#K" lines of a wide comment are read: a start index, then unit values.
void wide_store(t_comment *x, long argc, const t_atom *argv) {
  if (argc < 1) return;
  const t_atom_long start = atom_getlong(argv);
  for (long k = 1; k < argc; k++) {
    const t_atom_long at = start + k - 1;
    if (at < 0 || at >= x->c_nunits) continue;
    x->c_units[at] = (uint16_t)(atom_getlong(argv + k) & 0xFFFF);
  }
}

bool loading_wide(t_comment *x) { return x->c_wide && x->c_units && sym_K()->s_thing == (t_object *)x; }

void *comment_set(t_comment *x, t_symbol *, long argc, t_atom *argv) {
  if (loading_wide(x))
    wide_store(x, argc, argv);
  else
    atombuf_set(&x->c_box.b_text, argc, argv);
  return nullptr;
}

void *comment_append(t_comment *x, t_symbol *, long argc, t_atom *argv) {
  if (!x->c_wide) atombuf_append(&x->c_box.b_text, argc, argv);
  return nullptr;
}

void *comment_end(t_comment *x) {
  if (sym_K()->s_thing == (t_object *)x) sym_K()->s_thing = nullptr;
  return nullptr;
}

void *comment_savemode(t_comment *x, t_atom_long wide) {
  x->c_wide = wide ? 1 : 0;
  return nullptr;
}

void *comment_color(t_comment *x, t_atom_long n) {
  if (n < 0) n = 0;
  if (n > 15) n = 15;
  box_setcolorindex(&x->c_box, n);
  if (n)
    box_getcolor(nullptr, (int16_t)n, &x->c_rgb);
  else
    x->c_rgb = RGBColor{0, 0, 0};
  return nullptr;
}

void *comment_frgb(t_comment *x, t_atom_long r, t_atom_long g, t_atom_long b) {
  x->c_rgb = RGBColor{(uint16_t)((r & 0xFF) << 8), (uint16_t)((g & 0xFF) << 8), (uint16_t)((b & 0xFF) << 8)};
  const int16_t index = boxcolor_find(&x->c_rgb);
  box_setcolorindex(&x->c_box, index > 0 ? index : 0);
  return nullptr;
}

// The colour line after either form: the box colour, else a text colour that is not black.
void save_colour(t_comment *x, t_binbuf *b) {
  if (const int16_t color = box_colorindex(&x->c_box)) {
    box_savecolor(color, b);
  } else if (x->c_rgb.red || x->c_rgb.green || x->c_rgb.blue) {
    binbuf_vinsert(b, "sslll", _sym_B, gensym("frgb"), (t_atom_long)(x->c_rgb.red >> 8),
                   (t_atom_long)(x->c_rgb.green >> 8), (t_atom_long)(x->c_rgb.blue >> 8));
  }
}

void *comment_psave(t_comment *x, t_binbuf *b) {
  t_box &box = x->c_box;
  patcher_saveboxfont(box.b_patcher, b, box.b_font, x->c_fontsize);
  const t_atom_long fontword = (t_atom_long)box.b_font * 65536 + x->c_fontsize;
  const short width = (short)(box.b_rect.right - box.b_rect.left);
  const short hidden = (box.b_flagsb & BOXB_HIDDENLOCKED) ? 1 : 0;
  // A comment switched to the wide form without a wide text keeps its atoms.
  if (!x->c_wide || !x->c_units) {
    atombuf_savebox(box.b_text, b, gensym("comment"), box.b_rect.left, box.b_rect.top, width, fontword, hidden, 0);
    save_colour(x, b);
    return nullptr;
  }
  const t_atom_long n = wide_length(x);
  std::vector<t_atom> line;
  t_atom a;
  atom_setsym(&a, _sym_P), line.push_back(a);
  if (hidden) atom_setsym(&a, gensym("hidden")), line.push_back(a);
  for (const char *word : {"user", "com"}) atom_setsym(&a, gensym(word)), line.push_back(a);
  for (t_atom_long v : {(t_atom_long)box.b_rect.left, (t_atom_long)box.b_rect.top, (t_atom_long)width, fontword, n})
    atom_setlong(&a, v), line.push_back(a);
  binbuf_insert(b, nullptr, (short)line.size(), line.data());
  for (t_atom_long start = 0; start < n; start += kUnitsPerLine) {
    line.clear();
    atom_setsym(&a, sym_K()), line.push_back(a);
    atom_setsym(&a, gensym("set")), line.push_back(a);
    atom_setlong(&a, start), line.push_back(a);
    for (t_atom_long i = start; i < n && i < start + kUnitsPerLine; i++)
      atom_setlong(&a, (int16_t)x->c_units[i]), line.push_back(a);
    binbuf_insert(b, nullptr, (short)line.size(), line.data());
  }
  binbuf_vinsert(b, "ss", sym_K(), gensym("end"));
  save_colour(x, b);
  return nullptr;
}

// The text alone, in the comment's colour, on what lies behind it; the wide form shows its bytes.
void *comment_update(t_comment *x) {
  if (box_nodraw(&x->c_box)) return nullptr;
  if (x->c_wide && x->c_units) {
    RGBColor fore;
    GetForeColor(&fore);
    RGBForeColor(&x->c_rgb);
    std::string text;
    for (t_atom_long i = 0, n = wide_length(x); i < n; i++) text.push_back(char(x->c_units[i] & 0xFF));
    box_drawtext(&x->c_box, x->c_fontsize, text.c_str(), 1);
    RGBForeColor(&fore);
    box_enddraw(&x->c_box);
  } else {
    box_drawtextbox(&x->c_box, x->c_fontsize, x->c_box.b_text, BOXDRAW_TRANSPARENT, &x->c_rgb);
  }
  return nullptr;
}

void *comment_free(t_comment *x) {
  comment_end(x);
  if (x->c_units) sysmem_freeptr(x->c_units);
  x->c_units = nullptr;
  if (x->c_box.b_text) atombuf_free(x->c_box.b_text);
  x->c_box.b_text = nullptr;
  box_free(&x->c_box);
  return nullptr;
}

// The creator of a saved comment line: patcher, left, top, width, font word, then the text, or
// in the wide form the number of units its "#K" lines bring.
void *comment_new(t_patcher *p, int16_t left, int16_t top, int16_t width, t_atom_long fontword, long argc,
                  t_atom *argv) {
  if (kel_memislow || !p) return nullptr;
  auto *x = (t_comment *)newobject(comment_table);
  if (!x) return nullptr;
  box_new(&x->c_box, p, kCommentFlags, left, top, (int16_t)(left + width), (int16_t)(top + kCommentHeight));
  int16_t font = 0, size = 0;
  textbox_boxfont(fontword, &x->c_box, &font, &size);
  x->c_box.b_font = font;
  x->c_fontsize = size;
  x->c_wide = textbox_usercomment ? 1 : 0;
  x->c_units = nullptr;
  x->c_nunits = 0;
  x->c_rgb = RGBColor{0, 0, 0};
  if (argc < 0) argc = 0;
  if (x->c_wide) {
    t_atom_long n = argc > 0 ? atom_getlong(argv) : 0;
    if (n > kMostUnits) {
      post_warning("comment: truncating text size to 8000");
      n = kMostUnits;
    }
    if (n < 0) n = 0;
    x->c_units = (uint16_t *)sysmem_newptrclear((n + 1) * (t_atom_long)sizeof(uint16_t));
    x->c_nunits = x->c_units ? n : 0;
    x->c_box.b_text = atombuf_new(0, nullptr);
  } else {
    x->c_box.b_text = atombuf_new(argc, argv);
    if (x->c_box.b_text) atombuf_convertsymbols(x->c_box.b_text, 0, argc);
  }
  box_layoutinlets(&x->c_box);
  _sym_B->s_thing = (t_object *)x;
  if (x->c_wide) sym_K()->s_thing = (t_object *)x;
  return x;
}

// The patcher's "comment" line; "user com" reaches it with the wide form selected.
void *patcher_comment(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  void *made = TETextBox(argv, argc, p, comment_new);
  textbox_usercomment = 0;
  return made;
}

}  // namespace

void comment_classinit(void) {
  if (comment_table) return;
  t_creatorentry creator{gensym("comment"), nullptr, {}};
  class_begin(&creator, gensym("comment"), 0, nullptr);
  setup(&comment_table, nullptr, (method)comment_free, (short)sizeof(t_comment), nullptr, 0);
  addmess((method)comment_set, "set", A_GIMME, 0);
  addmess((method)comment_set, "seterase", A_GIMME, 0);
  addmess((method)comment_append, "append", A_GIMME, 0);
  addmess((method)comment_end, "end", 0);
  addmess((method)comment_savemode, "savemode", A_LONG, 0);
  addmess((method)comment_color, "color", A_LONG, 0);
  addmess((method)comment_frgb, "frgb", A_LONG, A_LONG, A_LONG, 0);
  addmess((method)comment_psave, "psave", A_CANT, 0);
  addmess((method)comment_update, "update", A_CANT, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
  class_end(&comment_table);
  class_addmethod(patcher_class(), (method)patcher_comment, "comment", A_GIMME, 0);
}
