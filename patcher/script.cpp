// Patcher scripting: the "script" message that makes, names, connects, moves, hides, deletes
// and replaces boxes, and the exported calls that do each change to a box.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"

namespace {

// ---- Freeing boxes after the message that asked for it ----------------------------------
// A box deleted by script may hold the very object whose message is running (a thispatcher
// told "script delete" its own box, or any object up the delivery chain). The box leaves its
// patcher at once and is freed on a later visit of the main-thread queue, outside every
// delivery.

struct PendingFree {
  // The patcher is recorded here because detach_box clears the box's own pointer to it;
  // patcher_freepending selects by it.
  t_patcher *p;
  t_box *b;
};
std::vector<PendingFree> pending;
// True while a visit of the queue is outstanding, so many deletions share one visit.
bool free_queued = false;

void free_pending(void *, t_symbol *, short, t_atom *);

void queue_free() {
  if (free_queued) return;
  // If nothing could be queued the flag stays false, and the next deletion tries again.
  free_queued = defer_low(nullptr, (method)free_pending, nullptr, 0, nullptr) != nullptr;
}

void free_pending(void *, t_symbol *, short, t_atom *) {
  // Cleared first, or the queue_free below would return without asking for another visit.
  free_queued = false;
  if (delivery_depth() > 0) {
    queue_free();
    return;
  }
  std::vector<PendingFree> now;
  // The list is swapped out before freeing, since freeing a box may run code that deletes more
  // boxes and adds to pending during the loop.
  now.swap(pending);
  for (const PendingFree &e : now)
    if (object_isvalid(e.b)) freeobject(e.b);
}

// Takes the box out of its patcher: its name, its cords and its place in the list go now.
void detach_box(t_patcher *p, t_box *b) {
  patcher_deleteboxname(p, b);
  box_erase(b);
  box_freelines(b);
  if (p->p_hilited == b) p->p_hilited = nullptr;
  if (p->p_editbox == b) p->p_editbox = nullptr;
  if (p->p_pendinghilite == b) p->p_pendinghilite = nullptr;
  patcher_unlinkbox(p, b);
  b->b_patcher = nullptr;
  if (_sym_B->s_thing == (t_object *)b) _sym_B->s_thing = nullptr;
}

// ---- Argument checks ---------------------------------------------------------------------

// Whether the atoms have at least the types of the pattern ('s' symbol, 'l' long, 'a' any).
bool has_types(long argc, const t_atom *argv, const char *pattern) {
  const long n = (long)std::strlen(pattern);
  if (argc < n) return false;
  for (long i = 0; i < n; i++) {
    if (pattern[i] == 's' && argv[i].a_type != A_SYM) return false;
    if (pattern[i] == 'l' && argv[i].a_type != A_LONG) return false;
  }
  return true;
}

// The box of a name, or null after the console line that names the keyword and the name.
t_box *named(t_patcher *p, t_symbol *keyword, t_symbol *name) {
  t_box *b = patcher_getnamedbox(p, name);
  if (!b) error("script: %s: no variable %s", keyword->s_name, name->s_name);
  return b;
}

// Sends atoms as a message: a number alone as "int" or "float", numbers as "list", a symbol
// first as that selector with the rest.
void send_atoms(t_object *x, long argc, t_atom *argv) {
  if (argc < 1) return;
  switch (argv[0].a_type) {
    case A_LONG: typedmess(x, argc == 1 ? _sym_int : _sym_list, (short)argc, argv); break;
    case A_FLOAT: typedmess(x, argc == 1 ? _sym_float : _sym_list, (short)argc, argv); break;
    case A_SYM: typedmess(x, argv[0].a_w.w_sym, (short)(argc - 1), argv + 1); break;
    default: break;
  }
}

// Sends the message to the patcher as a document line would; the box it made, or null.
t_box *make_box(t_patcher *p, t_symbol *selector, long argc, t_atom *argv) {
  // A new box goes to the head of the list. The result counts as a box only if it is the head now
  // and was not the head before, which rules out methods that return something else.
  t_box *head = p->p_firstbox;
  void *made = typedmess(p, selector, (short)argc, argv);
  if (!made || made == head || (t_box *)made != p->p_firstbox) return nullptr;
  return (t_box *)made;
}

// Counts along the outlet list from 0; an index past its end tells nobody.
void tell_userconnect(t_box *src, t_atom_long outlet) {
  if (!src->b_obj) return;
  t_outlet *o = src->b_ob.o_outlet;
  for (t_atom_long i = 0; o && i < outlet; i++) o = o->o_next;
  if (o) outlet_userconnect(o);
}

void set_flag(uint16_t &word, uint16_t flag, bool on) {
  word = on ? (uint16_t)(word | flag) : (uint16_t)(word & ~flag);
}

// ---- Replace ------------------------------------------------------------------------------

// The box made last takes the named box's place and cords, and its name.
void replace_box(t_patcher *p, t_box *old, t_box *made, t_symbol *name) {
  std::vector<t_box *> numbered;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) numbered.push_back(b);
  t_cordsnapshot snapshot;
  patcher_savecords(&snapshot, p, old, 1);
  patcher_replacebox(p, old, made, snapshot, numbered);
  patcher_scriptname(p, made, name);
}

bool holds_placeholder(t_box *b) { return b->b_obj && object_classname(b->b_obj) == gensym("bogus"); }

// ---- The keywords -------------------------------------------------------------------------

void script_run(t_patcher *p, long argc, t_atom *argv);

void kw_hidden(t_patcher *p, t_symbol *keyword, long argc, t_atom *argv) {
  // A run of "hidden" words is one: a long run in a document never nests deeply.
  while (argc > 0 && argv[0].a_type == A_SYM && argv[0].a_w.w_sym == keyword) argc--, argv++;
  if (!has_types(argc, argv, "s")) return;
  // The earlier value is put back instead of 0, so a script run inside another hidden command does
  // not end the outer prefix.
  const char previous = box_hiddenprefix;
  box_hiddenprefix = 1;
  script_run(p, argc, argv);
  box_hiddenprefix = previous;
}

// The first atom is the name, the second the message that makes the box, the rest its arguments:
// "new a newex 10 20" sends newex 10 20 and calls the result a. Nothing is named if no box was
// made.
void kw_new(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  if (!has_types(argc, argv, "ss")) return;
  if (t_box *b = make_box(p, argv[1].a_w.w_sym, argc - 2, argv + 2)) patcher_setboxname_nodirty(p, b, argv[0].a_w.w_sym);
}

void kw_newdefault(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1) return;
  // A first atom that is not a symbol is still used up, and the box gets the empty name. The test
  // below for a new head is the same as in make_box.
  t_symbol *name = argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : _sym_nothing;
  t_box *head = p->p_firstbox;
  t_box *b = patcher_newdefault(p, gensym("menuplace"), (int16_t)(argc - 1), argv + 1);
  if (b && b != head && b == p->p_firstbox) patcher_setboxname_nodirty(p, b, name);
}

// Whether a box's text is exactly the atoms.
bool text_is(t_box *b, long argc, const t_atom *argv) {
  t_atombuf *text = b->b_text;
  if (!text || text->a_argc != argc) return false;
  for (long i = 0; i < argc; i++) {
    const t_atom &a = text->a_argv[i], &w = argv[i];
    if (a.a_type != w.a_type) return false;
    if (a.a_type == A_LONG && a.a_w.w_long != w.a_w.w_long) return false;
    if (a.a_type == A_FLOAT && a.a_w.w_float != w.a_w.w_float) return false;
    if (a.a_type == A_SYM && a.a_w.w_sym != w.a_w.w_sym) return false;
  }
  return true;
}

// The class name is part of the text compared, so "class a metro 500" names the first box that
// holds a metro and reads exactly metro 500. No match is silent.
void kw_class(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  if (!has_types(argc, argv, "ss")) return;
  for (t_box *b = p->p_firstbox; b; b = b->b_next)
    if (b->b_obj && object_classname(b->b_obj) == argv[1].a_w.w_sym && text_is(b, argc - 1, argv + 1)) {
      patcher_setboxname_nodirty(p, b, argv[0].a_w.w_sym);
      return;
    }
}

// Counts from 1 at the head of the list, so the newest boxes come first unless the order was
// changed. With metro, print, metro in the list, "nth a metro 2" names the third box. A number
// below 1 goes straight to the error.
void kw_nth(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  if (!has_types(argc, argv, "ssl")) return;
  t_symbol *c = argv[1].a_w.w_sym;
  const t_atom_long wanted = argv[2].a_w.w_long;
  t_atom_long n = 0;
  if (wanted > 0)
    for (t_box *b = p->p_firstbox; b; b = b->b_next)
      if (object_classname(box_object(b)) == c && ++n == wanted) {
        patcher_setboxname_nodirty(p, b, argv[0].a_w.w_sym);
        return;
      }
  error("script: instance %ld of %s not found", (long)wanted, c->s_name);
}

// Takes the first selected box in list order and ignores other selected ones; with no selection
// nothing happens.
void kw_selected(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1) return;
  t_symbol *name = atom_getsym(argv);
  for (t_box *b = p->p_firstbox; b; b = b->b_next)
    if (b->b_flagsa & BOXA_SELECTED) {
      patcher_setboxname_nodirty(p, b, name);
      post("made variable %s", name->s_name);
      return;
    }
}

// connect, connectcolor and disconnect: source, outlet, destination, inlet.
void kw_cord(t_patcher *p, t_symbol *keyword, long argc, t_atom *argv) {
  if (!has_types(argc, argv, "slsl")) return;
  t_box *src = named(p, keyword, argv[0].a_w.w_sym);
  if (!src) return;
  t_box *dst = named(p, keyword, argv[2].a_w.w_sym);
  if (!dst) return;
  const t_atom_long outlet = argv[1].a_w.w_long, inlet = argv[3].a_w.w_long;
  const int16_t color = argc > 4 && argv[4].a_type == A_LONG ? (int16_t)argv[4].a_w.w_long : 0;
  t_patcher *done = nullptr;
  if (keyword == gensym("connect"))
    done = patcher_connectobj(p, src, outlet, dst, inlet, 1, color);
  else if (keyword == gensym("connectcolor"))
    done = patcher_colorconnectobj(p, src, outlet, dst, inlet, color);
  else
    done = patcher_disconnectobj(p, src, outlet, dst, inlet);
  if (done) tell_userconnect(src, outlet);
}

// "move" gives the new top left corner; "offset" adds to the present one.
void kw_move(t_patcher *p, t_symbol *keyword, long argc, t_atom *argv) {
  if (!has_types(argc, argv, "sll")) return;
  if (t_box *b = named(p, keyword, argv[0].a_w.w_sym))
    patcher_moveobj(p, b, argv[1].a_w.w_long, argv[2].a_w.w_long, keyword == gensym("offset"));
}

void kw_offsetfrom(t_patcher *p, t_symbol *keyword, long argc, t_atom *argv) {
  if (!has_types(argc, argv, "sslll")) return;
  t_box *b = named(p, keyword, argv[0].a_w.w_sym);
  if (!b) return;
  t_box *ref = named(p, keyword, argv[1].a_w.w_sym);
  if (!ref) return;
  // Nonzero measures from the bottom right corner of the reference box, zero from its top left.
  // With left 100, right 150 and an x distance of 10, the box lands at 160 or at 110.
  const bool corner = argv[2].a_w.w_long != 0;
  const t_atom_long x = (corner ? ref->b_rect.right : ref->b_rect.left) + argv[3].a_w.w_long;
  const t_atom_long y = (corner ? ref->b_rect.bottom : ref->b_rect.top) + argv[4].a_w.w_long;
  patcher_moveobj(p, b, x, y, 0);
}

void kw_size(t_patcher *p, t_symbol *keyword, long argc, t_atom *argv) {
  if (!has_types(argc, argv, "sll")) return;
  if (t_box *b = named(p, keyword, argv[0].a_w.w_sym)) patcher_sizeobj(p, b, argv[1].a_w.w_long, argv[2].a_w.w_long);
}

// The keywords that take a name alone.
void kw_named(t_patcher *p, t_symbol *keyword, long argc, t_atom *argv) {
  if (!has_types(argc, argv, "s")) return;
  t_box *b = named(p, keyword, argv[0].a_w.w_sym);
  if (!b) return;
  const std::string k = keyword->s_name;
  if (k == "hide" || k == "show")
    patcher_showobj(p, b, k == "show");
  else if (k == "ignoreclick" || k == "respondtoclick")
    patcher_ignoreobj(p, b, k == "ignoreclick");
  else if (k == "bringtofront" || k == "sendtoback")
    patcher_orderobj(p, b, k == "bringtofront");
  else if (k == "delete")
    patcher_deleteobj(p, b);
}

// "sendbox" addresses the box itself, "send" the object in it; the atoms after the name form the
// message.
void kw_send(t_patcher *p, t_symbol *keyword, long argc, t_atom *argv) {
  if (!has_types(argc, argv, "s")) return;
  t_box *b = named(p, keyword, argv[0].a_w.w_sym);
  if (!b) return;
  send_atoms(keyword == gensym("sendbox") ? (t_object *)b : box_object(b), argc - 1, argv + 1);
}

void kw_background(t_patcher *p, t_symbol *keyword, long argc, t_atom *argv) {
  if (!has_types(argc, argv, "sl")) return;
  if (t_box *b = named(p, keyword, argv[0].a_w.w_sym)) patcher_layerobj(p, b, argv[1].a_w.w_long != 0);
}

void kw_replace(t_patcher *p, t_symbol *keyword, long argc, t_atom *argv) {
  if (!has_types(argc, argv, "ss")) return;
  t_symbol *name = argv[0].a_w.w_sym;
  t_box *old = named(p, keyword, name);
  if (!old) {
    // An unknown name prints the error line and then acts like "new" with the same atoms.
    kw_new(p, keyword, argc, argv);
    return;
  }
  t_symbol *selector = argv[1].a_w.w_sym;
  // The new box is made before the old one is touched, so a failure here costs nothing. An old box
  // that is itself a placeholder is replaced even by another placeholder.
  t_box *made = make_box(p, selector, argc - 2, argv + 2);
  if (!made) return;
  // A text whose object cannot be made leaves the old box as it was.
  if ((selector == gensym("newex") || selector == _sym_newobj) && holds_placeholder(made) && !holds_placeholder(old)) {
    freeobject(made);
    return;
  }
  replace_box(p, old, made, name);
}

void kw_nothing(t_patcher *, t_symbol *, long, t_atom *) {}

// The handler receives the keyword it was found under, which lets one function serve several
// entries.
struct Keyword {
  const char *name;
  void (*run)(t_patcher *, t_symbol *, long, t_atom *);
};
// Searched in order by script_run. "comment" is listed so that it is accepted silently instead of
// being reported as unknown.
const Keyword kKeywords[] = {
    {"hidden", kw_hidden},         {"new", kw_new},
    {"newdefault", kw_newdefault}, {"class", kw_class},
    {"nth", kw_nth},               {"selected", kw_selected},
    {"connect", kw_cord},          {"connectcolor", kw_cord},
    {"disconnect", kw_cord},       {"move", kw_move},
    {"offset", kw_move},           {"offsetfrom", kw_offsetfrom},
    {"size", kw_size},             {"hide", kw_named},
    {"show", kw_named},            {"delete", kw_named},
    {"send", kw_send},             {"sendbox", kw_send},
    {"ignoreclick", kw_named},     {"respondtoclick", kw_named},
    {"bringtofront", kw_named},    {"sendtoback", kw_named},
    {"background", kw_background}, {"replace", kw_replace},
    {"comment", kw_nothing},
};

// A message that does not begin with a symbol is ignored without an error. The handler sees only
// the atoms after the keyword; kw_hidden calls back in here with what follows its own.
void script_run(t_patcher *p, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_SYM) return;
  t_symbol *keyword = argv[0].a_w.w_sym;
  for (const Keyword &k : kKeywords)
    if (!std::strcmp(k.name, keyword->s_name)) {
      k.run(p, keyword, argc - 1, argv + 1);
      return;
    }
  error("patcher: unknown script keyword %s", keyword->s_name);
}

}  // namespace

// made must be at the head of the list, and numbered must hold the list as it was when the
// snapshot was taken, made included. For made, A, old, B the result is A, made, B: a cord end
// numbered 2 (old) becomes 1, B goes from 3 to 2 and A from 1 to 0.
void patcher_replacebox(t_patcher *p, t_box *old, t_box *made, t_cordsnapshot snapshot,
                        const std::vector<t_box *> &numbered) {
  t_box *prev = nullptr;
  // The predecessor is looked up before detaching, because afterwards the old box's place can no
  // longer be found.
  for (t_box *b = p->p_firstbox; b && b != old; b = b->b_next) prev = b;
  detach_box(p, old);
  pending.push_back({p, old});
  queue_free();
  // The new box leaves the head for the old box's place.
  p->p_firstbox = made->b_next;
  // When old stood directly behind made, the predecessor is made itself, which has just left the
  // list. Linking it to itself would make a loop, so it goes back to the head.
  if (prev == made) prev = nullptr;
  if (prev) {
    made->b_next = prev->b_next;
    prev->b_next = made;
  } else {
    made->b_next = p->p_firstbox;
    p->p_firstbox = made;
  }
  // The links were rewritten by hand above, so a remembered box index no longer fits; it is
  // dropped before the cords are restored by number.
  patcher_boxindex_invalidate(p);
  std::vector<t_box *> after;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) after.push_back(b);
  // Translates an old position to the new list, with made standing in for old. A position out of
  // range, or a box no longer in the list, becomes -1.
  auto renumber = [&](t_atom_long &index) {
    t_box *b = index >= 0 && (size_t)index < numbered.size() ? numbered[(size_t)index] : nullptr;
    if (b == old) b = made;
    auto it = std::find(after.begin(), after.end(), b);
    index = it == after.end() ? -1 : (t_atom_long)(it - after.begin());
  };
  for (t_cordentry &e : snapshot) {
    renumber(e.src);
    renumber(e.dst);
  }
  patcher_restorecords(p, snapshot);
}

void *patcher_script(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  script_run(p, argc, argv);
  return nullptr;
}

// Names the head of the list, which is the box made last as long as the order was not changed
// since.
void *patcher_objectname(t_patcher *p, t_symbol *name) {
  if (p->p_firstbox && name && name != _sym_nothing) patcher_uniqueboxname(p, p->p_firstbox, name);
  return nullptr;
}

// Frees the boxes taken out of this patcher without waiting for the queue. They are collected
// first, because freeing one may change pending and break the iterator; a queue visit still to
// come then no longer finds these entries.
void patcher_freepending(t_patcher *p) {
  std::vector<t_box *> mine;
  for (auto it = pending.begin(); it != pending.end();) {
    if (it->p == p) {
      mine.push_back(it->b);
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  for (t_box *b : mine)
    if (object_isvalid(b)) freeobject(b);
}

extern "C" {

// Relative distances count from the top left corner: a box at left 50 with x 10 goes to 60.
void patcher_moveobj(t_patcher *p, t_box *b, t_atom_long x, t_atom_long y, char relative) {
  if (!p || !b) return;
  if (relative) {
    x += b->b_rect.left;
    y += b->b_rect.top;
  }
  box_move(b, (int16_t)x, (int16_t)y, 1);
}

void patcher_sizeobj(t_patcher *p, t_box *b, t_atom_long width, t_atom_long height) {
  if (p && b) box_size(b, (int16_t)width, (int16_t)height);
}

void patcher_showobj(t_patcher *p, t_box *b, char show) {
  if (!p || !b) return;
  // Erased before the flag changes, while the box still has its old visibility.
  box_erase(b);
  set_flag(b->b_flagsb, BOXB_HIDDENLOCKED, !show);
  box_markredraw(b);
}

void patcher_ignoreobj(t_patcher *p, t_box *b, char ignore) {
  if (!p || !b) return;
  set_flag(b->b_flagsc, BOXC_NOCLICK, ignore);
}

void patcher_orderobj(t_patcher *p, t_box *b, char front) {
  if (!p || !b || b->b_patcher != p) return;
  // The two layer calls take only the patcher and work on its selection, so this box is made the
  // only selected one for the call. Nothing is selected afterwards, whatever was selected before.
  for (t_box *k = p->p_firstbox; k; k = k->b_next) k->b_flagsa &= (uint16_t)~BOXA_SELECTED;
  b->b_flagsa |= BOXA_SELECTED;
  if (front)
    patcher_bringtofront(p);
  else
    patcher_sendtoback(p);
  b->b_flagsa &= (uint16_t)~BOXA_SELECTED;
  patcher_redrawlayers(p, b);
}

void patcher_layerobj(t_patcher *p, t_box *b, char background) {
  if (!p || !b) return;
  set_flag(b->b_flagsc, BOXC_BACKGROUND, background);
  box_erase(b);
  box_markredraw(b);
}

void patcher_deleteobj(t_patcher *p, t_box *b) {
  // The last test also makes a second delete harmless: detaching cleared the box's patcher, so a
  // box already waiting to be freed is not queued twice.
  if (!p || !b || !object_isvalid(b) || b->b_patcher != p) return;
  // Lockout is held while the lists change, and its earlier state is put back at the end, so a
  // caller that already holds it keeps it.
  const short lockout = lockout_set(1);
  detach_box(p, b);
  pending.push_back({p, b});
  queue_free();
  lockout_set(lockout);
}

}  // extern "C"
