// The object box: a box that keeps its typed text and the object made from it, and the
// document lines "newobj" and "newex" that make one.
#include <cstring>
#include <vector>

#include "kel/kel.h"
#include "kernel/atom_internal.h"
#include "patcher/patcher_internal.h"

void (*patcher_timeline_setboxfile)(t_object *timeline, t_atombuf *text) = nullptr;

namespace {

t_messlist *newobj_table = nullptr;
constexpr int16_t kObjectBoxFlags = 0x0A00;
constexpr int16_t kObjectBoxHeight = 17;

// Makes the box: patcher, x, y, width, packed font (font number in the high 16 bits), text.
void *newobj_make(t_patcher *p, int16_t x, int16_t y, int16_t width, t_atom_long font, long n, t_atom *text) {
  if (kel_memislow || !p) return nullptr;
  if (n < 0) n = 0;
  auto *b = (t_newobj *)newobject(newobj_table);
  if (!b) return nullptr;
  box_new(&b->n_box, p, kObjectBoxFlags, x, y, (int16_t)(x + width), (int16_t)(y + kObjectBoxHeight));
  b->n_box.b_text = atombuf_new(n, text);
  if (b->n_box.b_text) atombuf_convertsymbols(b->n_box.b_text, 0, n);
  int16_t number = 0, size = 0;
  textbox_boxfont(font, &b->n_box, &number, &size);
  b->n_box.b_font = number;
  b->n_fontsize = size;
  box_layoutinlets(&b->n_box);
  return b;
}

// The text-box maker's check: four longs (x, y, width, packed font), then the text.
t_newobj *newobj_textbox(t_patcher *p, long argc, t_atom *argv) {
  return (t_newobj *)TETextBox(argv, argc, p, newobj_make);
}

void *newobj_free(t_newobj *b) {
  // The cords go before the object: freeing an object frees its outlets and inlets.
  box_freelines(&b->n_box);
  if (b->n_box.b_obj) freeobject(b->n_box.b_obj);
  b->n_box.b_obj = nullptr;
  // The inlet and outlet lists were the object's; they went with it.
  b->n_box.b_ob.o_inlet = nullptr;
  b->n_box.b_ob.o_outlet = nullptr;
  if (b->n_box.b_text) atombuf_free(b->n_box.b_text);
  b->n_box.b_text = nullptr;
  boximage_boxfreed(&b->n_box);
  box_free(&b->n_box);
  return nullptr;
}

void *newobj_dblclick(t_newobj *b) {
  if (t_object *x = b->n_box.b_obj)
    if (method m = zgetfn(x, gensym("dblclick"))) m(x);
  return nullptr;
}

void *newobj_preset(t_newobj *b) {
  t_object *x = b->n_box.b_obj;
  if (x && !ispatcher(x))
    if (method m = zgetfn(x, gensym("preset"))) m(x);
  return nullptr;
}

void *newobj_color(t_newobj *b, t_atom_long color) {
  box_setcolorindex(&b->n_box, color);
  box_markredraw(&b->n_box);
  return nullptr;
}

// The box entry: the box-font line when the font changed, the lines of the object's own "save"
// (a subpatcher's description), the box line, its colour, then the object's "save2" lines.
void *newobj_psave(t_newobj *nb, t_binbuf *buf) {
  t_box *b = &nb->n_box;
  patcher_saveboxfont(b->b_patcher, buf, b->b_font, nb->n_fontsize);
  t_object *x = b->b_obj && object_isvalid(b->b_obj) ? b->b_obj : nullptr;
  bool wrote = false;
  if (x && ispatcher(x)) {
    // A subpatcher is written inside the document; an abstraction keeps its own file.
    if (atombuf_classify(b->b_text) & 1) {
      patcher_save((t_patcher *)x, buf);
      wrote = true;
    }
  } else if (x) {
    method save = zgetfn(x, gensym("save"));
    if (save && save != (method)nullfn) {
      save(x, buf, (t_atom_long)12);
      wrote = true;
    }
  }
  const t_atom_long font = (t_atom_long)b->b_font * 65536 + (uint16_t)nb->n_fontsize;
  atombuf_savebox(b->b_text, buf, wrote ? _sym_newobj : gensym("newex"), b->b_rect.left, b->b_rect.top,
                  (short)(b->b_rect.right - b->b_rect.left), font, (b->b_flagsb & BOXB_HIDDENLOCKED) ? 1 : 0, 0);
  if (const int16_t color = box_colorindex(b)) box_savecolor(color, buf);
  if (x)
    if (method save2 = zgetfn(x, gensym("save2"))) save2(x, buf);
  return nullptr;
}

// Sends the text to a patcher as a message ("p name" retitles it).
void text_to_patcher(t_object *x, t_atombuf *text) {
  if (!text || text->a_argc < 1 || text->a_argv[0].a_type != A_SYM) return;
  typedmess(x, text->a_argv[0].a_w.w_sym, (short)(text->a_argc - 1), text->a_argv + 1);
}

// Binds #P to the patcher and #B to the box for the lines that follow; the old #P comes back.
struct Binding {
  t_object *p;
  Binding(t_patcher *patcher, t_box *b) : p(_sym_P->s_thing) {
    _sym_P->s_thing = (t_object *)patcher;
    _sym_B->s_thing = (t_object *)b;
  }
  ~Binding() { _sym_P->s_thing = p; }
};

// Whether putting the object into a box of p would make a patcher hold itself, or hold a
// patcher that another box shows, or a load-stack placeholder (freed when its load ends).
bool unfit_for_box(t_object *x, t_patcher *p) {
  if (!ispatcher(x)) return object_classname(x) == gensym("patcher");
  auto *sub = (t_patcher *)x;
  if (sub->p_box) return true;
  // The common case, answered without walking: a patcher begun while p was being built is
  // newer than p and than everything p sits in, so it cannot be one of them.
  if (sub->p_enclosing == (t_object *)p && sub != p) return false;
  for (t_patcher *q = p; q;) {
    if ((t_object *)q == x) return true;
    if (q->p_box)
      q = q->p_box->b_patcher;
    else
      q = ispatcher(q->p_enclosing) ? (t_patcher *)q->p_enclosing : nullptr;
  }
  return false;
}

t_object *placeholder_for(t_box *b) {
  b->b_flagsb |= BOXB_GROWS;
  return bogus_new();
}

}  // namespace

t_class *newobj_class(void) { return newobj_table ? (t_class *)newobj_table[0].m_sym : nullptr; }

void newobj_classinit(void) {
  if (newobj_table) return;
  t_creatorentry creator{_sym_newobj, nullptr, {}};
  class_begin(&creator, _sym_newobj, 0, nullptr);
  setup(&newobj_table, nullptr, (method)newobj_free, (short)sizeof(t_newobj), nullptr, 0);
  addmess((method)newobj_dblclick, "dblclick", 0);
  addmess((method)newex_eval, "eval", A_DEFLONG, 0);
  addmess((method)newobj_preset, "preset", 0);
  addmess((method)newobj_color, "color", A_LONG, 0);
  addmess((method)newobj_psave, "psave", A_CANT, 0);
  addmess((method)boximage_getimage, "getimage", A_CANT, 0);
  addmess((method)boximage_setimage, "setimage", A_CANT, 0);
  class_end(&newobj_table);
}

void *newobj_vnewobj(t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_OBJ || !ispatcher(argv[0].a_w.w_obj)) return nullptr;
  return newobj_textbox((t_patcher *)argv[0].a_w.w_obj, argc - 1, argv + 1);
}

void *patcher_newobj(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  t_object *x = newest_object_get();
  t_newobj *b = newobj_textbox(p, argc, argv);
  if (!b) {
    newest_object_set(nullptr);
    return nullptr;
  }
  {
    Binding bind(p, &b->n_box);
    if (!x || !object_isvalid(x) || unfit_for_box(x, p)) x = placeholder_for(&b->n_box);
    box_setobject(&b->n_box, x);
    if (ispatcher(x))
      text_to_patcher(x, b->n_box.b_text);
    else if (patcher_timeline_setboxfile && object_classname(x) == gensym("timeline"))
      patcher_timeline_setboxfile(x, b->n_box.b_text);
    newest_object_set(nullptr);
  }
  return b;
}

void *patcher_newex(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  t_newobj *b = newobj_textbox(p, argc, argv);
  if (!b) return nullptr;
  Binding bind(p, &b->n_box);
  newest_object_set(nullptr);
  t_atombuf *text = b->n_box.b_text;
  if (text && text->a_argc > 0 && object_maker) {
    const short lockout = lockout_set(1);
    atombuf_eval(text, 0, nullptr, object_maker);
    lockout_set(lockout);
  }
  t_object *x = newest_object_get();
  if (!x || !object_isvalid(x) || unfit_for_box(x, p)) x = placeholder_for(&b->n_box);
  box_setobject(&b->n_box, x);
  newest_object_set(nullptr);
  return b;
}

void *newex_eval(t_newobj *nb, t_atom_long) {
  t_box *b = &nb->n_box;
  t_patcher *p = b->b_patcher;
  t_atombuf *text = b->b_text;
  const short kind = atombuf_classify(text);
  const bool patcher_text = kind & 1, separated = kind & 2;
  t_object *old_p = _sym_P->s_thing, *old_b = _sym_B->s_thing;
  auto restore = [&] {
    newest_object_set(nullptr);
    _sym_P->s_thing = old_p;
    _sym_B->s_thing = old_b;
  };
  _sym_P->s_thing = (t_object *)p;
  _sym_B->s_thing = (t_object *)b;
  t_cordsnapshot snapshot;
  bool had_object = false;
  if (t_object *old = b->b_obj) {
    // Retitling a subpatcher keeps it and its boxes.
    if (patcher_text && !separated && ispatcher(old) && !((t_patcher *)old)->p_ownfile) {
      text_to_patcher(old, text);
      restore();
      return nullptr;
    }
    if (p) patcher_savecords(&snapshot, p, b, 1);
    freeobject(old);
    b->b_obj = nullptr;
    b->b_ob.o_inlet = nullptr;
    b->b_ob.o_outlet = nullptr;
    had_object = true;
  }
  newest_object_set(nullptr);
  t_object *x = nullptr;
  if (separated) {
    error("object box has comma or semicolon");
  } else if (text && text->a_argc > 0) {
    t_atom *first = text->a_argv;
    if (first->a_type == A_SYM) {
      t_class *c = class_findbyname_nocase(_sym_box, first->a_w.w_sym);
      if (c && c->c_menufun) {
        // A box class of its own: the interface layer may put its default box here.
        box_setobject(b, nullptr);
        restore();
        return c->c_sym;
      }
      if (c) first->a_w.w_sym = c->c_sym;
    }
    const short lockout = lockout_set(1);
    atombuf_eval(text, 0, nullptr, object_maker);
    lockout_set(lockout);
    x = newest_object_get();
    if (x && !object_isvalid(x)) x = nullptr;
    if (x && ispatcher(x) && !((t_patcher *)x)->p_ownfile) text_to_patcher(x, text);
  }
  box_setobject(b, x);
  if (had_object && x && p) patcher_restorecords(p, snapshot);
  restore();
  return nullptr;
}

extern "C" {

int16_t isnewex(void *x) { return x && object_isvalid(x) && object_class(x) == newobj_class(); }

t_box *patcher_newdefault(t_patcher *p, t_symbol *, int16_t argc, t_atom *argv) {
  if (!p || argc < 3 || !argv) return nullptr;
  const t_atom_long x = atom_getlong(argv), y = atom_getlong(argv + 1);
  t_symbol *name = argv[2].a_type == A_SYM ? argv[2].a_w.w_sym : _sym_nothing;
  if (!name) return nullptr;
  const t_atom_long font = (t_atom_long)p->p_wfont * 65536 + p->p_wfontsize;
  t_class *c = class_findbyname_nocase(_sym_box, name);
  if (c && !c->c_menufun) c = class_findbyname(_sym_box, c->c_sym);
  if (c && c->c_menufun) {
    t_object *bound = _sym_P->s_thing;
    _sym_P->s_thing = (t_object *)p;
    auto *made = (t_box *)((void *(*)(t_patcher *, t_atom_long, t_atom_long, t_atom_long))c->c_menufun)(p, x, y, font);
    _sym_P->s_thing = bound;
    return made;
  }
  // An object box 60 wide with the name and its arguments; a box line holds 256 atoms.
  const int16_t n = (int16_t)(argc - 2 > 252 ? 252 : argc - 2);
  std::vector<t_atom> line(4 + (size_t)n);
  atom_setlong(&line[0], x), atom_setlong(&line[1], y), atom_setlong(&line[2], 60), atom_setlong(&line[3], font);
  std::memcpy(&line[4], argv + 2, (size_t)n * sizeof(t_atom));
  return (t_box *)patcher_newex(p, _sym_newobj, (long)line.size(), line.data());
}

int16_t newex_knows(t_box *b, t_symbol *s) {
  if (!isnewex(b) || !b->b_obj || !object_isvalid(b->b_obj)) return 0;
  return zgetfn(b->b_obj, s) ? 1 : 0;
}

}  // extern "C"
