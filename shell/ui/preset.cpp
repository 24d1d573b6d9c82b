// The preset box: numbered slots that store the states of the other boxes of its patcher as
// messages and send them back on recall; the cells that show the slots and take clicks; and the
// exported calls by which any object adds its own messages to the slot being stored.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_filedialog.h"
#include "kernel/atom_internal.h"
#include "kernel/binbuf_internal.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "shell/ui/objectref.h"
#include "shell/ui/preset_internal.h"
#include "shell/ui/uibox.h"

namespace {

constexpr int16_t kPresetFlags = 0x0801;
constexpr int16_t kMinSide = 17;
constexpr t_atom_long kMostSlots = 2048;
constexpr int kCellStep = 10;
constexpr int16_t kShift = 0x200;

t_messlist *preset_table = nullptr;
// The cell images: five 9 x 9 cells side by side (empty, stored, current, pressed, pressed to
// store), read on first use and tried again while the resources do not hold them.
GWorldPtr cell_images = nullptr;

enum Cell { kEmpty = 0, kStored = 1, kCurrent = 2, kPressed = 3, kPressedStore = 4 };

t_preset *as_preset(void *x) {
  return x && preset_table && object_isvalid(x) && ((t_object *)x)->o_messlist == preset_table + 1 ? (t_preset *)x
                                                                                                   : nullptr;
}

t_presetslot *slot_new() {
  auto *s = new t_presetslot{};
  s->s_buf = binbuf_new();
  return s;
}

void slot_free(t_presetslot *s) {
  if (s->s_buf) {
    if (uibox_presetbuf == s->s_buf) uibox_presetbuf = nullptr;
    freeobject((t_object *)s->s_buf);
  }
  delete s;
}

// Slot k (from 1), the list extended with empty slots up to k when extend is set.
t_presetslot *slot_get(t_preset *x, t_atom_long k, bool extend) {
  if (k < 1) return nullptr;
  t_presetslot **link = &x->p_slots;
  for (t_atom_long i = 1;; i++) {
    if (!*link) {
      if (!extend) return nullptr;
      *link = slot_new();
      if (i > x->p_count) x->p_count = (int16_t)i;
    }
    if (i == k) return *link;
    link = &(*link)->s_next;
  }
}

void slot_clear(t_presetslot *s) {
  if (s->s_buf) binbuf_clear(s->s_buf);
  s->s_refs.clear();
  s->s_state = 0;
}

bool slot_stored(t_preset *x, t_atom_long k) {
  const t_presetslot *s = slot_get(x, k, false);
  return s && s->s_state == 1;
}

// ---- cells ----

int16_t columns(const t_preset *x) { return (int16_t)((x->p_box.b_rect.right - x->p_box.b_rect.left - 5) / kCellStep); }
int16_t rows(const t_preset *x) { return (int16_t)((x->p_box.b_rect.bottom - x->p_box.b_rect.top - 5) / kCellStep); }

bool cell_rect(const t_preset *x, t_atom_long k, Rect *r) {
  const int16_t cols = columns(x), nrows = rows(x);
  if (k < 1 || cols <= 0 || nrows <= 0) return false;
  const t_atom_long c = (k - 1) % cols, row = (k - 1) / cols;
  if (row >= nrows) return false;
  r->left = (int16_t)(x->p_box.b_rect.left + kCellStep * c + 3);
  r->top = (int16_t)(x->p_box.b_rect.top + kCellStep * row + 4);
  r->right = (int16_t)(r->left + 11);
  r->bottom = (int16_t)(r->top + 11);
  return true;
}

GWorldPtr images() {
  if (!cell_images) GWorldFromPict(&cell_images, 8900);
  return cell_images;
}

// One cell in the current port: its image copied into the square inset by 1; without images a
// frame, filled grey when stored and black when current, inverted when pressed.
void cell_draw(t_preset *x, t_atom_long k, Cell look) {
  Rect r;
  if (!cell_rect(x, k, &r)) return;
  Rect inside = r;
  MacInsetRect(&inside, 1, 1);
  if (GWorldPtr world = images()) {
    const Rect src{0, (int16_t)(9 * look), 9, (int16_t)(9 * look + 9)};
    CopyFromGWorld(world, nullptr, &src, &inside);
    return;
  }
  if (look == kPressed || look == kPressedStore) {
    InvertRect(&inside);
    return;
  }
  backcolor(0, 0);
  EraseRect(&inside);
  forecolor(1, 0);
  FrameRect(&inside);
  if (look != kEmpty) {
    Rect dot = inside;
    MacInsetRect(&dot, 2, 2);
    forecolor(look == kCurrent ? 1 : 5, 0);
    PaintRect(&dot);
  }
  forecolor(1, 0);
}

Cell cell_look(t_preset *x, t_atom_long k) {
  if (k == x->p_current && slot_stored(x, k)) return kCurrent;
  return slot_stored(x, k) ? kStored : kEmpty;
}

// Draws cells in the patcher's port when the box may be drawn; fn does the drawing.
template <typename Fn>
void in_port(t_preset *x, Fn fn) {
  if (!x->p_box.b_patcher || box_nodraw(&x->p_box)) return;
  GrafPtr saved;
  if (patcher_port(x->p_box.b_patcher, &saved)) {
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    fn();
    RGBForeColor(&fore);
    RGBBackColor(&back);
    box_enddraw(&x->p_box);
  }
  MacSetPort(saved);
}

// ---- store and recall ----

bool store(t_preset *x, t_atom_long k) {
  t_presetslot *s = slot_get(x, k, true);
  if (!s || !s->s_buf) return false;
  // The boxes' preset methods append to it; it stays set after the store (until freed).
  uibox_presetbuf = s->s_buf;
  binbuf_clear(s->s_buf);
  auto *left = (t_outlet *)x->p_left;
  if (left && left->o_connections) {
    outlet_anything(left, gensym("preset"), 0, nullptr);
    s->s_how = 1;
  } else {
    t_symbol *preset = gensym("preset");
    auto *right = (t_outlet *)x->p_right;
    const bool skip = right && right->o_connections;
    std::vector<t_object *> asked;
    for (t_box *b = x->p_box.b_patcher ? x->p_box.b_patcher->p_firstbox : nullptr; b; b = b->b_next) {
      t_object *o = box_object(b);
      if (as_preset(o) || !object_livemethod(o, preset)) continue;
      if (skip && outlet_isconnectedto(right, o)) continue;
      asked.push_back(o);
    }
    // A preset method may free boxes: only objects still alive are asked.
    for (t_object *o : asked)
      if (object_isvalid(o))
        if (method m = object_livemethod(o, preset)) m(o);
    s->s_how = 2;
  }
  s->s_state = 1;
  preset_watchslot(s);
  return true;
}

// The messages of a buffer, each cut to the most a message may hold.
std::vector<std::vector<t_atom>> messages_of(t_binbuf *b) {
  std::vector<std::vector<t_atom>> out;
  std::vector<t_atom> current;
  t_atom_long t = 0, v = 0;
  t_atom a;
  bool cut = false;
  auto end = [&] {
    if (!current.empty()) out.push_back(current);
    current.clear();
    cut = false;
  };
  while (!binbuf_getatom(b, &t, &v, &a)) {
    if (a.a_type == A_SEMI || (a.a_type == A_SYM && a.a_w.w_sym == gensym(";"))) {
      end();
      continue;
    }
    if (current.size() >= (size_t)PRESET_MOSTATOMS) {
      cut = true;
      continue;
    }
    if (!cut) current.push_back(a);
  }
  end();
  return out;
}

bool still_there(const std::vector<std::pair<t_object *, uint64_t>> &refs, t_object *o) {
  auto ref = std::find_if(refs.begin(), refs.end(), [o](const auto &r) { return r.first == o; });
  return ref != refs.end() ? objectref_is(o, ref->second) : object_isvalid(o);
}

void recall(t_preset *x, t_atom_long n) {
  if (n < 1 || x->p_busy || !slot_stored(x, n)) return;
  x->p_busy = 1;
  const short previous = lockout_set(1);
  outlet_int((t_outlet *)x->p_middle, n);
  lockout_set(previous);
  if (!object_isvalid(x)) return;
  // The slot may change while its messages run: they and its references are read first.
  t_presetslot *s = slot_get(x, n, false);
  const std::vector<std::vector<t_atom>> messages = s && s->s_buf ? messages_of(s->s_buf) : decltype(messages){};
  const std::vector<std::pair<t_object *, uint64_t>> refs = s ? s->s_refs : decltype(refs){};
  for (const std::vector<t_atom> &m : messages) {
    if (m.size() < 2 || m[0].a_type != A_OBJ) continue;
    t_object *o = m[0].a_w.w_obj;
    // A freed object is never touched, nor a new one made at its address: the object must be
    // the one the slot watched (a message appended after the store has only the live test).
    if (!still_there(refs, o)) continue;
    if (m[1].a_type != A_SYM || m[1].a_w.w_sym != object_classname(o)) {
      error("wow, wrong class");
      continue;
    }
    std::vector<t_atom> rest(m.begin() + 2, m.end());
    if (rest.empty()) continue;
    if (rest[0].a_type == A_SYM)
      typedmess(o, rest[0].a_w.w_sym, (short)(rest.size() - 1), rest.data() + 1);
    else
      typedmess(o, gensym("list"), (short)rest.size(), rest.data());
  }
  // A recalled message may have freed the preset itself.
  if (!object_isvalid(x)) return;
  x->p_busy = 0;
  x->p_chosen = (int16_t)n;
  qelem_set(x->p_qelem);
}

// The redraw element (main thread): pending store, pending clear, the chosen slot, the box.
void preset_qfn(t_preset *x) {
  if (x->p_storepending) {
    if (store(x, x->p_storepending)) x->p_chosen = x->p_storepending;
    x->p_storepending = 0;
  }
  if (x->p_clearpending) {
    const t_atom_long k = x->p_clearpending;
    x->p_clearpending = 0;
    if (k == PRESET_CLEARALL) {
      for (t_presetslot *s = x->p_slots; s; s = s->s_next) slot_clear(s);
      x->p_current = 0;
      x->p_chosen = 0;
      x->p_wholeredraw = 1;
    } else if (t_presetslot *s = slot_get(x, k, false)) {
      slot_clear(s);
      if (x->p_current == k) x->p_current = 0;
      if (x->p_chosen == k) x->p_chosen = 0;
      in_port(x, [&] { cell_draw(x, k, kEmpty); });
    }
  }
  if (x->p_chosen) {
    const int16_t old = x->p_current, chosen = x->p_chosen;
    x->p_current = chosen;
    x->p_chosen = 0;
    in_port(x, [&] {
      if (old && old != chosen) cell_draw(x, old, cell_look(x, old));
      cell_draw(x, chosen, cell_look(x, chosen));
    });
  }
  if (x->p_wholeredraw) {
    x->p_wholeredraw = 0;
    box_erase(&x->p_box);
  }
}

// ---- messages ----

void *preset_intmsg(t_preset *x, t_atom_long n) {
  recall(x, n);
  return nullptr;
}
void *preset_float(t_preset *x, double f) { return preset_intmsg(x, (t_atom_long)f); }
void *preset_bang(t_preset *x) {
  if (x->p_current) recall(x, x->p_current);
  return nullptr;
}
void *preset_anything(t_preset *x, t_symbol *, long, t_atom *) { return preset_bang(x); }

void *preset_storemsg(t_preset *x, t_atom_long n) {
  if (n < 0 || n > kMostSlots || x->p_busy) return nullptr;
  if (n == 0) {
    if (!x->p_current) x->p_current = 1;
    n = x->p_current;
  }
  x->p_storepending = (int16_t)n;
  qelem_set(x->p_qelem);
  return nullptr;
}

void *preset_clearmsg(t_preset *x, t_atom_long n) {
  if (n < 0 || n > kMostSlots || x->p_busy) return nullptr;
  if (n == 0) {
    if (!x->p_current) x->p_current = 1;
    n = x->p_current;
  }
  x->p_clearpending = (int16_t)n;
  qelem_set(x->p_qelem);
  return nullptr;
}

void *preset_clearall(t_preset *x) {
  if (x->p_busy) return nullptr;
  x->p_clearpending = PRESET_CLEARALL;
  qelem_set(x->p_qelem);
  return nullptr;
}

void *preset_name(t_preset *x, t_symbol *s) {
  x->p_name = s ? s : gensym("");
  return nullptr;
}

void *preset_embed(t_preset *x, t_atom_long on) {
  x->p_embed = on ? 1 : 0;
  return nullptr;
}

void *preset_append(t_preset *x, t_symbol *, long argc, t_atom *argv) {
  preset_appendline(x, argc, argv);
  return nullptr;
}

void *preset_loadbang(t_preset *x) {
  preset_resolve(x);
  return nullptr;
}

// ---- the box ----

void *preset_update(t_preset *x) {
  t_box &b = x->p_box;
  const int16_t w = (int16_t)(b.b_rect.right - b.b_rect.left), h = (int16_t)(b.b_rect.bottom - b.b_rect.top);
  if (w < kMinSide || h < kMinSide) {
    box_size(&b, w < kMinSide ? kMinSide : w, h < kMinSide ? kMinSide : h);
    return nullptr;
  }
  Rect r{b.b_rect.top, b.b_rect.left, b.b_rect.bottom, b.b_rect.right};
  MacInsetRect(&r, 1, 1);
  forecolor(21, 0);
  PaintRect(&r);
  forecolor(1, 0);
  box_drawframe(&b);
  const t_atom_long shown = (t_atom_long)columns(x) * rows(x);
  for (t_atom_long k = 1; k <= shown; k++) cell_draw(x, k, cell_look(x, k));
  forecolor(1, 0);
  return nullptr;
}

// The held click: at the release a pending store is carried out and the cell shows as current.
void preset_track(void *object, Point, int16_t down) {
  auto *x = as_preset(object);
  if (!x || down) return;
  const int16_t slot = x->p_pressed;
  x->p_pressed = 0;
  if (x->p_storepending) {
    if (store(x, x->p_storepending)) x->p_current = x->p_storepending;
    x->p_storepending = 0;
  }
  if (slot) in_port(x, [&] { cell_draw(x, slot, cell_look(x, slot)); });
}

void *preset_click(t_preset *x, Point pt, t_atom_long modifiers) {
  const t_boxrect &br = x->p_box.b_rect;
  if (pt.h < br.left + 3 || pt.v < br.top + 3) return nullptr;
  const int16_t c = (int16_t)((pt.h - br.left - 3) / kCellStep), row = (int16_t)((pt.v - br.top - 3) / kCellStep);
  if (c >= columns(x) || row >= rows(x)) return nullptr;
  const int16_t slot = (int16_t)(row * columns(x) + c + 1);
  const bool shift = (modifiers & kShift) != 0;
  if (!shift && !slot_stored(x, slot)) return nullptr;
  in_port(x, [&] { cell_draw(x, slot, shift ? kPressedStore : kPressed); });
  if (shift) {
    x->p_storepending = slot;
  } else {
    recall(x, slot);
    if (!object_isvalid(x)) return nullptr;
    qelem_unset(x->p_qelem);
    x->p_chosen = 0;
  }
  const int16_t old = x->p_current;
  x->p_current = slot;
  if (old && old != slot) in_port(x, [&] { cell_draw(x, old, cell_look(x, old)); });
  x->p_pressed = slot;
  wind_drag(preset_track, x, pt);
  return nullptr;
}

void *preset_psave(t_preset *x, t_binbuf *b) {
  preset_savelines(x, b, -1, x->p_embed != 0);
  const t_box &box = x->p_box;
  const t_atom_long left = box.b_rect.left, top = box.b_rect.top, width = box.b_rect.right - box.b_rect.left,
                    height = box.b_rect.bottom - box.b_rect.top;
  if (box.b_flagsb & BOXB_HIDDENLOCKED)
    binbuf_vinsert(b, "sssllll", _sym_P, gensym("hidden"), gensym("preset"), left, top, width, height);
  else
    binbuf_vinsert(b, "ssllll", _sym_P, gensym("preset"), left, top, width, height);
  return nullptr;
}

void *preset_pstate(t_preset *x, t_binbuf *b) {
  binbuf_vinsert(b, "sls", gensym("preset"), (t_atom_long)x->p_embed, x->p_name);
  return nullptr;
}

void *preset_readmsg(t_preset *x, t_symbol *, long argc, t_atom *argv) {
  defer(x, (method)preset_read, gensym("read"), (short)argc, argv);
  return nullptr;
}
void *preset_writemsg(t_preset *x, t_symbol *, long argc, t_atom *argv) {
  defer(x, (method)preset_write, gensym("write"), (short)argc, argv);
  return nullptr;
}

void *preset_free(t_preset *x) {
  for (t_presetslot *s = x->p_slots; s;) {
    t_presetslot *next = s->s_next;
    slot_free(s);
    s = next;
  }
  x->p_slots = nullptr;
  if (x->p_box.b_patcher) box_free(&x->p_box);
  if (x->p_qelem) qelem_free(x->p_qelem);
  x->p_qelem = nullptr;
  if (gensym("#X")->s_thing == (t_object *)x) gensym("#X")->s_thing = nullptr;
  return nullptr;
}

// A preset without a box: n empty slots, embedded, no name.
t_preset *preset_make(t_atom_long n) {
  preset_classinit();
  auto *x = (t_preset *)newobject(preset_table);
  if (!x) return nullptr;
  std::memset((char *)x + sizeof(t_object), 0, sizeof(t_preset) - sizeof(t_object));
  x->p_embed = 1;
  x->p_name = gensym("");
  x->p_qelem = qelem_new(x, (method)preset_qfn);
  // Outlets are made from right to left.
  x->p_right = outlet_new(x, "preset");
  x->p_middle = outlet_new(x, "int");
  x->p_left = outlet_new(x, "preset");
  if (n < 1) n = 1;
  if (n > kMostSlots) n = kMostSlots;
  slot_get(x, n, true);
  return x;
}

void preset_box(t_preset *x, t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long width, t_atom_long height) {
  x->p_patcher = p;
  box_new(&x->p_box, p, kPresetFlags, (int16_t)left, (int16_t)top, (int16_t)(left + width),
          (int16_t)(top + height));
  x->p_width = (int16_t)width;
  x->p_height = (int16_t)height;
  box_layoutinlets(&x->p_box);
  _sym_B->s_thing = (t_object *)x;
}

// A preset bound to #X that never got its box (its document ended before its box line) is
// freed, so that no later document's box line takes it.
t_preset *take_waiting(bool same_load) {
  t_symbol *X = gensym("#X");
  t_preset *x = as_preset(X->s_thing);
  if (!x || x->p_box.b_patcher) return nullptr;
  X->s_thing = nullptr;
  if (same_load && x->p_load == patcher_currentload()) return x;
  freeobject((t_object *)x);
  return nullptr;
}

// "#N vpreset n": the preset waits bound to #X for its name, embed and append lines.
void *preset_vpreset(t_symbol *, long argc, t_atom *argv) {
  take_waiting(false);
  const t_atom_long n = argc > 0 && argv[0].a_type == A_LONG ? argv[0].a_w.w_long : 1;
  t_preset *x = preset_make(n);
  if (!x) return nullptr;
  x->p_load = patcher_currentload();
  gensym("#X")->s_thing = (t_object *)x;
  return x;
}

// "#P preset left top width height": the preset bound to #X goes into the box, else a new one.
void *preset_maker(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long width, t_atom_long height,
                   t_atom_long, t_atom_long, t_atom_long, t_atom_long) {
  if (kel_memislow || !p) return nullptr;
  t_preset *x = take_waiting(true);
  if (!x) x = preset_make(1);
  if (!x) return nullptr;
  preset_box(x, p, left, top, width, height);
  return x;
}

void *patcher_preset(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  return patchbox(p, (method)preset_maker, (short)argc, argv, 0);
}

// The palette's default preset: one slot, 47 x 27.
void *preset_menu(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long) {
  t_preset *x = preset_make(1);
  if (x) preset_box(x, p, left, top, 47, 27);
  return x;
}

}  // namespace

// ---- shared with the slot lines and files ----

t_presetslot *preset_slot(t_preset *x, t_atom_long k, bool extend) { return slot_get(x, k, extend); }

void preset_watchslot(t_presetslot *s) {
  s->s_refs.clear();
  if (!s->s_buf) return;
  for (const std::vector<t_atom> &m : messages_of(s->s_buf)) {
    if (m.empty() || m[0].a_type != A_OBJ) continue;
    t_object *o = m[0].a_w.w_obj;
    if (!object_isvalid(o)) continue;
    if (std::none_of(s->s_refs.begin(), s->s_refs.end(), [o](const auto &r) { return r.first == o; }))
      s->s_refs.emplace_back(o, objectref_watch(o));
  }
}
void preset_clearslot(t_presetslot *s) { slot_clear(s); }

bool preset_stillthere(const t_presetslot *s, t_object *o) { return still_there(s->s_refs, o); }
t_preset *preset_cast(void *x) { return as_preset(x); }
void preset_forgetbuffer(t_binbuf *b) {
  if (uibox_presetbuf == b) uibox_presetbuf = nullptr;
}
void preset_redrawall(t_preset *x) {
  x->p_wholeredraw = 1;
  qelem_set(x->p_qelem);
}
std::vector<std::vector<t_atom>> preset_messages(t_binbuf *b) { return messages_of(b); }

void preset_classinit(void) {
  if (preset_table) return;
  t_creatorentry creator{gensym("preset"), nullptr, {}};
  class_begin(&creator, gensym("preset"), 0, nullptr);
  setup(&preset_table, nullptr, (method)preset_free, (short)sizeof(t_preset), (method)preset_menu, 0);
  addint((method)preset_intmsg);
  addfloat((method)preset_float);
  addbang((method)preset_bang);
  addmess((method)preset_anything, "list", A_GIMME, 0);
  addmess((method)preset_anything, "anything", A_GIMME, 0);
  addmess((method)preset_storemsg, "store", A_DEFLONG, 0);
  addmess((method)preset_clearmsg, "clear", A_DEFLONG, 0);
  addmess((method)preset_clearall, "clearall", 0);
  addmess((method)preset_name, "name", A_DEFSYM, 0);
  addmess((method)preset_embed, "embed", A_LONG, 0);
  addmess((method)preset_append, "append", A_GIMME, 0);
  addmess((method)preset_loadbang, "loadbang", 0);
  addmess((method)preset_readmsg, "read", A_GIMME, 0);
  addmess((method)preset_writemsg, "write", A_GIMME, 0);
  addmess((method)preset_click, "click", A_CANT, 0);
  addmess((method)preset_update, "update", A_CANT, 0);
  addmess((method)preset_psave, "psave", A_CANT, 0);
  addmess((method)preset_pstate, "pstate", A_CANT, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
  class_end(&preset_table);
  class_addmethod(patcher_class(), (method)patcher_preset, "preset", A_GIMME, 0);
  object_maker_addcreator(gensym("vpreset"), (method)preset_vpreset, A_GIMME, 0);
}

int16_t preset_slotcount(t_object *x) {
  t_preset *p = as_preset(x);
  return p ? p->p_count : -1;
}
int16_t preset_current(t_object *x) {
  t_preset *p = as_preset(x);
  return p ? p->p_current : -1;
}
int16_t preset_slotstate(t_object *x, t_atom_long k) {
  t_preset *p = as_preset(x);
  const t_presetslot *s = p ? slot_get(p, k, false) : nullptr;
  return s ? s->s_state : 0;
}

extern "C" {

void preset_store(const char *fmt, ...) {
  if (!uibox_presetbuf || !fmt) return;
  va_list ap;
  va_start(ap, fmt);
  binbuf_vainsert(uibox_presetbuf, fmt, ap);
  va_end(ap);
}

void preset_set(t_object *x, t_atom_long value) {
  if (!x) return;
  t_atom v;
  atom_setlong(&v, value);
  uibox_preset((t_box *)x, gensym("set"), &v);
}

void preset_int(t_object *x, t_atom_long value) {
  if (!x) return;
  t_atom v;
  atom_setlong(&v, value);
  uibox_preset((t_box *)x, gensym("int"), &v);
}

}  // extern "C"
