// Test objects for patcher tests.
#include "patcher_support.h"

#include "kernel/binbuf_internal.h"

#include <cstring>
#include <fstream>
#include <sstream>


// Registers four box classes that share one record type and one log, so a test can see which
// messages reach which box. The makers take their patcher from the binding of _sym_P, so that must
// be in place while boxes are made. The handlers append text lines to the log, and the helpers
// read boxes, cords and deliveries back as tags a test can compare. Classes have to be registered
// before a document or message names them.
t_patcher *probe_killtarget = nullptr;

namespace {

// The object header stays first because the code casts the same pointer between Probe and
// t_object. Only script_new sets words, and only the class with script_free deletes it.
struct Probe {
  t_object ob;
  t_symbol *tag;
  t_object *patcher;
  std::vector<t_atom> *words;
};

t_class *probe_class = nullptr;
t_class *preset_class = nullptr;
t_class *kill_class = nullptr;
t_class *script_class = nullptr;

// Arguments are tag, inlets, outlets, each optional with defaults "?", 0 and 1. "tprobe n 0 3"
// gives no inlets and three outlets, while "tprobe a" gives one outlet.
Probe *probe_make(t_class *c, long argc, t_atom *argv) {
  auto *x = (Probe *)object_alloc(c);
  if (!x) return nullptr;
  x->tag = argc > 0 ? atom_getsym(argv) : gensym("?");
  x->patcher = _sym_P->s_thing;
  const long ins = argc > 1 ? atom_getlong(argv + 1) : 0, outs = argc > 2 ? atom_getlong(argv + 2) : 1;
  for (long i = 0; i < ins; i++) inlet_append(x, nullptr, x, nullptr);
  for (long i = 0; i < outs; i++) outlet_append(x, nullptr);
  return x;
}

void *probe_new(t_symbol *, long argc, t_atom *argv) { return probe_make(probe_class, argc, argv); }
void *preset_new(t_symbol *, long argc, t_atom *argv) { return probe_make(preset_class, argc, argv); }
void *kill_new(t_symbol *, long argc, t_atom *argv) { return probe_make(kill_class, argc, argv); }
void *script_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (Probe *)object_alloc(script_class);
  if (!x) return nullptr;
  x->tag = argc > 0 ? atom_getsym(argv) : gensym("?");
  x->patcher = _sym_P->s_thing;
  // Copies the words after the tag. With no arguments both ends are argv, so the vector is empty
  // rather than a range running backwards.
  x->words = new std::vector<t_atom>(argv + (argc > 0 ? 1 : 0), argv + argc);
  outlet_append(x, nullptr);
  return x;
}
void *script_free(Probe *x) {
  delete x->words;
  return nullptr;
}
void *script_bang(Probe *x) {
  // The script may delete or replace this very box. The atoms sent and the tag logged afterwards
  // both live in its record, which works because a box deleted by script is freed only when the
  // queue runs.
  typedmess(x->patcher, gensym("script"), (short)x->words->size(), x->words->data());
  probe_log().push_back(std::string("done ") + x->tag->s_name);
  return nullptr;
}
void *probe_int(Probe *x, t_atom_long n) {
  probe_log().push_back(std::string("int ") + x->tag->s_name + " " + std::to_string(n));
  return nullptr;
}
void *probe_enable(Probe *x, t_atom_long n) {
  probe_log().push_back(std::string("enable ") + x->tag->s_name + " " + std::to_string(n));
  return nullptr;
}
void *probe_anything(Probe *x, t_symbol *s, long, t_atom *) {
  probe_log().push_back(std::string(s->s_name) + " " + x->tag->s_name);
  return nullptr;
}
void *probe_list(Probe *x, t_symbol *, long argc, t_atom *argv) {
  std::string line = std::string("list ") + x->tag->s_name;
  for (long i = 0; i < argc; i++) line += " " + std::to_string(atom_getlong(argv + i));
  probe_log().push_back(line);
  return nullptr;
}

void *probe_loadbang(Probe *x) {
  probe_log().push_back(std::string("loadbang ") + x->tag->s_name);
  return nullptr;
}
void *probe_freebang(Probe *x) {
  probe_log().push_back(std::string("freebang ") + x->tag->s_name);
  return nullptr;
}
void *probe_bang(Probe *x) {
  probe_log().push_back(std::string("bang ") + x->tag->s_name);
  return nullptr;
}

// Frees every other box of the patcher it stands in, from inside its own loadbang.
void *kill_loadbang(Probe *x) {
  probe_log().push_back(std::string("loadbang ") + x->tag->s_name);
  t_box *mine = nullptr;
  if (!probe_killtarget) return nullptr;
  // Finds the box holding this object so that it can be spared. If the object is not in the target
  // patcher, mine stays null and every box there is freed.
  for (t_box *b = probe_killtarget->p_firstbox; b; b = b->b_next)
    if (b->b_obj == &x->ob) mine = b;
  // Starts again from the head after each free, since a pointer kept across it could belong to a
  // freed box. The loop ends because a freed box leaves the list.
  while (true) {
    t_box *victim = nullptr;
    for (t_box *b = probe_killtarget->p_firstbox; b; b = b->b_next)
      if (b != mine) victim = b;
    if (!victim) break;
    freeobject(victim);
  }
  return nullptr;
}

// Loadbang and freebang are parameters because the killing class puts its own handler in both
// places.
t_class *make_class(const char *name, method creator, method loadbang, method freebang) {
  t_class *c = class_new(name, nullptr, nullptr, sizeof(Probe), nullptr, 0);
  class_addmethod(c, loadbang, "loadbang", 0);
  class_addmethod(c, (method)probe_bang, "bang", 0);
  class_addmethod(c, freebang, "freebang", 0);
  class_addmethod(c, (method)probe_int, "int", A_LONG, 0);
  class_addmethod(c, (method)probe_list, "list", A_GIMME, 0);
  class_addmethod(c, (method)probe_enable, "enable", A_LONG, 0);
  class_addmethod(c, (method)probe_anything, "anything", A_GIMME, 0);
  class_register(gensym("box"), c);
  object_maker_addcreator(gensym(name), creator, A_GIMME, 0);
  return c;
}

}  // namespace

std::vector<std::string> &probe_log() {
  static std::vector<std::string> log;
  return log;
}

void probe_classes_init() {
  // One pointer guards all four classes, since they are made together in this call.
  if (probe_class) return;
  probe_class = make_class("tprobe", (method)probe_new, (method)probe_loadbang, (method)probe_freebang);
  preset_class = make_class("preset", (method)preset_new, (method)probe_loadbang, (method)probe_freebang);
  // The same handler answers both messages, so a freebang sent to a "tkill" is logged as
  // "loadbang" too.
  kill_class = make_class("tkill", (method)kill_new, (method)kill_loadbang, (method)kill_loadbang);
  // Built apart from make_class because it needs a free method for its words and answers only
  // bang.
  script_class = class_new("tscript", nullptr, (method)script_free, sizeof(Probe), nullptr, 0);
  class_addmethod(script_class, (method)script_bang, "bang", 0);
  class_register(gensym("box"), script_class);
  object_maker_addcreator(gensym("tscript"), (method)script_new, A_GIMME, 0);
}

std::string box_tag(t_box *b) {
  // A box without a separate object is itself the object. The class is compared before the cast,
  // since only these four classes have a tag to read.
  t_object *x = b->b_obj ? b->b_obj : (t_object *)b;
  t_class *c = object_class(x);
  if (c == probe_class || c == preset_class || c == kill_class || c == script_class) return ((Probe *)x)->tag->s_name;
  return object_classname(x)->s_name;
}

std::vector<t_box *> boxes_of(t_patcher *p) {
  std::vector<t_box *> out;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) out.push_back(b);
  return out;
}

std::vector<t_patchline *> cords_of(t_patcher *p) {
  std::vector<t_patchline *> out;
  for (t_patchline *l = p->p_firstline; l; l = l->l_next) out.push_back(l);
  return out;
}

// Sends a real bang and reads who logged it, so it tests delivery and not just the cord list.
// Whatever the log held is lost, and boxes that do not log "bang" are left out. An outlet number
// past the last gives an empty result.
std::vector<std::string> fanout_of(t_box *b, int outlet) {
  t_outlet *o = b->b_ob.o_outlet;
  for (int i = 0; o && i < outlet; i++) o = o->o_next;
  probe_log().clear();
  if (o) outlet_bang(o);
  std::vector<std::string> out;
  for (auto &line : probe_log())
    if (line.rfind("bang ", 0) == 0) out.push_back(line.substr(5));
  probe_log().clear();
  return out;
}

namespace {

// Stands in for the kel receiver that documents begin with.
t_object *kel_receiver() {
  static t_object *x = [] {
    t_class *c = class_new("test_kel", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, (method)nullfn, "v2", 0);
    class_register(gensym("nobox"), c);
    return object_alloc(c);
  }();
  return x;
}

}  // namespace

void document_kel_receiver() {
  if (!_sym_kel->s_thing) _sym_kel->s_thing = kel_receiver();
}

t_patcher *load_text(const std::string &s) {
  if (s.empty()) return nullptr;
  document_kel_receiver();
  return patcher_loadtext(s.data(), (t_atom_long)s.size());
}

t_patcher *load_fixture(const char *name) { return load_text(fixture_text(name)); }

std::vector<t_atom> atoms_of(const std::string &text) {
  // The size doubles as the limit given to the reader, so there is room for 256 atoms; the vector
  // is then cut to the number read.
  std::vector<t_atom> out(256);
  short n = 0;
  atoms_fromtext(text.c_str(), out.data(), (short)out.size(), &n);
  out.resize((size_t)n);
  return out;
}

void *send_text(void *x, const std::string &message) {
  std::vector<t_atom> atoms = atoms_of(message);
  // The first word is the selector and must be a symbol: "int 4" sends int with one atom, while
  // "4" or an empty text sends nothing and returns null.
  if (atoms.empty() || atoms[0].a_type != A_SYM) return nullptr;
  return typedmess(x, atoms[0].a_w.w_sym, (short)(atoms.size() - 1), atoms.data() + 1);
}

std::string fixture_text(const char *name) {
  // Binary mode keeps "\r\n" as stored. A file that cannot be opened reads as empty text, which
  // load_text turns into null.
  std::ifstream in(std::string(KEL_FIXTURES) + "/patcher/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string plain(std::string s) {
  // Removes only the "\r" and searches again from the start, so "a\r\r\n" ends as "a\n". A "\r"
  // with no "\n" after it stays.
  for (size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 1);
  return s;
}

t_box *box_tagged(t_patcher *p, const std::string &tag) {
  for (t_box *b : boxes_of(p))
    if (box_tag(b) == tag) return b;
  return nullptr;
}

void ProbePatcherTest::SetUp() {
  probe_classes_init();
  patcher_loadbegin();
  p = patcher_new(10, 10, 600, 400, 0);
}

void ProbePatcherTest::TearDown() {
  // Cleared first so that the binding does not outlive the patcher freed next. The load opened in
  // SetUp is closed last.
  _sym_P->s_thing = nullptr;
  freeobject(p);
  patcher_loadend();
}

t_box *ProbePatcherTest::probe(const char *tag, int x, int y) {
  t_atom a[7];
  // The atoms stand in the order of a "#P newex" line. The last one asks for one inlet, and the
  // outlet count is left out, so probe_make gives one.
  atom_setlong(a, x), atom_setlong(a + 1, y), atom_setlong(a + 2, 40), atom_setlong(a + 3, 196617);
  atom_setsym(a + 4, gensym("tprobe")), atom_setsym(a + 5, gensym(tag)), atom_setlong(a + 6, 1);
  return (t_box *)patcher_newex(p, gensym("newex"), 7, a);
}
