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
#include "shell/ui/uibox.h"

namespace {

constexpr int16_t kCommentFlags = 0x0C44;
constexpr int16_t kCommentHeight = 13;
constexpr t_atom_long kMostUnits = 4000;
constexpr int kUnitsPerLine = 100;

struct t_comment {
  t_textbox c_text;      // the box, its font size; the text is the box's atombuf, the field its class word
  int16_t c_wide;        // saved and edited in the wide form
  uint16_t *c_units;     // wide form: the text's bytes two by two (first byte high), then a zero unit
  t_atom_long c_nunits;  // units the text may hold, the zero unit not counted
  RGBColor c_rgb;        // text colour
  t_qelem *c_qelem;      // redraw
  int16_t c_erase;       // the next locked drawing erases the box first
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

t_box *box_of(t_comment *x) { return &x->c_text.t_box_part; }

// The wide text's bytes: two a unit up to the first zero unit, less a last zero byte.
std::string wide_bytes(const t_comment *x) {
  std::string bytes;
  const t_atom_long n = wide_length(x);
  for (t_atom_long i = 0; i < n; i++) {
    bytes.push_back(char(x->c_units[i] >> 8));
    bytes.push_back(char(x->c_units[i] & 0xFF));
  }
  if (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  return bytes;
}

// The field's text becomes the wide text, in a fresh buffer of its size.
void wide_fromfield(t_comment *x) {
  t_tebox *field = textbox_field(box_of(x));
  if (!field) return;
  char *bytes = nullptr;
  tebox_copytext(field, &bytes);
  if (!bytes) return;
  const t_atom_long length = (*tebox_te(field))->teLength;
  const t_atom_long units = (length + 1) / 2;
  auto *fresh = (uint16_t *)sysmem_newptrclear((units + 1) * (t_atom_long)sizeof(uint16_t));
  if (fresh) {
    for (t_atom_long i = 0; i < units; i++)
      fresh[i] = uint16_t((uint8_t)bytes[2 * i] << 8 | (uint8_t)bytes[2 * i + 1]);
    if (x->c_units) sysmem_freeptr(x->c_units);
    x->c_units = fresh;
    x->c_nunits = units;
  }
  sysmem_freeptr(bytes);
}

// The text into the field: the atoms, or the wide text.
void put_text(t_comment *x) {
  t_tebox *field = textbox_field(box_of(x));
  if (!field) return;
  if (!x->c_wide) {
    textbox_filltext(box_of(x), 0);
  } else if (!x->c_units) {
    post("doedit called but no textbuf");
  } else {
    const std::string bytes = wide_bytes(x);
    tebox_settext(bytes.data(), (t_atom_long)bytes.size(), field);
  }
}

void put_later(t_comment *x, t_symbol *, short, t_atom *) { put_text(x); }

void *comment_set(t_comment *x, t_symbol *, long argc, t_atom *argv) {
  if (loading_wide(x)) {
    wide_store(x, argc, argv);
    return nullptr;
  }
  atombuf_set(&box_of(x)->b_text, argc, argv);
  defer(x, (method)put_later, nullptr, 0, nullptr);
  return nullptr;
}

void *comment_seterase(t_comment *x, t_symbol *s, long argc, t_atom *argv) {
  x->c_erase = 1;
  return comment_set(x, s, argc, argv);
}

void *comment_append(t_comment *x, t_symbol *, long argc, t_atom *argv) {
  if (!x->c_wide) atombuf_append(&box_of(x)->b_text, argc, argv);
  defer(x, (method)put_later, nullptr, 0, nullptr);
  return nullptr;
}

void *comment_end(t_comment *x) {
  if (!x->c_wide) return nullptr;
  if (sym_K()->s_thing == (t_object *)x) sym_K()->s_thing = nullptr;
  GrafPtr saved;
  if (box_of(x)->b_patcher && patcher_port(box_of(x)->b_patcher, &saved)) put_text(x);
  MacSetPort(saved);
  return nullptr;
}

void *comment_savemode(t_comment *x, t_atom_long wide) {
  x->c_wide = wide ? 1 : 0;
  return nullptr;
}

void *comment_color(t_comment *x, t_atom_long n) {
  if (n < 0) n = 0;
  if (n > 15) n = 15;
  box_setcolorindex(box_of(x), n);
  if (n)
    box_getcolor(nullptr, (int16_t)n, &x->c_rgb);
  else
    x->c_rgb = RGBColor{0, 0, 0};
  // The "#B" line after a comment's own line colours it before it is ever drawn.
  if (_sym_B->s_thing != (t_object *)x && x->c_qelem) qelem_set(x->c_qelem);
  return nullptr;
}

void *comment_frgb(t_comment *x, t_atom_long r, t_atom_long g, t_atom_long b) {
  x->c_rgb = RGBColor{(uint16_t)((r & 0xFF) << 8), (uint16_t)((g & 0xFF) << 8), (uint16_t)((b & 0xFF) << 8)};
  const int16_t index = boxcolor_find(&x->c_rgb);
  box_setcolorindex(box_of(x), index > 0 ? index : 0);
  if (x->c_qelem) qelem_set(x->c_qelem);
  return nullptr;
}

// Comments are drawn as transparent: the boxes behind them show through.
void *comment_clipregion(t_comment *, int16_t *kind) {
  if (kind) *kind = 3;
  return nullptr;
}

// The colour line after either form: the box colour, else a text colour that is not black.
void save_colour(t_comment *x, t_binbuf *b) {
  if (const int16_t color = box_colorindex(&x->c_text.t_box_part)) {
    box_savecolor(color, b);
  } else if (x->c_rgb.red || x->c_rgb.green || x->c_rgb.blue) {
    binbuf_vinsert(b, "sslll", _sym_B, gensym("frgb"), (t_atom_long)(x->c_rgb.red >> 8),
                   (t_atom_long)(x->c_rgb.green >> 8), (t_atom_long)(x->c_rgb.blue >> 8));
  }
}

void *comment_psave(t_comment *x, t_binbuf *b) {
  t_box &box = x->c_text.t_box_part;
  patcher_saveboxfont(box.b_patcher, b, box.b_font, x->c_text.t_fontsize);
  const t_atom_long fontword = (t_atom_long)box.b_font * 65536 + x->c_text.t_fontsize;
  const short width = (short)(box.b_rect.right - box.b_rect.left);
  const short hidden = (box.b_flagsb & BOXB_HIDDENLOCKED) ? 1 : 0;
  if (x->c_wide) wide_fromfield(x);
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

void *comment_pstate(t_comment *x, t_binbuf *b) {
  binbuf_vinsert(b, "slllll", gensym("comment"), (t_atom_long)x->c_wide, (t_atom_long)(x->c_rgb.red >> 8),
                 (t_atom_long)(x->c_rgb.green >> 8), (t_atom_long)(x->c_rgb.blue >> 8));
  return nullptr;
}

// Erases the box's rectangle in the patcher's background colour.
void erase_rect(t_box *b) {
  const RGBColor bg{b->b_patcher->p_brgb[0], b->b_patcher->p_brgb[1], b->b_patcher->p_brgb[2]};
  RGBColor back;
  GetBackColor(&back);
  RGBBackColor(&bg);
  Rect r{b->b_rect.top, b->b_rect.left, b->b_rect.bottom, b->b_rect.right};
  EraseRect(&r);
  RGBBackColor(&back);
}

// Locked: the text's lines in the text colour on what lies behind. Unlocked: a grey frame and
// the editable field.
void *comment_update(t_comment *x) {
  t_box *b = box_of(x);
  if (box_nodraw(b)) return nullptr;
  t_tebox *field = textbox_needfield(&x->c_text);
  if (!field) {
    // Shown where no window made its field: the atoms' text, as the field would show it.
    if (!x->c_wide) box_drawtextbox(b, x->c_text.t_fontsize, b->b_text, BOXDRAW_TRANSPARENT, &x->c_rgb);
    return nullptr;
  }
  if (!b->b_patcher->p_locked) {
    // A grey frame; a selected comment's frame is solid and doubled.
    x->c_erase = 0;
    const bool selected = b->b_flagsa & BOXA_SELECTED;
    PenNormal();
    if (!selected) PenPat(&draw_patterns()->grey);
    forecolor(1, 0);
    Rect r{b->b_rect.top, b->b_rect.left, b->b_rect.bottom, b->b_rect.right};
    MacFrameRect(&r);
    PenNormal();
    tebox_update(field);
    if (selected) {
      forecolor(1, 0);
      MacInsetRect(&r, 1, 1);
      MacFrameRect(&r);
    }
    return nullptr;
  }
  if (x->c_erase) {
    x->c_erase = 0;
    erase_rect(b);
  }
  RGBColor fore;
  GetForeColor(&fore);
  RGBColor text = x->c_rgb;
  if (const int16_t index = box_colorindex(b)) box_getcolor(nullptr, index, &text);
  RGBForeColor(&text);
  tebox_drawlines(field);
  RGBForeColor(&fore);
  return nullptr;
}

// The redraw element: the comment drawn anew over what lies behind it.
void comment_redraw(t_comment *x) {
  if (!x->c_text.t_shown) return;
  uibox_redraw(x, [](void *c) {
    erase_rect(box_of((t_comment *)c));
    comment_update((t_comment *)c);
  });
}

void *comment_invis(t_comment *x) {
  if (x->c_wide) wide_fromfield(x);
  return textbox_invis(&x->c_text);
}

void *comment_btext(t_comment *x) {
  if (!x->c_wide) return textbox_btext(&x->c_text);
  t_box *b = box_of(x);
  t_tebox *field = textbox_field(b);
  if (!field) return nullptr;
  if (x->c_units) {
    const short lockout = lockout_set(1);
    wide_fromfield(x);
    lockout_set(lockout);
  }
  TEDeactivate(tebox_te(field));
  if (!(b->b_flagsa & BOXA_DRAWN) && b->b_patcher) {
    GrafPtr saved;
    if (patcher_port(b->b_patcher, &saved) && !box_nodraw(b)) {
      Rect r{b->b_rect.top, b->b_rect.left, b->b_rect.bottom, b->b_rect.right};
      if (!b->b_patcher->p_locked) r.bottom = int16_t(r.bottom + 1);
      const RGBColor bg{b->b_patcher->p_brgb[0], b->b_patcher->p_brgb[1], b->b_patcher->p_brgb[2]};
      RGBColor back;
      GetBackColor(&back);
      RGBBackColor(&bg);
      EraseRect(&r);
      RGBBackColor(&back);
    }
    MacSetPort(saved);
  }
  return nullptr;
}

void *comment_info(t_comment *x) {
  textbox_info(box_of(x));
  return nullptr;
}

void *comment_free(t_comment *x) {
  if (sym_K()->s_thing == (t_object *)x) sym_K()->s_thing = nullptr;
  if (box_of(x)->b_text) atombuf_free(box_of(x)->b_text);
  box_of(x)->b_text = nullptr;
  textbox_invis(&x->c_text);
  if (x->c_units) sysmem_freeptr(x->c_units);
  x->c_units = nullptr;
  uibox_free(box_of(x), &x->c_qelem);
  return nullptr;
}

// The creator of a saved comment line: patcher, left, top, width, font word, then the text, or
// in the wide form the number of units its "#K" lines bring.
void *comment_new(t_patcher *p, int16_t left, int16_t top, int16_t width, t_atom_long fontword, long argc,
                  t_atom *argv) {
  if (kel_memislow || !p) return nullptr;
  auto *x = (t_comment *)newobject(comment_table);
  if (!x) return nullptr;
  box_new(&x->c_text.t_box_part, p, kCommentFlags, left, top, (int16_t)(left + width), (int16_t)(top + kCommentHeight));
  int16_t font = 0, size = 0;
  textbox_boxfont(fontword, &x->c_text.t_box_part, &font, &size);
  x->c_text.t_box_part.b_classword = nullptr;
  x->c_text.t_shown = 0;
  x->c_text.t_fill = [](t_textbox *t) { put_text((t_comment *)t); };
  x->c_qelem = qelem_new(x, (method)comment_redraw);
  x->c_wide = textbox_usercomment ? 1 : 0;
  x->c_units = nullptr;
  x->c_nunits = 0;
  x->c_rgb = RGBColor{0, 0, 0};
  x->c_erase = 0;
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
    x->c_text.t_box_part.b_text = atombuf_new(0, nullptr);
  } else {
    x->c_text.t_box_part.b_text = atombuf_new(argc, argv);
    if (x->c_text.t_box_part.b_text) atombuf_convertsymbols(x->c_text.t_box_part.b_text, 0, argc);
  }
  textbox_setfont(size, &x->c_text, font, 1);
  box_layoutinlets(&x->c_text.t_box_part);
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

// The palette default creator: a comment 100 pixels wide without text at the point.
void *comment_menu(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long font) {
  return comment_new(p, (int16_t)left, (int16_t)top, 100, font, 0, nullptr);
}

}  // namespace

void comment_classinit(void) {
  boxedit_init();
  if (comment_table) return;
  t_creatorentry creator{gensym("comment"), nullptr, {}};
  class_begin(&creator, gensym("comment"), 0, nullptr);
  setup(&comment_table, nullptr, (method)comment_free, (short)sizeof(t_comment), (method)comment_menu, 0);
  addmess((method)comment_set, "set", A_GIMME, 0);
  addmess((method)comment_seterase, "seterase", A_GIMME, 0);
  addmess((method)comment_append, "append", A_GIMME, 0);
  addmess((method)comment_end, "end", 0);
  addmess((method)comment_savemode, "savemode", A_LONG, 0);
  addmess((method)comment_color, "color", A_LONG, 0);
  addmess((method)comment_frgb, "frgb", A_LONG, A_LONG, A_LONG, 0);
  addmess((method)comment_psave, "psave", A_CANT, 0);
  addmess((method)comment_pstate, "pstate", A_CANT, 0);
  addmess((method)comment_update, "update", A_CANT, 0);
  addmess((method)comment_clipregion, "clipregion", A_CANT, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
  textbox_addmessages(true);
  addmess((method)comment_invis, "invis", A_CANT, 0);
  addmess((method)comment_btext, "btext", A_CANT, 0);
  addmess((method)comment_info, "info", A_CANT, 0);
  class_end(&comment_table);
  class_addmethod(patcher_class(), (method)patcher_comment, "comment", A_GIMME, 0);
}
