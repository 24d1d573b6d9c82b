// The MIDI manager bound to #SM: loading the drivers, the driver and port lists, the exported
// port calls, and the messages of the MIDI Setup window and of the preference files.
#include <cstring>
#include <string>

#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "kernel/kernel_internal.h"
#include "objects/midi/midi_internal.h"
#include "objects/midi/midisetup.h"
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"

const char *const sysmidi_defaultdriver = "midi_mme";

namespace {

struct t_sysmidi {
  t_object ob;
};

// The manager's state. Port lists change under the MIDI lock (driver threads check the ports
// they enqueue for against the input list); the rest is the main thread's.
struct MidiState {
  t_sysmidi *manager = nullptr;
  int32_t inchannels = 16, outchannels = 16;
  std::vector<t_sysmidi_driver *> drivers;
  std::vector<t_sysmidi_port *> inputs, outputs;
  // Deleted ports, freed once no delivery can be using them (see midi_freedeadports).
  std::vector<t_sysmidi_port *> dead;
  int16_t nextid = 0;
  bool portsopened = false;
  // The driver files tried at start-up, by full name: the default driver's search may find a
  // file of the "mididrivers" folder again, and making a driver that has no device twice costs
  // its whole set-up twice.
  std::vector<std::string> tried;
  long made = 0;  // driver objects made (tests)
};
MidiState state;
t_messlist *sysmidi_class = nullptr;

t_symbol *sym(const char *s) { return gensym(s); }

std::vector<t_sysmidi_port *> &list_of(bool input) { return input ? state.inputs : state.outputs; }

// A direction symbol: "innum" the input list, any other the output list.
bool is_input(t_symbol *direction) { return direction == sym("innum"); }

template <typename F>
F driver_method(t_object *driver, const char *name) {
  return (F)zgetfn(driver, sym(name));
}

// ---- Loading drivers ----------------------------------------------------------------------

// A driver's file types, by which it is found and its suffix stripped; a driver folder's
// files may also be of type AAxL.
constexpr t_fourcc kDriverTypes[2] = {FILETYPE_EXTERNAL, TB_FOURCC('?', '?', '?', '?')};
bool is_drivertype(t_fourcc type) {
  return type == kDriverTypes[0] || type == kDriverTypes[1] || type == TB_FOURCC('A', 'A', 'x', 'L');
}

void load_driver(const char *filename, short path) {
  char full[KEL_MAX_PATH];
  if (!path_topathname(path, filename, full)) {
    for (const std::string &t : state.tried)
      if (t == full) return;
    state.tried.emplace_back(full);
  }
  char stem[KEL_MAX_FILENAME];
  std::snprintf(stem, sizeof stem, "%s", filename);
  fileformat_stripsuffix(stem, kDriverTypes, 2);
  t_symbol *cls = sym(stem);
  // A class already registered (the driver loaded before) is made again without a reload.
  if (!class_findbyname(_sym_box, cls) && loader_loadexternal(filename, path, cls)) return;
  t_symbol *di = sym("#SM_DI");
  t_object *bound = di->s_thing;
  di->s_thing = (t_object *)state.manager;
  bool found = false;
  auto *x = (t_object *)objectmaker_newbyclass(cls, 0, nullptr, &found);
  di->s_thing = bound;
  if (x) state.made++;
  if (!x) return;
  auto info = driver_method<sysmidi_drivermethod>(x, "mididriverinfo");
  if (!info) {
    freeobject(x);
    return;
  }
  auto *d = (t_sysmidi_driver *)x;
  info(x);
  if (!d->d_ready) {
    freeobject(x);
    return;
  }
  if (auto setupfn = driver_method<sysmidi_setupmethod>(x, "setup")) setupfn(x, (t_object *)state.manager);
  state.drivers.push_back(d);
  post("after setting up %s we have %ld inputs %ld outputs!", stem, (long)state.inputs.size(),
       (long)state.outputs.size());
  sysmidi_prefsread(d);
}

// Loads every driver file of the folder; whether one was seen.
void load_folder(short path) {
  void *folder = path_openfolder(path);
  if (!folder) return;
  std::vector<std::string> names;
  t_fourcc type = 0;
  char name[KEL_MAX_FILENAME];
  while (path_foldernextfile(folder, &type, name))
    if (is_drivertype(type)) names.emplace_back(name);
  path_closefolder(folder);
  for (const std::string &n : names) load_driver(n.c_str(), path);
}

// ---- Messages -----------------------------------------------------------------------------

t_sysmidi_port *port_at(bool input, t_atom_long index) {
  auto &l = list_of(input);
  return index >= 0 && (size_t)index < l.size() ? l[(size_t)index] : nullptr;
}

void *sm_autosetup(t_sysmidi *) {
  for (bool input : {true, false}) {
    auto &l = list_of(input);
    for (size_t i = 0; i < l.size(); i++) {
      l[i]->p_abbrev = (int16_t)(i + 1);
      l[i]->p_offset = (int16_t)(16 * i);
    }
  }
  sysmidi_refreshsetup();
  return nullptr;
}

// The window runs on the main thread.
void *sm_doopen(t_sysmidi *) { return sysmidi_opensetup(), nullptr; }
void *sm_open(t_sysmidi *x) { return defer_low(x, (method)sm_doopen, nullptr, 0, nullptr); }

void *sm_revert(t_sysmidi *) {
  post("sysmidi: revert");
  return nullptr;
}

void *sm_systemsetup(t_sysmidi *) {
  for (t_sysmidi_driver *d : state.drivers)
    if (auto f = driver_method<sysmidi_drivermethod>(&d->d_ob, "setupdialog")) f(&d->d_ob);
  return nullptr;
}

void *sm_abbrev(t_sysmidi *, t_symbol *dir, t_atom_long index, t_atom_long letter) {
  if (state.drivers.empty()) return nullptr;
  if (t_sysmidi_port *p = port_at(is_input(dir), index)) p->p_abbrev = (int16_t)letter;
  return nullptr;
}
void *sm_offset(t_sysmidi *, t_symbol *dir, t_atom_long index, t_atom_long offset) {
  if (state.drivers.empty()) return nullptr;
  if (t_sysmidi_port *p = port_at(is_input(dir), index)) p->p_offset = (int16_t)offset;
  return nullptr;
}
void *sm_portabbrev(t_sysmidi *, t_symbol *dir, t_symbol *name, t_atom_long letter) {
  if (state.drivers.empty()) return nullptr;
  if (t_sysmidi_port *p = sysmidi_portnamed(name, is_input(dir))) p->p_abbrev = (int16_t)letter;
  return nullptr;
}
void *sm_portoffset(t_sysmidi *, t_symbol *dir, t_symbol *name, t_atom_long offset) {
  if (state.drivers.empty()) return nullptr;
  if (t_sysmidi_port *p = sysmidi_portnamed(name, is_input(dir))) p->p_offset = (int16_t)offset;
  return nullptr;
}

void enable_port(t_sysmidi_port *p, t_atom_long enable) {
  if (!p) return;
  const char previous = p->p_enabled;
  p->p_enabled = (char)(enable != 0);
  if (auto f = driver_method<sysmidi_enablemethod>(p->p_driver, "portenable")) f(p->p_driver, p, previous);
}
void *sm_portenable(t_sysmidi *, t_symbol *name, t_atom_long enable, t_atom_long output) {
  if (!state.drivers.empty()) enable_port(sysmidi_portnamed(name, output == 0), enable);
  return nullptr;
}
void *sm_enable(t_sysmidi *, t_atom_long index, t_atom_long enable) {
  if (!state.drivers.empty()) enable_port(port_at(true, index), enable);
  return nullptr;
}
void *sm_outenable(t_sysmidi *, t_atom_long index, t_atom_long enable) {
  if (!state.drivers.empty()) enable_port(port_at(false, index), enable);
  return nullptr;
}

t_sysmidi_driver *driver_named(t_symbol *name) {
  for (t_sysmidi_driver *d : state.drivers)
    if (d->d_name == name) return d;
  return nullptr;
}

void *sm_createport(t_sysmidi *, t_symbol *s, long argc, t_atom *argv) {
  const bool input = s == sym("createinport");
  if (argc <= 0) return error("sysmidi: %s: missing arguments", s->s_name), nullptr;
  if (argv[0].a_type != A_SYM) return error("sysmidi: %s: bad arguments", s->s_name), nullptr;
  t_symbol *name = argv[0].a_w.w_sym;
  if (sysmidi_portnamed(name, input))
    return error("sysmidi: %s: port %s already exists", s->s_name, name->s_name), nullptr;
  t_symbol *dname = argc > 1 && argv[1].a_type == A_SYM ? argv[1].a_w.w_sym : sym(sysmidi_defaultdriver);
  t_sysmidi_driver *d = driver_named(dname);
  if (!d) return error("sysmidi: %s: no driver %s", s->s_name, dname->s_name), nullptr;
  if (!zgetfn(&d->d_ob, s))
    return error("sysmidi: %s: %s does not support dynamic port creation", s->s_name, d->d_name->s_name), nullptr;
  typedmess(&d->d_ob, s, (short)argc, argv);
  return nullptr;
}

// "createport <innum|outnum> <name>", from a preference file: the port is made again through
// the driver whose file is being read (bound to #MD), else the default driver.
void *sm_prefcreateport(t_sysmidi *x, t_symbol *dir, t_symbol *name) {
  const bool input = is_input(dir);
  if (sysmidi_portnamed(name, input)) return nullptr;
  auto *d = (t_sysmidi_driver *)sym("#MD")->s_thing;
  bool known = false;
  for (t_sysmidi_driver *each : state.drivers) known = known || each == d;
  t_atom args[2];
  atom_setsym(args, name);
  atom_setsym(args + 1, known ? d->d_name : sym(sysmidi_defaultdriver));
  t_symbol *sel = sym(input ? "createinport" : "createoutport");
  // Quiet when the driver cannot make ports: the line stays without effect.
  t_sysmidi_driver *target = driver_named(args[1].a_w.w_sym);
  if (target && zgetfn(&target->d_ob, sel)) sm_createport(x, sel, 2, args);
  return nullptr;
}

void *sm_deleteport(t_sysmidi *, t_symbol *s, long argc, t_atom *argv) {
  const bool input = s == sym("deleteinport");
  if (argc <= 0) return error("sysmidi: %s: missing arguments", s->s_name), nullptr;
  if (argv[0].a_type != A_SYM) return error("sysmidi: %s: bad arguments", s->s_name), nullptr;
  t_symbol *name = argv[0].a_w.w_sym;
  t_sysmidi_port *p = sysmidi_portnamed(name, input);
  if (!p) return error("sysmidi: %s: no port %s", s->s_name, name->s_name), nullptr;
  auto f = (sysmidi_deletemethod)zgetfn(p->p_driver, s);
  if (!f) return error("sysmidi: %s: driver doesn't delete ports", s->s_name), nullptr;
  t_atom_long result = 0;
  f(p->p_driver, p, input, &result);
  if (!result) return error("sysmidi: %s: port %s cannot be deleted", s->s_name, name->s_name), nullptr;
  p->p_marked = 1;
  sysmidi_deletemarked(input);
  return nullptr;
}

void driver_deferred(t_object *driver, t_symbol *s, short argc, t_atom *argv) { typedmess(driver, s, argc, argv); }

void *sm_driver(t_sysmidi *, t_symbol *, long argc, t_atom *argv) {
  if (argc <= 0) return nullptr;
  if (argv[0].a_type != A_SYM) return error("sysmidi_driver: bad message"), nullptr;
  sysmidi_openports();
  t_symbol *sel = argv[0].a_w.w_sym;
  for (t_sysmidi_driver *d : state.drivers)
    if (zgetfn(&d->d_ob, sel)) defer(&d->d_ob, (method)driver_deferred, sel, (short)(argc - 1), argv + 1);
  return nullptr;
}

void make_class() {
  if (sysmidi_class) return;
  t_creatorentry creator{sym("sysmidi"), nullptr, {}};
  class_begin(&creator, sym("sysmidi"), 0, nullptr);
  setup(&sysmidi_class, nullptr, nullptr, (short)sizeof(t_sysmidi), nullptr, 0);
  addmess((method)sm_autosetup, "autosetup", 0);
  addmess((method)sm_revert, "revert", 0);
  addmess((method)sm_systemsetup, "systemsetup", 0);
  addmess((method)sm_open, "open", 0);
  addmess((method)nullfn, "pclose", A_CANT, 0);
  addmess((method)sm_abbrev, "abbrev", A_SYM, A_LONG, A_LONG, 0);
  addmess((method)sm_offset, "offset", A_SYM, A_LONG, A_LONG, 0);
  addmess((method)sm_portabbrev, "portabbrev", A_SYM, A_SYM, A_LONG, 0);
  addmess((method)sm_portoffset, "portoffset", A_SYM, A_SYM, A_LONG, 0);
  addmess((method)sm_portenable, "portenable", A_SYM, A_LONG, A_DEFLONG, 0);
  addmess((method)sm_enable, "enable", A_LONG, A_LONG, 0);
  addmess((method)sm_outenable, "outenable", A_LONG, A_LONG, 0);
  addmess((method)nullfn, "driverselect", A_DEFSYM, 0);
  addmess((method)sm_createport, "createinport", A_GIMME, 0);
  addmess((method)sm_createport, "createoutport", A_GIMME, 0);
  addmess((method)sm_prefcreateport, "createport", A_SYM, A_SYM, 0);
  addmess((method)sm_deleteport, "deleteinport", A_GIMME, 0);
  addmess((method)sm_deleteport, "deleteoutport", A_GIMME, 0);
  addmess((method)sm_driver, "driver", A_GIMME, 0);
  class_end(&sysmidi_class);
}

int queue_active() { return state.manager && !state.drivers.empty(); }
const sched_midisource midi_source = {queue_active, midiqueue_takeone, sysmidi_stop};

void free_port(t_sysmidi_port *p) { delete p; }

}  // namespace

// ---- The manager's life ---------------------------------------------------------------------

void sysmidi_init(void) {
  if (state.manager) return;
  make_class();
  if (!sysmidi_class) return;
  state.manager = (t_sysmidi *)newobject(sysmidi_class);
  if (!state.manager) return;
  sym("#SM")->s_thing = (t_object *)state.manager;
  sym("#MD");
  sym("#SM_DI");
  state.inchannels = state.outchannels = 16;
  midiqueue_init();
  sched_setmidisource(&midi_source);
  short folder = 0;
  if (!path_sysnameinpath("mididrivers", &folder)) load_folder(folder);
  if (state.drivers.empty()) {
    // Only the default driver's own file: other files beside it on the search path are not
    // run on its account.
    char name[KEL_MAX_FILENAME];
    std::snprintf(name, sizeof name, "%s", sysmidi_defaultdriver);
    short path = 0;
    t_fourcc type = 0;
    // Its class registered means its file was loaded from the folder already and found no
    // device: another copy on the search path would only be made again, so the search (every
    // folder of the path) is spared.
    if (!class_findbyname(_sym_box, sym(sysmidi_defaultdriver)) &&
        !locatefile_extended(name, &path, &type, kDriverTypes, 2))
      load_driver(name, path);
  }
  // No driver ready (none found, or none of those found has a device): the runtime goes on
  // without MIDI and says so.
  if (state.drivers.empty()) {
    error("No midi driver folder or default driver");
    return;
  }
  state.inchannels = (int32_t)(16 * state.inputs.size());
  state.outchannels = (int32_t)(16 * state.outputs.size());
}

void sysmidi_stop(void) {
  for (t_sysmidi_driver *d : state.drivers) sysmidi_prefswrite(d);
  for (t_sysmidi_driver *d : state.drivers)
    if (auto f = driver_method<sysmidi_drivermethod>(&d->d_ob, "stop")) f(&d->d_ob);
}

void sysmidi_reset(void) {
  sysmidi_closesetup();
  sched_setmidisource(nullptr);
  for (t_sysmidi_driver *d : state.drivers)
    if (auto f = driver_method<sysmidi_drivermethod>(&d->d_ob, "stop")) f(&d->d_ob);
  for (t_sysmidi_driver *d : state.drivers) freeobject(d);
  {
    std::lock_guard<std::recursive_mutex> g(midi_lock());
    for (t_sysmidi_port *p : state.inputs) free_port(p);
    for (t_sysmidi_port *p : state.outputs) free_port(p);
    state.inputs.clear();
    state.outputs.clear();
    midi_freedeadports();
  }
  midiqueue_free();
  if (state.manager) {
    if (sym("#SM")->s_thing == (t_object *)state.manager) sym("#SM")->s_thing = nullptr;
    freeobject(state.manager);
  }
  state = MidiState{};
}

int sysmidi_hasdrivers(void) { return !state.drivers.empty(); }
long sysmidi_driversmade(void) { return state.made; }
int32_t sysmidi_inchannels(void) { return state.manager ? state.inchannels : 16; }
int32_t sysmidi_outchannels(void) { return state.manager ? state.outchannels : 16; }
std::vector<t_sysmidi_port *> sysmidi_ports(bool input) { return list_of(input); }
std::vector<t_sysmidi_driver *> sysmidi_drivers(void) { return state.drivers; }

t_sysmidi_port *sysmidi_portnamed(t_symbol *name, bool input) {
  for (t_sysmidi_port *p : list_of(input))
    if (p->p_name == name) return p;
  return nullptr;
}

void sysmidi_openports(void) {
  if (!state.manager || state.portsopened) return;
  state.portsopened = true;
  for (t_sysmidi_driver *d : state.drivers)
    if (auto f = driver_method<sysmidi_drivermethod>(&d->d_ob, "openports")) f(&d->d_ob);
}

void sysmidi_list(void) {
  if (!state.manager) return;
  for (bool input : {true, false}) {
    post(input ? "input ports" : "output ports");
    long i = 1;
    for (t_sysmidi_port *p : list_of(input)) {
      auto *d = (t_sysmidi_driver *)p->p_driver;
      const char letter = p->p_abbrev >= 1 && p->p_abbrev <= 26 ? (char)('a' + p->p_abbrev - 1) : '-';
      post(" %ld -- %s (%s) %c %ld %ld %ld", i++, p->p_name->s_name, d && d->d_name ? d->d_name->s_name : "",
           letter, (long)(intptr_t)p->p_driverdata, (long)p->p_id, (long)p->p_offset);
    }
  }
}

void sysmidi_message(short argc, t_atom *argv) {
  if (!state.manager || argc <= 0 || argv[0].a_type != A_SYM) return;
  typedmess(state.manager, argv[0].a_w.w_sym, (short)(argc - 1), argv + 1);
}

// ---- Exported port calls --------------------------------------------------------------------

extern "C" {

t_sysmidi_port *sysmidi_createport(int16_t id, void *driverdata, t_symbol *name, t_object *driver, int16_t input,
                                   int16_t flags) {
  if (!state.manager || !name) return nullptr;
  // Names are unique within a list: a second port of a name is refused.
  if (sysmidi_portnamed(name, input != 0)) return nullptr;
  auto *p = new t_sysmidi_port{};
  p->p_name = name;
  p->p_driver = driver;
  p->p_driverdata = driverdata;
  p->p_id = id;
  p->p_enabled = (char)((flags & SYSMIDI_ENABLED) != 0);
  p->p_dynamic = (char)((flags & SYSMIDI_DYNAMIC) != 0);
  p->p_saved = (char)((flags & SYSMIDI_SAVED) != 0);
  p->p_reserved3 = -1;
  std::lock_guard<std::recursive_mutex> g(midi_lock());
  list_of(input != 0).push_back(p);
  return p;
}

int16_t sysmidi_uniqueid(void) { return ++state.nextid; }

t_sysmidi_port *sysmidi_idtoport(int16_t id, int16_t input) { return midi_porttoid(id, input != 0); }

t_symbol *sysmidi_indextoname(t_atom_long index, int16_t input) {
  if (!state.manager) return nullptr;
  t_sysmidi_port *p = port_at(input != 0, index);
  return p ? p->p_name : nullptr;
}

void sysmidi_iterate(void (*fn)(t_sysmidi_port *, void *), void *arg, int16_t input) {
  if (!fn) return;
  for (t_sysmidi_port *p : sysmidi_ports(input != 0)) fn(p, arg);
}

void sysmidi_deletemarked(int16_t input) {
  auto &l = list_of(input != 0);
  for (;;) {
    t_sysmidi_port *p = nullptr;
    {
      std::lock_guard<std::recursive_mutex> g(midi_lock());
      for (size_t i = 0; i < l.size() && !p; i++)
        if (l[i]->p_marked) {
          p = l[i];
          l.erase(l.begin() + (std::ptrdiff_t)i);
        }
    }
    if (!p) return;
    // Records of the port still queued are dropped when they leave the queue: it holds port
    // ids, and this one is no longer in the list.
    midilist_portdeleted(p, input != 0);
    // A port deleted by what a delivery of its own record set off is still in use until that
    // delivery ends.
    std::lock_guard<std::recursive_mutex> g(midi_lock());
    state.dead.push_back(p);
  }
}

t_atom_long sysmidi_numinports(void) { return state.manager ? (t_atom_long)state.inputs.size() : 1; }
t_atom_long sysmidi_numoutports(void) { return state.manager ? (t_atom_long)state.outputs.size() : 1; }

}  // extern "C"

t_sysmidi_port *midi_porttoid(int16_t id, bool input) {
  for (t_sysmidi_port *p : list_of(input))
    if (p->p_id == id) return p;
  return nullptr;
}

t_sysmidi_port *midi_portatoffset(int64_t offset, bool input) {
  for (t_sysmidi_port *p : list_of(input))
    if (p->p_offset == offset) return p;
  return nullptr;
}

bool midi_isinputport(const t_sysmidi_port *p) {
  for (t_sysmidi_port *each : state.inputs)
    if (each == p) return true;
  return false;
}

void midi_freedeadports(void) {
  std::lock_guard<std::recursive_mutex> g(midi_lock());
  for (t_sysmidi_port *p : state.dead) free_port(p);
  state.dead.clear();
}
