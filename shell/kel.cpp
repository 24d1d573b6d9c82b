// The kel object bound to "kel": the application's receiver for the scheduler and event-loop
// settings, option switches, font maps, box colours, MIDI and console diagnostics. Its file and
// application messages live in kel_files.cpp and kel_app.cpp.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "files/files_internal.h"
#include "files/objectfile.h"
#include "files/xpcoll.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "objects/midi/midi_internal.h"
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "toolbox/events.h"
#include "toolbox/fonts.h"

// Answers messages sent to the symbol kel by changing or reporting program-wide state. Setters
// either store into kel_settings, the record shared with the rest of the program, or pass the
// value to the module that owns it. Queries carry a symbol and answer through kel_reply, which
// sends a message to whatever object that symbol is bound to, so nothing comes back as a return
// value. kel_new ties it together: it resets the settings, registers the handlers between setup
// and class_end, then creates one instance and binds it to the symbol. Until then no message can
// arrive.
t_kelsettings kel_settings;

namespace {

// Null until kel_new has run; a non-null table is also what stops a second registration.
t_messlist *kel_table = nullptr;
t_object *kel_instance = nullptr;

void *kel_set(t_object *, double t) {
  systimer_settimertime(t);
  return nullptr;
}
void *kel_setsleep(t_object *, t_atom_long n) {
  // Zero is accepted; a negative value leaves the old setting in place without a message.
  if (n >= 0) kel_settings.sleep = n;
  return nullptr;
}
void *kel_getsleep(t_object *, t_symbol *s) {
  kel_replyint(s, kel_settings.sleep);
  return nullptr;
}
void *kel_seteventinterval(t_object *, t_atom_long n) {
  // Zero and negative intervals are dropped. The new value is stored before main_seteventtimer is
  // called, because that call takes no argument and the setting is the only place the number is
  // handed over.
  if (n > 0) {
    kel_settings.eventinterval = n;
    main_seteventtimer();
  }
  return nullptr;
}
void *kel_geteventinterval(t_object *, t_symbol *s) {
  kel_replyint(s, kel_settings.eventinterval);
  return nullptr;
}
void *kel_setslop(t_object *, double ms) {
  sched_setslop(ms);
  return nullptr;
}
void *kel_getslop(t_object *, t_symbol *s) {
  kel_replyfloat(s, sched_slop());
  return nullptr;
}
void *kel_setpollthrottle(t_object *, t_atom_long n) {
  sched_setpollthrottle(n);
  return nullptr;
}
void *kel_getpollthrottle(t_object *, t_symbol *s) {
  kel_replyint(s, sched_pollthrottle());
  return nullptr;
}
void *kel_setqueuethrottle(t_object *, t_atom_long n) {
  sched_setqueuethrottle(n);
  return nullptr;
}
void *kel_getqueuethrottle(t_object *, t_symbol *s) {
  kel_replyint(s, sched_queuethrottle());
  return nullptr;
}
void *kel_interval(t_object *, double ms) {
  // The range is inclusive, and a value outside it changes nothing: 0.5 or 25 leaves both the
  // setting and the running timer as they were. The setting and the timer are changed together so
  // that "sendinterval" reports the period last requested.
  if (ms >= 1 && ms <= 20) {
    kel_settings.timerperiod = ms;
    systimer_setinterval(ms);
  }
  return nullptr;
}
void *kel_sendinterval(t_object *, t_symbol *s) {
  kel_replyfloat(s, kel_settings.timerperiod);
  return nullptr;
}
void *kel_takedumpmess(t_object *) {
  kel_takedump();
  return nullptr;
}
void *kel_refreshrate(t_object *, double rate) {
  // The rate is per second but the setting is a period in milliseconds: a rate of 50 is stored as
  // 20. A rate of 0 is ignored, which avoids the division by zero.
  if (rate != 0) kel_settings.refreshperiod = 1000.0 / rate;
  return nullptr;
}
void *kel_getrefreshrate(t_object *, t_symbol *s) {
  // Turns the period back into a rate, so 20 ms is reported as 50. A period of 0 has no rate and
  // is reported as 0.
  kel_replyfloat(s, kel_settings.refreshperiod != 0 ? 1000.0 / kel_settings.refreshperiod : 0.0);
  return nullptr;
}
void *kel_enablerefresh(t_object *, t_atom_long n) {
  kel_settings.refreshenable = (char)(n != 0);
  return nullptr;
}
void *kel_getenablerefresh(t_object *, t_symbol *s) {
  kel_replyint(s, kel_settings.refreshenable);
  return nullptr;
}

// "debug": the verbose switch only; there is no debugger to stop in.
void *kel_debug(t_object *, t_atom_long n) {
  // The message is registered with A_DEFLONG, so a bare "debug" arrives with 0 and turns the
  // switch off.
  kel_verbose = (char)(n != 0);
  post(n ? "turning on debugging" : "turning off debugging");
  return nullptr;
}

// "preempt": overdrive follows the value, changed on the main thread.
void preempt_later(t_object *, t_symbol *, short, t_atom *argv) {
  // Reduced to 0 or 1 before the comparison, so "preempt 5" while overdrive is already on counts
  // as no change.
  const char on = (char)(argv[0].a_w.w_long != 0);
  if (on != kel_settings.overdrive) kel_setoverdrive(on);
}
void *kel_preempt(t_object *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  // Since the change waits in the low-priority queue, a "checkpreempt" sent straight after
  // "preempt" can still report the old state.
  defer_low(x, (method)preempt_later, nullptr, 1, &a);
  return nullptr;
}
void *kel_checkpreempt(t_object *, t_symbol *s) {
  kel_replyint(s, kel_settings.overdrive);
  return nullptr;
}

// The font maps of documents: names read are mapped through the load map, names written
// through the save map.
void *kel_fontmap(t_object *, t_symbol *from, t_symbol *to) {
  // In the four font map handlers the first argument picks the map, 0 for load and 1 for save, and
  // the last marks a generic entry.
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

void *kel_size(t_object *) {
  post("%ld symbols in memory", (long)symbol_count());
  return nullptr;
}

void *kel_counter(t_object *) {
  long gb = 0, fb = 0;
  // The same two variables are filled again for the second pool, so each pair has to be posted
  // before the next call.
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

// "boxcolor" index red green blue save: entries 1-15 of the box colours, 8-bit components;
// a save flag writes the colours to their preference file.
void *kel_boxcolor(t_object *, t_atom_long index, t_atom_long r, t_atom_long g, t_atom_long b, t_atom_long save) {
  // Index 0 can be read through "getboxcolor" but not set here; an index outside 1-15 is ignored.
  if (index < 1 || index > 15) return nullptr;
  // Widens 8-bit components to the 16 bits of RGBColor by putting them in the high byte: 255
  // becomes 65280. Components should stay within 0-255, since the cast keeps only 16 bits and 256
  // would wrap round to 0.
  const RGBColor rgb = {uint16_t(r * 256), uint16_t(g * 256), uint16_t(b * 256)};
  boxcolor_set((int16_t)index, &rgb);
  if (save) boxcolor_save();
  return nullptr;
}
void *kel_getboxcolor(t_object *, t_atom_long index, t_symbol *s) {
  if (index < 0 || index > 15) return nullptr;
  RGBColor rgb;
  box_getcolor(nullptr, (int16_t)index, &rgb);
  t_atom a[3];
  // The high byte undoes the scaling of "boxcolor": 65280 >> 8 is 255 again. The reply is one list
  // of red, green and blue.
  atom_setlong(a, rgb.red >> 8);
  atom_setlong(a + 1, rgb.green >> 8);
  atom_setlong(a + 2, rgb.blue >> 8);
  kel_reply(s, "list", 3, a);
  return nullptr;
}

void *kel_printsymvalue(t_object *, t_symbol *s) {
  // Only the pointer itself is printed, in hexadecimal and in decimal. It is never followed, so an
  // unbound symbol or a stale binding can be inspected too.
  const uintptr_t value = (uintptr_t)s->s_thing;
  post("%s value %" PRIxPTR " (%" PRIdPTR ")", s->s_name, value, (intptr_t)value);
  return nullptr;
}

// "goto" month day year: the Toolbox seconds of that date at midnight.
void *kel_goto(t_object *, t_atom_long month, t_atom_long day, t_atom_long year) {
  // Zeroing the record supplies the hour, minute and second that the message does not carry.
  DateTimeRec d{};
  d.year = (int16_t)year;
  d.month = (int16_t)month;
  d.day = (int16_t)day;
  uint32_t secs = 0;
  DateToSeconds(&d, &secs);
  // The seconds are printed in hexadecimal, without a prefix.
  post("%lx", (unsigned long)secs);
  return nullptr;
}

// How deeply object freeing is nested on this thread; not callable by message.
void *kel_withinfreeobject(t_object *) { return (void *)(intptr_t)freeobject_depth(); }

void *kel_setcontext(t_object *, t_atom_long n) {
  utils_setcontext(nullptr, n);
  return nullptr;
}
void *kel_usecontext(t_object *, t_atom_long n) {
  utils_usecontext((short)(n != 0));
  return nullptr;
}

// Whether a font of that name is installed: its number, else -1.
t_atom_long font_byname(t_symbol *name) {
  Str255 pname;
  // An empty name, or one that cannot be converted to a Pascal string, counts as not installed.
  if (!name->s_name[0] || tb_cstr_to_pstr(name->s_name, pname) != noErr) return -1;
  int16_t num = 0;
  GetFNum(pname, &num);
  if (num) return num;
  // 0 is also the answer for a name no font bears: only the system font's own name is font 0.
  Str255 zero;
  GetFontName(0, zero);
  // Byte 0 of a Pascal string is its length, so the lengths are compared first and then that many
  // characters. The match is exact: a name differing only in case from the system font's gives -1.
  return zero[0] == pname[0] && !std::memcmp(zero + 1, pname + 1, pname[0]) ? 0 : -1;
}

// "setoption" key value ...: the option switches; values are longs unless said otherwise, and
// an unknown key is ignored.
void *kel_setoption(t_object *, t_symbol *, long argc, t_atom *argv) {
  // A key without a value is ignored, so argv[1] exists for all the branches below.
  if (argc < 2 || argv[0].a_type != A_SYM) return nullptr;
  // gensym returns one symbol per name, which is why the keys can be compared by pointer.
  const t_symbol *key = argv[0].a_w.w_sym;
  const t_atom_long v = atom_getlong(argv + 1);
  const bool standalone = path_state().standalone;
  if (key == gensym("deffont")) {
    // The form is deffont, number, size and an optional font name. With "deffont 3 12 Foo" the
    // size becomes 12, and the font becomes Foo's own number if Foo is installed, otherwise 3. The
    // name wins because font numbers can differ between machines.
    if (argc < 3) return nullptr;
    t_atom_long font = v;
    if (argc > 3 && argv[3].a_type == A_SYM)
      if (const t_atom_long named = font_byname(argv[3].a_w.w_sym); named >= 0) font = named;
    kel_settings.deffont = font;
    kel_settings.deffontsize = atom_getlong(argv + 2);
  } else if (key == gensym("timerincrement")) {
    double ms = atom_getfloat(argv + 1);
    // Unlike "interval", this raises a low value to 1 instead of refusing it, and sets no upper
    // limit: 0.5 becomes 1 and 50 stays 50.
    kel_settings.timerperiod = ms < 1 ? 1 : ms;
    systimer_setinterval(kel_settings.timerperiod);
  } else if (key == gensym("overdrive")) {
    // Takes effect at once on the calling thread, whereas "preempt" defers the same change.
    kel_setoverdrive((char)(v != 0));
  } else if (key == gensym("allwindowsactive")) {
    kel_settings.allwindowsactive = (char)(v != 0);
  } else if (key == gensym("kelwindowvisible")) {
    kel_settings.kelwindowvisible = (char)(v != 0);
  } else if (key == gensym("drawmenubar")) {
    kel_settings.drawmenubar = (char)(v != 0);
  } else if (key == gensym("nomidisetup")) {
    kel_settings.nomidisetup = (char)(v != 0);
  } else if (key == gensym("noloadbangdisable")) {
    noloadbangdisable_set((short)(v != 0));
  } else if (key == gensym("cantclosetoplevelpatchers")) {
    xpcoll_setcantclosetoplevel((short)(v != 0));
  } else if (key == gensym("usesearchpath")) {
    // A standalone searches its own folders only when asked to.
    if (v && standalone) {
      path_addappfolder(1);
      path_addsupportfolder();
    }
  } else if (key == gensym("searchformissingfiles")) {
    // A standalone finds files outside its collective only when asked to.
    if (standalone) locatefile_setcollectiveonly((short)(v == 0));
  }
  return nullptr;
}

// "system windows ..." and "runtime n ...": the rest is a message to this object.
void *kel_system(t_object *x, t_symbol *, long argc, t_atom *argv) {
  // The first two atoms are the platform word and the selector; what follows becomes the
  // arguments. "system windows setsleep 5" thus acts as "setsleep 5", and any other platform word
  // drops the message silently, so one script can carry lines for several platforms.
  if (argc >= 2 && argv[0].a_type == A_SYM && argv[0].a_w.w_sym == gensym("windows") && argv[1].a_type == A_SYM)
    typedmess(x, argv[1].a_w.w_sym, (short)(argc - 2), argv + 2);
  return nullptr;
}
void *kel_runtime(t_object *x, t_symbol *, long argc, t_atom *argv) {
  // The leading number is a condition: "runtime 0 ..." is dropped, while a nonzero one sends the
  // rest on. "getruntime" answers 1 to match.
  if (argc >= 2 && argv[0].a_type == A_LONG && argv[0].a_w.w_long && argv[1].a_type == A_SYM)
    typedmess(x, argv[1].a_w.w_sym, (short)(argc - 2), argv + 2);
  return nullptr;
}
void *kel_getsystem(t_object *, t_symbol *s) {
  kel_reply(s, "windows", 0, nullptr);
  return nullptr;
}
void *kel_getruntime(t_object *, t_symbol *s) {
  kel_replyint(s, 1);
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

// Replies are dropped silently when there is no symbol, nothing is bound to it, or the bound
// object is no longer valid. The validity test must precede typedmess, as a binding can outlive
// its object.
void kel_reply(t_symbol *to, const char *selector, short argc, t_atom *argv) {
  if (!to || !to->s_thing || !object_isvalid(to->s_thing)) return;
  typedmess(to->s_thing, gensym(selector), argc, argv);
}
void kel_replyint(t_symbol *to, t_atom_long v) {
  t_atom a;
  atom_setlong(&a, v);
  kel_reply(to, "int", 1, &a);
}
void kel_replyfloat(t_symbol *to, double v) {
  t_atom a;
  atom_setfloat(&a, v);
  kel_reply(to, "float", 1, &a);
}

void kel_setoverdrive(char on) { kel_settings.overdrive = on; }

// For handlers that may be called from the timer's interrupt level but whose work belongs on the
// main thread, such as opening a browser from "launchbrowser".
void kel_tomainthread(t_object *x, method fn, t_symbol *s, short argc, t_atom *argv) {
  if (systimer_ininterrupt())
    defer_low(x, fn, s, argc, argv);
  else
    defer(x, fn, s, argc, argv);
}

short kelversion(void) { return kel_settings.version; }

void noloadbangdisable_set(short on) {
  // The flag lives both in the settings and in the loadbang code. Change it through this function,
  // or the getter will disagree with what loadbang does.
  kel_settings.noloadbangdisable = (char)(on != 0);
  loadbang_setnodisable(on != 0);
}
short noloadbangdisable_get(void) { return kel_settings.noloadbangdisable; }

void kel_setstandalone(short standalone) {
  // The two values differ only in bit 0x4000, which marks a standalone. Call this after kel_new,
  // which resets the whole settings record and would discard the version set here.
  kel_settings.version = (int16_t)(standalone ? 0x4454 : 0x454);
}

void kel_new(void) {
  // Later calls return here, keeping the current settings and the single instance.
  if (kel_table) return;
  kel_settings = t_kelsettings{};
  // Resets the loadbang code's own copy of the flag along with the settings record just cleared.
  loadbang_setnodisable(false);
  t_creatorentry creator{gensym("kel"), nullptr, {}};
  class_begin(&creator, gensym("kel"), 0, nullptr);
  setup(&kel_table, nullptr, nullptr, (short)sizeof(t_object), nullptr, 0);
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
  addmess((method)kel_preempt, "preempt", A_LONG, 0);
  addmess((method)kel_checkpreempt, "checkpreempt", A_SYM, 0);
  addmess((method)kel_takedumpmess, "takedump", 0);
  addmess((method)kel_refreshrate, "refreshrate", A_FLOAT, 0);
  addmess((method)kel_getrefreshrate, "getrefreshrate", A_SYM, 0);
  addmess((method)kel_enablerefresh, "enablerefresh", A_LONG, 0);
  addmess((method)kel_getenablerefresh, "getenablerefresh", A_SYM, 0);
  // These two calls add to the class now being built, so they must stay between setup and
  // class_end.
  kel_appmessages();
  kel_filemessages();
  addmess((method)kel_fontmap, "fontmap", A_SYM, A_SYM, 0);
  addmess((method)kel_genericfontmap, "genericfontmap", A_SYM, A_SYM, 0);
  addmess((method)kel_savefontmap, "savefontmap", A_SYM, A_SYM, 0);
  addmess((method)kel_genericsavefontmap, "genericsavefontmap", A_SYM, A_SYM, 0);
  addmess((method)kel_boxcolor, "boxcolor", A_LONG, A_LONG, A_LONG, A_LONG, A_LONG, 0);
  addmess((method)kel_getboxcolor, "getboxcolor", A_LONG, A_SYM, 0);
  addmess((method)kel_midi, "midi", A_GIMME, 0);
  addmess((method)kel_midilist, "midilist", 0);
  addmess((method)kel_setoption, "setoption", A_GIMME, 0);
  addmess((method)kel_system, "system", A_GIMME, 0);
  addmess((method)kel_getsystem, "getsystem", A_SYM, 0);
  addmess((method)kel_runtime, "runtime", A_GIMME, 0);
  addmess((method)kel_getruntime, "getruntime", A_SYM, 0);
  addmess((method)kel_debug, "debug", A_DEFLONG, 0);
  addmess((method)kel_counter, "counter", 0);
  addmess((method)kel_reset, "reset", 0);
  addmess((method)kel_size, "size", 0);
  addmess((method)kel_printsymvalue, "printsymvalue", A_SYM, 0);
  addmess((method)kel_goto, "goto", A_LONG, A_LONG, A_LONG, 0);
  addmess((method)kel_setcontext, "setcontext", A_LONG, 0);
  addmess((method)kel_usecontext, "usecontext", A_LONG, 0);
  addmess((method)kel_withinfreeobject, "within_freeobject", A_CANT, 0);
  // Accepted and without effect.
  for (const char *ignored : {"v2", "stop", "write", "start", "granularity", "enabledspstatus", "timerstats",
                              "setfinderwindowsize", "setcollwindowsize", "oblist", "buildcollective",
                              "buildplugin", "bpatcher", "modifiers", "macsmartquotes"})
    addmess((method)nullfn, ignored, A_GIMME, 0);
  addmess((method)nullfn, "int", A_LONG, 0);
  class_end(&kel_table);
  // The instance can be made only once class_end has completed the class. Binding it to the symbol
  // comes last, so a message never reaches a half-built receiver.
  kel_instance = (t_object *)newobject(kel_table);
  gensym("kel")->s_thing = kel_instance;
}
