// The MIDI preference file of each driver, "midi@<driver>.txt" in the preferences folder:
// written at quit (replacing the old file only once the new one is complete) and evaluated
// when the driver is loaded, with #MD bound to the driver.
#include <cstdio>
#include <cstring>

#include "kel/kel_filedialog.h"
#include "kel/kel_path.h"
#include "objects/midi/midi_internal.h"

namespace {

t_symbol *sym(const char *s) { return gensym(s); }

// Evaluates a text file of the folder when it exists; whether it did.
bool eval_file(const char *name, short path) {
  t_fileinfo info;
  if (path_fileinfo(name, path, &info)) return false;
  t_binbuf *b = binbuf_new();
  if (!b) return false;
  const bool read = !binbuf_read(b, name, path, 0);
  if (read) binbuf_eval(b, 0, nullptr, nullptr);
  freeobject(b);
  return read;
}

void add_port(t_binbuf *b, t_sysmidi_port *p, bool input) {
  t_symbol *sm = sym("#SM");
  t_symbol *dir = sym(input ? "innum" : "outnum");
  if (p->p_dynamic) binbuf_vinsert(b, "ssss", sm, sym("createport"), dir, p->p_name);
  binbuf_vinsert(b, "ssssl", sm, sym("portabbrev"), dir, p->p_name, (t_atom_long)p->p_abbrev);
  binbuf_vinsert(b, "ssssl", sm, sym("portoffset"), dir, p->p_name, (t_atom_long)p->p_offset);
  binbuf_vinsert(b, "sssll", sm, sym("portenable"), p->p_name, (t_atom_long)p->p_enabled,
                 (t_atom_long)(input ? 0 : 1));
}

}  // namespace

bool sysmidi_prefsname(t_symbol *driver, char *out, size_t size) {
  if (!driver || !driver->s_name[0]) return false;
  const char *n = driver->s_name;
  // The driver's name becomes part of a file name: no folder may be named through it.
  if (std::strpbrk(n, "/\\:") || std::strstr(n, "..")) return false;
  const int written = std::snprintf(out, size, "midi@%s.txt", n);
  return written > 0 && (size_t)written < size && (size_t)written < KEL_MAX_FILENAME;
}

void sysmidi_prefsread(t_sysmidi_driver *d) {
  short prefs = 0;
  if (preferences_path(nullptr, 0, &prefs)) return;
  char name[KEL_MAX_FILENAME];
  if (!sysmidi_prefsname(d->d_name, name, sizeof name)) return;
  t_symbol *md = sym("#MD");
  t_object *bound = md->s_thing;
  md->s_thing = &d->d_ob;
  if (!eval_file(name, prefs) && d->d_name == sym(sysmidi_defaultdriver)) eval_file("kelmidiprefs.txt", prefs);
  md->s_thing = bound;
}

void sysmidi_prefswrite(t_sysmidi_driver *d) {
  short prefs = 0;
  char name[KEL_MAX_FILENAME];
  if (!sysmidi_prefsname(d->d_name, name, sizeof name) || preferences_path(nullptr, 0, &prefs)) return;
  t_binbuf *b = binbuf_new();
  if (!b) return;
  binbuf_vinsert(b, "ssss", sym("kel"), sym("midi"), sym("driverselect"), sym(""));
  for (bool input : {true, false})
    for (t_sysmidi_port *p : sysmidi_ports(input))
      if (p->p_driver == &d->d_ob && p->p_saved) add_port(b, p, input);
  if (auto save = (sysmidi_savemethod)zgetfn(&d->d_ob, sym("saveprefs"))) save(&d->d_ob, sym("#MD"), b);
  binbuf_write(b, name, prefs, 0);
  freeobject(b);
}
