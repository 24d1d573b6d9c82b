// The box font of a patcher document: the font maps, the "#P window setfont" lines that write
// and read it, and the font word of a text box's line decoded against it.
#include <vector>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"
#include "toolbox/files.h"
#include "toolbox/fonts.h"

namespace {

struct FontMapEntry {
  t_symbol *from, *to;
  bool generic;
};

// The load map (names read from documents) and the save map (names written).
std::vector<FontMapEntry> font_maps[2];

t_symbol *font_mapped(int which, t_symbol *name) {
  for (const FontMapEntry &e : font_maps[which])
    if (e.from == name) return e.to;
  return name;
}

t_symbol *font_name(int16_t font) {
  Str255 name;
  GetFontName(font, name);
  if (!name[0]) return nullptr;
  char text[256];
  tb_pstr_to_cstr(name, text);
  return gensym(text);
}

// The font number of a name, -1 when no font bears it.
int16_t font_number(t_symbol *name) {
  Str255 pname;
  if (!name->s_name[0] || tb_cstr_to_pstr(name->s_name, pname) != noErr) return -1;
  int16_t num = 0;
  GetFNum(pname, &num);
  // 0 is also the answer for a name no font bears.
  if (!num && font_name(0) != name) return -1;
  return num;
}

// The size of a box's font: object boxes keep their own, other boxes show the window's.
double box_fontsize(t_box *x) {
  if (isnewex(x)) return ((t_newobj *)x)->n_fontsize;
  return x->b_patcher ? x->b_patcher->p_wfontsize : 9;
}

}  // namespace

void fontmap_add(int save, t_symbol *from, t_symbol *to, int generic) {
  if (!from || !to) return;
  font_maps[save ? 1 : 0].push_back({from, to, generic != 0});
}

void fontmap_clear(void) {
  font_maps[0].clear();
  font_maps[1].clear();
}

void patcher_setboxfont(t_patcher *p, t_symbol *name, double size) {
  t_boxfont *f = p ? p->p_boxfont : nullptr;
  if (!f) return;
  if (name) {
    name = font_mapped(0, name);
    const int16_t num = font_number(name);
    if (num != -1) {
      f->f_num = num;
      f->f_name = name;
    }
  }
  f->f_size = size;
}

void textbox_boxfont(t_atom_long word, t_box *b, int16_t *font, int16_t *size) {
  static const int16_t kSizes[8] = {9, 10, 12, 14, 14, 18, 20, 24};
  const uint32_t w = (uint32_t)word;
  if (w <= 7) {
    *font = 3;
    *size = kSizes[w];
  } else if (w >= 13 && w <= 65535) {
    *font = (int16_t)(w >> 3);
    *size = kSizes[w & 7];
  } else {
    // 8..12, 65536 and more, and negative words: font number high, size in the low byte.
    *font = (int16_t)(w >> 16);
    *size = (int16_t)(w & 0xFF);
  }
  t_patcher *p = b ? b->b_patcher : nullptr;
  if (p && p->p_boxfont && p->p_boxfont->f_num != -1) {
    *font = p->p_boxfont->f_num;
    // The size comes from a document: anything a font size cannot be is cut to one.
    const double s = p->p_boxfont->f_size;
    *size = s >= 0 && s <= 32767 ? (int16_t)s : s > 32767 ? (int16_t)32767 : (int16_t)0;
  }
}

extern "C" {

void patcher_saveboxfont(t_patcher *p, t_binbuf *b, int16_t font, double size) {
  t_boxfont *f = p ? p->p_boxfont : nullptr;
  if (!f || !b) return;
  if (font == f->f_num && size == f->f_size) return;
  t_symbol *name = font_name(font);
  if (!name) {
    f->f_num = -1;
    return;
  }
  name = font_mapped(1, name);
  f->f_name = name;
  f->f_num = font;
  f->f_size = size;
  binbuf_vinsert(b, "ssssf", _sym_P, gensym("window"), gensym("setfont"), name, size);
}

void box_savefont(t_box *x, t_binbuf *b) {
  if (!x) return;
  patcher_saveboxfont(x->b_patcher, b, x->b_font, box_fontsize(x));
}

void patcher_clearsetfont(t_patcher *p) {
  if (p && p->p_boxfont) p->p_boxfont->f_num = -1;
}

int16_t patcher_getboxfont(t_patcher *p, int16_t font, double *size) {
  if (!p || !p->p_boxfont || p->p_boxfont->f_num == -1) return font;
  if (size) *size = p->p_boxfont->f_size;
  return p->p_boxfont->f_num;
}

}  // extern "C"
