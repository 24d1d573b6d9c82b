// The MIDI Setup window: a patcher window holding three embedded patchers loaded from the
// support documents "MidiSetup Input", "MidiSetup Output" and "MidiSetup Buttons". The list
// panels have a row of named boxes per port (enable switch, name, letter, channel offset / 16)
// that the window fills from the port lists; their controls send the MIDI manager's messages
// to #SM.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kel/kel_wind.h"
#include "objects/midi/midisetup.h"
#include "patcher/patcher_internal.h"

namespace {

constexpr int kRow = 21;
constexpr int kWidth = 588;
constexpr int kPanelWidth = 260;
constexpr int kNameMax = 30;

// The window's record: told "pclose" when its patcher goes, so the panels are forgotten then.
struct MidiSetup {
  t_object ob;
  t_patcher *patcher;
  t_box *inputs, *outputs;  // the list panels, or null
};

t_class *setup_class = nullptr;
MidiSetup *open_setup = nullptr;
int16_t setup_left = 0, setup_top = 0;  // where the window opens

void *setup_pclose(MidiSetup *x, t_patcher *p) {
  if (p != x->patcher) return nullptr;
  x->patcher = nullptr;
  x->inputs = x->outputs = nullptr;
  if (open_setup == x) open_setup = nullptr;
  freeobject(&x->ob);
  return nullptr;
}

bool classinit() {
  if (setup_class) return true;
  t_class *c = class_new("midisetup", nullptr, nullptr, sizeof(MidiSetup), nullptr, 0);
  if (!c) return false;
  class_addmethod(c, (method)setup_pclose, "pclose", A_CANT, 0);
  class_register(gensym("nobox"), c);
  setup_class = c;
  return true;
}

// An embedded patcher loading the support document with the argument 0.
t_box *panel(t_patcher *p, int left, int top, int width, int height, const char *file) {
  t_atom args[3];
  atom_setsym(args, gensym(file));
  atom_setlong(args + 1, 0);  // flags: loaded from its file
  atom_setlong(args + 2, 0);
  return bpatcher_new(p, left, top, width, height, 0, 0, 3, args);
}

t_patcher *contents(t_box *b) {
  if (!b || !object_isvalid(b)) return nullptr;
  t_atom_long index = 0;
  void *c = object_subpatcher(b, &index, nullptr);
  return ispatcher(c) ? (t_patcher *)c : nullptr;
}

// "set" to the panel's box of that name, when a box bears it.
void set_named(t_patcher *c, const char *format, long n, short argc, t_atom *argv) {
  char name[64];
  std::snprintf(name, sizeof name, format, n);
  if (t_box *b = patcher_getnamedbox(c, gensym(name))) typedmess(box_object(b), gensym("set"), argc, argv);
}

// A port's name as the words a comment shows (a name of blanks only shows as nothing).
short name_words(const char *name, t_atom *words, short most) {
  short count = 0;
  char word[kNameMax + 1];
  for (const char *at = name; *at && count < most;) {
    while (*at == ' ') at++;
    size_t length = 0;
    while (at[length] && at[length] != ' ') length++;
    if (!length) break;
    std::snprintf(word, sizeof word, "%.*s", int(length), at);
    atom_setsym(words + count++, gensym(word));
    at += length;
  }
  return count;
}

void fill(t_box *panelbox, bool input) {
  t_patcher *c = contents(panelbox);
  if (!c) return;
  const char *kind = input ? "input" : "output";
  char format[4][32];
  std::snprintf(format[0], sizeof format[0], "%s-enable-%%ld", kind);
  std::snprintf(format[1], sizeof format[1], "%s-name-%%ld", kind);
  std::snprintf(format[2], sizeof format[2], "%s-abbrev-%%ld", kind);
  std::snprintf(format[3], sizeof format[3], "%s-offset-%%ld", kind);
  const std::vector<t_sysmidi_port *> ports = sysmidi_ports(input);
  for (size_t i = 0; i < ports.size(); i++) {
    const t_sysmidi_port *port = ports[i];
    const long n = long(i) + 1;
    t_atom a;
    atom_setlong(&a, port->p_enabled);
    set_named(c, format[0], n, 1, &a);
    // Shown cut to its first 30 characters.
    char name[kNameMax + 1];
    std::snprintf(name, sizeof name, "%s", port->p_name ? port->p_name->s_name : "");
    t_atom words[kNameMax];
    set_named(c, format[1], n, name_words(name, words, kNameMax), words);
    atom_setlong(&a, port->p_abbrev);
    set_named(c, format[2], n, 1, &a);
    atom_setlong(&a, port->p_offset / 16);
    set_named(c, format[3], n, 1, &a);
  }
}

}  // namespace

void sysmidi_opensetup(void) {
  t_object *manager = gensym("#SM")->s_thing;
  if (!manager) return;
  if (open_setup && open_setup->patcher && open_setup->patcher->p_wind) {
    wind_vis(open_setup->patcher->p_wind);
    return;
  }
  if (!classinit()) return;
  const size_t ins = sysmidi_ports(true).size(), outs = sysmidi_ports(false).size();
  const int rows = int(std::max(ins, outs));
  auto *x = (MidiSetup *)object_alloc(setup_class);
  if (!x) return;
  x->inputs = x->outputs = nullptr;
  // Made outside any load: the patcher being built (if any) stays the current one.
  t_object *enclosing = _sym_P->s_thing, *box = _sym_B->s_thing;
  t_patcher *p = patcher_new(setup_left, setup_top, int16_t(setup_left + kWidth), int16_t(rows * kRow + 100), 0);
  _sym_P->s_thing = enclosing;
  if (!p) {
    freeobject(&x->ob);
    return;
  }
  x->patcher = p;
  open_setup = x;
  // The manager owns the window (its "pclose" comes when the patcher goes), and so does the
  // record that remembers the panels.
  p->p_owner = manager;
  p->p_owner2 = &x->ob;
  patcher_markownfile(p);
  // No grow box, and so no scroll bars.
  t_atom a[2];
  atom_setsym(a, gensym("flags"));
  atom_setsym(a + 1, gensym("nogrow"));
  typedmess(&p->p_ob, gensym("window"), 2, a);
  atom_setsym(a, gensym("exec"));
  typedmess(&p->p_ob, gensym("window"), 1, a);
  if (p->p_wind) wind_filename(p->p_wind, "MIDI Setup", 0, -1);
  if (ins) x->inputs = panel(p, 20, 0, kPanelWidth, int(ins) * kRow + 30, "MidiSetup Input.pat");
  if (outs) x->outputs = panel(p, 300, 0, kPanelWidth, int(outs) * kRow + 30, "MidiSetup Output.pat");
  panel(p, 20, rows * kRow + 50, 440, 30, "MidiSetup Buttons.pat");
  _sym_B->s_thing = box;
  fill(x->inputs, true);
  fill(x->outputs, false);
  if (p->p_wind) wind_vis(p->p_wind);
}

void sysmidi_refreshsetup(void) {
  if (!open_setup || !open_setup->patcher) return;
  fill(open_setup->inputs, true);
  fill(open_setup->outputs, false);
}

t_wind *sysmidi_setupwindow(void) {
  t_wind *w = open_setup && open_setup->patcher ? open_setup->patcher->p_wind : nullptr;
  return w && w->w_vis ? w : nullptr;
}

t_patcher *sysmidi_setuppatcher(void) { return open_setup ? open_setup->patcher : nullptr; }

void sysmidi_closesetup(void) {
  if (open_setup && open_setup->patcher && ispatcher(open_setup->patcher)) freeobject(&open_setup->patcher->p_ob);
  open_setup = nullptr;
}
