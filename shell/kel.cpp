// The kel object bound to "kel": the application's receiver for quitting, the scheduler and
// event-loop settings, option switches, documents opened by name, collective decryptors and
// console diagnostics.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/files_internal.h"
#include "files/objectfile.h"
#include "files/xpcoll.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "objects/midi/midi_internal.h"
#include "shell/shell_internal.h"

t_kelsettings kel_settings;

namespace {

t_messlist *kel_table = nullptr;
t_object *kel_instance = nullptr;

// The getters' reply: the message to the object bound to the symbol, when it has that method.
void reply(t_symbol *to, const char *selector, t_atom *a, short n) {
  if (!to || !to->s_thing || !object_isvalid(to->s_thing)) return;
  typedmess(to->s_thing, gensym(selector), n, a);
}
void reply_int(t_symbol *to, t_atom_long v) {
  t_atom a;
  atom_setlong(&a, v);
  reply(to, "int", &a, 1);
}
void reply_float(t_symbol *to, double v) {
  t_atom a;
  atom_setfloat(&a, v);
  reply(to, "float", &a, 1);
}

void quit_deferred(t_object *, t_symbol *, short, t_atom *) { shell_quit(); }

void *kel_quit(t_object *x) {
  defer_low(x, (method)quit_deferred, nullptr, 0, nullptr);
  return nullptr;
}

void *kel_set(t_object *, double t) {
  systimer_settimertime(t);
  return nullptr;
}
void *kel_setsleep(t_object *, t_atom_long n) {
  if (n >= 0) kel_settings.sleep = n;
  return nullptr;
}
void *kel_getsleep(t_object *, t_symbol *s) {
  reply_int(s, kel_settings.sleep);
  return nullptr;
}
void *kel_seteventinterval(t_object *, t_atom_long n) {
  if (n > 0) {
    kel_settings.eventinterval = n;
    main_seteventtimer();
  }
  return nullptr;
}
void *kel_geteventinterval(t_object *, t_symbol *s) {
  reply_int(s, kel_settings.eventinterval);
  return nullptr;
}
void *kel_setslop(t_object *, double ms) {
  sched_setslop(ms);
  return nullptr;
}
void *kel_getslop(t_object *, t_symbol *s) {
  reply_float(s, sched_slop());
  return nullptr;
}
void *kel_setpollthrottle(t_object *, t_atom_long n) {
  sched_setpollthrottle(n);
  return nullptr;
}
void *kel_getpollthrottle(t_object *, t_symbol *s) {
  reply_int(s, sched_pollthrottle());
  return nullptr;
}
void *kel_setqueuethrottle(t_object *, t_atom_long n) {
  sched_setqueuethrottle(n);
  return nullptr;
}
void *kel_getqueuethrottle(t_object *, t_symbol *s) {
  reply_int(s, sched_queuethrottle());
  return nullptr;
}
void *kel_interval(t_object *, double ms) {
  if (ms >= 1 && ms <= 20) {
    kel_settings.timerperiod = ms;
    systimer_setinterval(ms);
  }
  return nullptr;
}
void *kel_sendinterval(t_object *, t_symbol *s) {
  reply_float(s, kel_settings.timerperiod);
  return nullptr;
}
void *kel_takedumpmess(t_object *) {
  kel_takedump();
  return nullptr;
}
void *kel_refreshrate(t_object *, double rate) {
  if (rate != 0) kel_settings.refreshperiod = 1000.0 / rate;
  return nullptr;
}
void *kel_getrefreshrate(t_object *, t_symbol *s) {
  reply_float(s, kel_settings.refreshperiod != 0 ? 1000.0 / kel_settings.refreshperiod : 0.0);
  return nullptr;
}
void *kel_enablerefresh(t_object *, t_atom_long n) {
  kel_settings.refreshenable = (char)(n != 0);
  return nullptr;
}
void *kel_getenablerefresh(t_object *, t_symbol *s) {
  reply_int(s, kel_settings.refreshenable);
  return nullptr;
}

// "debug": the verbose switch only; there is no debugger to stop in.
void *kel_debug(t_object *, t_atom_long n) {
  kel_verbose = (char)(n != 0);
  post(n ? "turning on debugging" : "turning off debugging");
  return nullptr;
}

void *kel_objectfile(t_object *, t_symbol *object, t_symbol *file) {
  objectfile_add(object, file);
  return nullptr;
}

// The font maps of documents: names read are mapped through the load map, names written
// through the save map.
void *kel_fontmap(t_object *, t_symbol *from, t_symbol *to) {
  fontmap_add(0, from, to, 0);
  return nullptr;
}
void *kel_genericfontmap(t_object *, t_symbol *from, t_symbol *to) {
  fontmap_add(0, from, to, 1);
  return nullptr;
}
void *kel_savefontmap(t_object *, t_symbol *from, t_symbol *to) {
  fontmap_add(1, from, to, 0);
  return nullptr;
}
void *kel_genericsavefontmap(t_object *, t_symbol *from, t_symbol *to) {
  fontmap_add(1, from, to, 1);
  return nullptr;
}

void *kel_paths(t_object *) {
  post("-- search paths:");
  path_postlist(path_list(PATH_LIST_SEARCH));
  post("-- current default paths:");
  path_postlist(path_defaultlist());
  return nullptr;
}

void *kel_size(t_object *) {
  post("%ld symbols in memory", (long)symbol_count());
  return nullptr;
}

void *kel_counter(t_object *) {
  long gb = 0, fb = 0;
  mempool_counters(kel_pool_a, &gb, &fb);
  post("s_util_heap_kel_mem: gb %ld, fb %ld", gb, fb);
  mempool_counters(kel_pool_b, &gb, &fb);
  post("s_util_heap_kel_16mem: gb %ld, fb %ld", gb, fb);
  return nullptr;
}

void *kel_reset(t_object *) {
  mempool_resetcounters(kel_pool_a);
  mempool_resetcounters(kel_pool_b);
  return nullptr;
}

// "setoption" key value: the switches the runtime without windows reads; others are kept by
// the layers that read them.
void *kel_setoption(t_object *, t_symbol *, long argc, t_atom *argv) {
  if (argc < 2 || argv[0].a_type != A_SYM) return nullptr;
  const t_symbol *key = argv[0].a_w.w_sym;
  const t_atom_long v = atom_getlong(argv + 1);
  if (key == gensym("timerincrement")) {
    double ms = atom_getfloat(argv + 1);
    kel_settings.timerperiod = ms < 1 ? 1 : ms;
    systimer_setinterval(kel_settings.timerperiod);
  } else if (key == gensym("overdrive")) {
    kel_settings.overdrive = (char)(v != 0);
  } else if (key == gensym("noloadbangdisable")) {
    kel_settings.noloadbangdisable = (char)(v != 0);
  } else if (key == gensym("cantclosetoplevelpatchers")) {
    xpcoll_setcantclosetoplevel((short)(v != 0));
  } else if (key == gensym("usesearchpath")) {
    // A standalone searches its own folders only when asked to.
    if (v && path_state().standalone) {
      path_addappfolder(1);
      path_addsupportfolder();
    }
  }
  return nullptr;
}

// "openfile" name file: a document found on the search path, loaded and bound to the name.
void *kel_openfile(t_object *, t_symbol *name, t_symbol *file) {
  if (name->s_thing) {
    error("openfile: %s: symbol in use", name->s_name);
    return nullptr;
  }
  static const t_fourcc types[] = {FILETYPE_KELB, FILETYPE_TEXT};
  char found[KEL_MAX_FILENAME];
  std::snprintf(found, sizeof found, "%s", file->s_name);
  short path = 0;
  t_fourcc type = 0;
  if (locatefile_extended(found, &path, &type, types, 2)) {
    error("openfile: %s: file not found", file->s_name);
    return nullptr;
  }
  if (t_object *p = fileload_type(found, path, type)) {
    typedmess(p, gensym("front"), 0, nullptr);
    name->s_thing = p;
  }
  return nullptr;
}

// "closefile" name: frees the patcher bound to the name.
void *kel_closefile(t_object *, t_symbol *name) {
  t_object *p = name->s_thing;
  if (!p || !object_isvalid(p) || !ispatcher(p)) {
    error("closefile: no patcher associated with %s", name->s_name);
    return nullptr;
  }
  name->s_thing = nullptr;
  freeobject(p);
  return nullptr;
}

// "externs": the classes that externals installed, with the folder each came from, by name.
void *kel_externs(t_object *) {
  post("Installed external objects:");
  t_atom_long count = 0;
  t_symbol **names = nullptr;
  class_namespace_getclasses(_sym_box, &count, &names);
  std::vector<t_symbol *> sorted(names, names + count);
  if (names) kel_freebytes(names, count * (t_atom_long)sizeof(t_symbol *));
  std::sort(sorted.begin(), sorted.end(),
            [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
  for (t_symbol *name : sorted) {
    t_class *c = class_findbyname(_sym_box, name);
    t_object *volume = c && c->c_sym == name ? class_extra_lookup(c, _sym_filevolume) : nullptr;
    if (!volume) continue;  // a class of the runtime's own, or a second name of one
    const short path = (short)(intptr_t)volume;
    char folder[KEL_MAX_PATH];
    if (path > 0 || xpcoll_isextractionfolder(path)) {
      post(" %s (installed from a collective)", name->s_name);
    } else if (!path_topathname(path, "", folder)) {
      const size_t n = std::strlen(folder);
      post(" %s%s%s", folder, n && folder[n - 1] == '/' ? "" : "/", name->s_name);
    }
  }
  return nullptr;
}

// "setencrypt" type class: the class that decrypts collective entries of that file type (its
// first four characters, blank-padded); no class removes the type's entry.
void *kel_setencrypt(t_object *, t_symbol *type, t_symbol *classname) {
  xpcoll_setencrypt(fileformat_typefromsymbol(type), classname);
  return nullptr;
}

// "system windows ..." and "runtime n ...": the rest is a message to this object.
void *kel_system(t_object *x, t_symbol *, long argc, t_atom *argv) {
  if (argc >= 2 && argv[0].a_type == A_SYM && argv[0].a_w.w_sym == gensym("windows") && argv[1].a_type == A_SYM)
    typedmess(x, argv[1].a_w.w_sym, (short)(argc - 2), argv + 2);
  return nullptr;
}
void *kel_runtime(t_object *x, t_symbol *, long argc, t_atom *argv) {
  if (argc >= 2 && argv[0].a_type == A_LONG && argv[0].a_w.w_long && argv[1].a_type == A_SYM)
    typedmess(x, argv[1].a_w.w_sym, (short)(argc - 2), argv + 2);
  return nullptr;
}
void *kel_getsystem(t_object *, t_symbol *s) {
  reply(s, "windows", nullptr, 0);
  return nullptr;
}
void *kel_getruntime(t_object *, t_symbol *s) {
  reply_int(s, 1);
  return nullptr;
}

// "midi selector ...": a message to the MIDI manager; "midilist": its port listing.
void *kel_midi(t_object *, t_symbol *, long argc, t_atom *argv) {
  sysmidi_message((short)argc, argv);
  return nullptr;
}
void *kel_midilist(t_object *) {
  sysmidi_list();
  return nullptr;
}

}  // namespace

short kelversion(void) { return kel_settings.version; }

void kel_setstandalone(short standalone) {
  kel_settings.version = (int16_t)(standalone ? 0x4454 : 0x454);
}

void kel_new(void) {
  if (kel_table) return;
  kel_settings = t_kelsettings{};
  t_creatorentry creator{gensym("kel"), nullptr, {}};
  class_begin(&creator, gensym("kel"), 0, nullptr);
  setup(&kel_table, nullptr, nullptr, (short)sizeof(t_object), nullptr, 0);
  addmess((method)kel_quit, "quit", 0);
  addmess((method)kel_set, "set", A_FLOAT, 0);
  addmess((method)kel_setsleep, "setsleep", A_LONG, 0);
  addmess((method)kel_getsleep, "getsleep", A_SYM, 0);
  addmess((method)kel_seteventinterval, "seteventinterval", A_LONG, 0);
  addmess((method)kel_geteventinterval, "geteventinterval", A_SYM, 0);
  addmess((method)kel_setslop, "setslop", A_FLOAT, 0);
  addmess((method)kel_getslop, "getslop", A_SYM, 0);
  addmess((method)kel_setpollthrottle, "setpollthrottle", A_LONG, 0);
  addmess((method)kel_getpollthrottle, "getpollthrottle", A_SYM, 0);
  addmess((method)kel_setqueuethrottle, "setqueuethrottle", A_LONG, 0);
  addmess((method)kel_getqueuethrottle, "getqueuethrottle", A_SYM, 0);
  addmess((method)kel_interval, "interval", A_FLOAT, 0);
  addmess((method)kel_sendinterval, "sendinterval", A_SYM, 0);
  addmess((method)kel_takedumpmess, "takedump", 0);
  addmess((method)kel_refreshrate, "refreshrate", A_FLOAT, 0);
  addmess((method)kel_getrefreshrate, "getrefreshrate", A_SYM, 0);
  addmess((method)kel_enablerefresh, "enablerefresh", A_LONG, 0);
  addmess((method)kel_getenablerefresh, "getenablerefresh", A_SYM, 0);
  addmess((method)kel_debug, "debug", A_DEFLONG, 0);
  addmess((method)kel_objectfile, "objectfile", A_SYM, A_SYM, 0);
  addmess((method)kel_paths, "paths", 0);
  addmess((method)kel_fontmap, "fontmap", A_SYM, A_SYM, 0);
  addmess((method)kel_genericfontmap, "genericfontmap", A_SYM, A_SYM, 0);
  addmess((method)kel_savefontmap, "savefontmap", A_SYM, A_SYM, 0);
  addmess((method)kel_genericsavefontmap, "genericsavefontmap", A_SYM, A_SYM, 0);
  addmess((method)kel_size, "size", 0);
  addmess((method)kel_counter, "counter", 0);
  addmess((method)kel_reset, "reset", 0);
  addmess((method)kel_setoption, "setoption", A_GIMME, 0);
  addmess((method)kel_setencrypt, "setencrypt", A_SYM, A_DEFSYM, 0);
  addmess((method)kel_openfile, "openfile", A_SYM, A_SYM, 0);
  addmess((method)kel_externs, "externs", 0);
  addmess((method)kel_closefile, "closefile", A_SYM, 0);
  addmess((method)kel_system, "system", A_GIMME, 0);
  addmess((method)kel_getsystem, "getsystem", A_SYM, 0);
  addmess((method)kel_runtime, "runtime", A_GIMME, 0);
  addmess((method)kel_getruntime, "getruntime", A_SYM, 0);
  addmess((method)kel_midi, "midi", A_GIMME, 0);
  addmess((method)kel_midilist, "midilist", 0);
  // Accepted and without effect.
  for (const char *ignored : {"v2", "stop", "write", "start", "granularity", "enabledspstatus", "timerstats"})
    addmess((method)nullfn, ignored, A_GIMME, 0);
  addmess((method)nullfn, "int", A_LONG, 0);
  class_end(&kel_table);
  kel_instance = (t_object *)newobject(kel_table);
  gensym("kel")->s_thing = kel_instance;
}
