// The Floating Inspector: one floating patcher window that follows the box last selected in any
// patcher and shows that object's inspector document in an embedded-patcher box, with a caption
// above it that names the object or says why nothing is shown.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel_qelem.h"
#include "shell/windows/insp_window.h"

namespace {

constexpr int16_t kCaptionHeight = 18;
constexpr int16_t kDefaultWidth = 200, kDefaultHeight = 100;
constexpr t_atom_long kCaptionFont = (3 << 16) | 10;  // font 3, size 10
constexpr int kDrainRounds = 50;

struct t_floatinsp {
  t_object f_ob;
  t_patcher *f_patcher;  // its window's patcher, or null while it is closed
  t_box *f_bpatcher;
  t_box *f_caption;
  t_patcher *f_inspector;  // the inspector document shown in the box, or null
  t_object *f_target;
  t_box *f_targetbox;
  t_patcher *f_targetpatcher;
  int16_t f_left, f_top;  // where the window was when it last closed
  int16_t f_count;        // the selection count last told
};

t_messlist *floatinsp_class = nullptr;
t_floatinsp *floating = nullptr;
bool following = false;

// The window closed: the record keeps its place and forgets what was in it.
void *floatinsp_pclose(t_floatinsp *x, t_patcher *p) {
  if (p != x->f_patcher) return nullptr;
  if (p->p_wind) {
    x->f_left = p->p_wind->w_left;
    x->f_top = p->p_wind->w_top;
  }
  x->f_patcher = nullptr;
  x->f_bpatcher = nullptr;
  x->f_caption = nullptr;
  x->f_inspector = nullptr;
  return nullptr;
}

t_floatinsp *floatinsp_get() {
  if (floating) return floating;
  if (!floatinsp_class) {
    t_creatorentry creator{gensym("floatinspector"), nullptr, {}};
    class_begin(&creator, gensym("floatinspector"), 0, nullptr);
    setup(&floatinsp_class, nullptr, nullptr, (short)sizeof(t_floatinsp), nullptr, 0);
    addmess((method)floatinsp_pclose, "pclose", A_CANT, 0);
    class_end(&floatinsp_class);
  }
  auto *x = (t_floatinsp *)newobject(floatinsp_class);
  if (!x) return nullptr;
  x->f_patcher = nullptr;
  x->f_bpatcher = x->f_caption = x->f_targetbox = nullptr;
  x->f_inspector = x->f_targetpatcher = nullptr;
  x->f_target = nullptr;
  x->f_left = x->f_top = 100;
  x->f_count = 0;
  floating = x;
  return x;
}

void send_words(t_object *to, const char *selector, const std::vector<std::string> &words) {
  std::vector<t_atom> atoms(words.size());
  for (size_t i = 0; i < words.size(); i++) atom_setsym(&atoms[i], gensym(words[i].c_str()));
  typedmess(to, gensym(selector), (short)atoms.size(), atoms.data());
}

// The window's rectangle through the patcher's "window" messages, so a shown window moves.
void set_window(t_patcher *p, int16_t width, int16_t height) {
  t_wind *w = p->p_wind;
  if (!w) return;
  t_atom a[5];
  atom_setsym(a, gensym("size"));
  atom_setlong(a + 1, w->w_left);
  atom_setlong(a + 2, w->w_top);
  atom_setlong(a + 3, w->w_left + width);
  atom_setlong(a + 4, w->w_top + height);
  typedmess(&p->p_ob, gensym("window"), 5, a);
  atom_setsym(a, gensym("exec"));
  typedmess(&p->p_ob, gensym("window"), 1, a);
}

t_box *new_bpatcher(t_floatinsp *x) { return bpatcher_new(x->f_patcher, 0, kCaptionHeight, 100, 100, 0, 0, 0, nullptr); }

// Loads the target's inspector into the box and writes the caption.
void load_target(t_floatinsp *x) {
  std::vector<std::string> caption;
  t_object *o = x->f_target && object_isvalid(x->f_target) ? x->f_target : nullptr;
  t_patcher *ip = nullptr;
  if (o) {
    t_symbol *cls = object_classname(o);
    const std::string name = cls ? cls->s_name : "?";
    if (inspector_find(o)) {
      caption = {"Inspector", "Already", "Open", "for", name};
    } else if ((ip = inspector_load(o, x->f_targetpatcher, x->f_targetbox, 0))) {
      caption = {name};
      t_symbol *boxname = nullptr;
      if (x->f_targetpatcher && x->f_targetbox) patcher_boxname(x->f_targetpatcher, x->f_targetbox, &boxname);
      if (boxname && boxname->s_name[0]) caption.push_back("(" + std::string(boxname->s_name) + ")");
      caption.push_back("Inspector");
    } else {
      caption = {"No", "Inspector", "for", name};
    }
  } else if (x->f_count == 1) {
    caption = {"No", "Inspector"};
    if (x->f_targetbox && object_isvalid(x->f_targetbox))
      if (t_symbol *cls = object_classname(x->f_targetbox)) caption = {"No", "Inspector", "for", cls->s_name};
  } else if (x->f_count == 0) {
    caption = {"No", "Objects", "Selected"};
  } else {
    caption = {"Multiple", "Objects", "Selected"};
  }
  if (x->f_caption) send_words(box_object(x->f_caption), "set", caption);
  x->f_inspector = nullptr;
  if (!ip || !x->f_bpatcher) return;
  const t_wind *iw = ip->p_wind;
  const int16_t width = iw ? int16_t(iw->w_right - iw->w_left) : kDefaultWidth;
  const int16_t height = iw ? int16_t(iw->w_bottom - iw->w_top) : kDefaultHeight;
  if (method m = zgetfn(x->f_bpatcher, gensym("patcher"))) m(x->f_bpatcher, ip, _sym_nothing);
  if (ip->p_box != x->f_bpatcher) {
    // The box did not take it: it must not stay as a window of its own.
    freeobject(&ip->p_ob);
    return;
  }
  x->f_inspector = ip;
  box_size(x->f_bpatcher, width, height);
  set_window(x->f_patcher, width, int16_t(height + kCaptionHeight));
}

}  // namespace

void inspector_showglobal(void) {
  t_floatinsp *x = floatinsp_get();
  if (!x) return;
  if (x->f_patcher) {
    typedmess(&x->f_patcher->p_ob, gensym("front"), 0, nullptr);
    return;
  }
  // Made outside any load: the patcher being built (if any) stays the current one.
  t_object *enclosing = _sym_P->s_thing;
  t_patcher *p = patcher_new(x->f_left, x->f_top, int16_t(x->f_left + kDefaultWidth), int16_t(x->f_top + kDefaultHeight), 0);
  _sym_P->s_thing = enclosing;
  if (!p) return;
  if (!p->p_owner2)
    p->p_owner2 = &x->f_ob;
  else
    p->p_owner = &x->f_ob;
  x->f_patcher = p;
  // A floating window without grow box, and so without scroll bars.
  t_atom a[3];
  atom_setsym(a, gensym("flags"));
  atom_setsym(a + 1, gensym("nogrow"));
  atom_setsym(a + 2, gensym("float"));
  typedmess(&p->p_ob, gensym("window"), 3, a);
  atom_setsym(a, gensym("exec"));
  typedmess(&p->p_ob, gensym("window"), 1, a);
  t_object *box = _sym_B->s_thing;
  t_atom line[5];
  atom_setlong(line, 3);
  atom_setlong(line + 1, 2);
  atom_setlong(line + 2, 500);
  atom_setlong(line + 3, kCaptionFont);
  atom_setsym(line + 4, gensym("Inspector"));
  typedmess(&p->p_ob, gensym("comment"), 5, line);
  x->f_caption = p->p_firstbox;
  x->f_bpatcher = new_bpatcher(x);
  _sym_B->s_thing = box;
  load_target(x);
  if (!x->f_patcher) return;
  typedmess(&x->f_patcher->p_ob, gensym("front"), 0, nullptr);
  if (!x->f_patcher) return;
  // Titled once shown: showing names the window after its document.
  atom_setsym(a, gensym("Floating Inspector"));
  typedmess(&x->f_patcher->p_ob, gensym("rawtitle"), 1, a);
}

void inspector_hideglobal(void) {
  if (floating && floating->f_patcher && floating->f_patcher->p_wind) wind_close(floating->f_patcher->p_wind);
}

void inspector_followselection(short count, t_patcher *p, t_box *b, t_object *o) {
  t_floatinsp *x = floating;
  if (!x) return;
  x->f_count = count;
  if (!p || following) return;
  if (x->f_patcher && (p == x->f_patcher || (p->p_box && p->p_box->b_patcher == x->f_patcher))) return;
  if (o && o == x->f_target) return;
  following = true;
  if (x->f_patcher && x->f_patcher->p_wind && x->f_patcher->p_wind->w_vis) {
    if (x->f_inspector && x->f_bpatcher) {
      // The old inspector goes with its box; a new, empty box takes the next one.
      freeobject(x->f_bpatcher);
      x->f_inspector = nullptr;
      x->f_bpatcher = new_bpatcher(x);
    }
    // What freeing the old inspector queued runs before the next one loads.
    for (int round = 0; round < kDrainRounds && qelem_run(); round++) {
    }
    x->f_target = o;
    x->f_targetbox = b;
    x->f_targetpatcher = p;
    if (x->f_patcher) load_target(x);
  } else {
    x->f_target = o;
    x->f_targetbox = b;
    x->f_targetpatcher = p;
  }
  following = false;
}

bool inspector_floatingshows(t_object *o) { return floating && o && floating->f_target == o; }

void inspector_floatforget(t_object *o) {
  if (!floating || !o || floating->f_target != o) return;
  floating->f_target = nullptr;
  floating->f_targetbox = nullptr;
}

t_patcher *inspector_floating(void) { return floating ? floating->f_patcher : nullptr; }

std::string inspector_floatingcaption(void) {
  if (!floating || !floating->f_caption) return "";
  const t_atombuf *text = floating->f_caption->b_text;
  std::string out;
  if (!text) return out;
  for (t_atom_long i = 0; i < text->a_argc; i++) {
    if (i) out += ' ';
    out += atom_string(&text->a_argv[i]);
  }
  return out;
}

void inspector_floatreset(void) {
  if (!floating) return;
  if (floating->f_patcher && ispatcher(floating->f_patcher)) freeobject(&floating->f_patcher->p_ob);
  freeobject(&floating->f_ob);
  floating = nullptr;
  following = false;
}
