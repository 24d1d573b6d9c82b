// The process-wide lists of the timeline: data types with their event editors, and the action
// classes a track can play to (the built-in marker action, external classes and patchers found
// in the "tiAction" folder or by name), and the making of a track's action object.
#include <cstdio>
#include <cstring>
#include <new>

#include "kel/kel_fileformat.h"
#include "timeline/timeline_internal.h"

namespace {

t_tldatatype *datatypes = nullptr;
// Kept in order of registration, which is also the order the insert-track menu shows within each
// of its groups.
t_tlaction *actions = nullptr;

// What the last look at the action folder found. scanned blocks a second scan; found, path and
// date let action_checkfolder tell whether the folder is still the same.
struct FolderScan {
  short path = 0;
  uint32_t date = 0;
  bool scanned = false;
  bool found = false;
};
FolderScan scan;

// Both icon functions do nothing when called; they give every record a non-null icon method.
void default_icon(void *) {}
void marker_icon(void *) {}

t_tlaction *append_action(t_tlaction *a) {
  t_tlaction **p = &actions;
  while (*p) p = &(*p)->next;
  *p = a;
  return a;
}

}  // namespace

// Names are compared as pointers, which works because gensym returns the same symbol for the same
// text.
t_tldatatype *datatype_find(t_symbol *name) {
  for (t_tldatatype *d = datatypes; d; d = d->next)
    if (d->name == name) return d;
  return nullptr;
}

// Accepts a null type, so the result of datatype_find can be passed on unchecked.
t_tleditor *editor_find(t_tldatatype *type, t_symbol *name) {
  if (!type) return nullptr;
  for (t_tleditor *e = type->editors; e; e = e->next)
    if (e->name == name) return e;
  return nullptr;
}

// Adds an editor under its data type, making the type at its first editor. A second registration
// of the same name under the same type is ignored and the first one's functions stay. If memory
// runs out for the editor, a type just made remains, with a count of 0.
extern "C" void editor_register(t_symbol *type, t_symbol *name, tl_makefn make, tl_clickfn click, tl_drawfn draw) {
  if (!type || !name) return;
  t_tldatatype *d = datatype_find(type);
  if (!d) {
    d = new (std::nothrow) t_tldatatype{type, 0, nullptr, datatypes};
    if (!d) {
      error("not enough memory for new data type");
      return;
    }
    datatypes = d;
  }
  if (editor_find(d, name)) return;
  // The new editor points back to its type and to the former head of the list, so it only has to
  // become the head below.
  auto *e = new (std::nothrow) t_tleditor{name, make, click, draw, d, d->editors};
  if (!e) {
    error("not enough memory for Timeline Editor class %s", name->s_name);
    return;
  }
  d->editors = e;
  d->count++;
  if (kel_verbose) post("timeline: editor %s for data type %s", name->s_name, type->s_name);
}

// Prefers the record in the folder given by path, else takes the first of that name and writes its
// folder to path. With records in folders 3 and 5, asking for 5 finds the second, while asking for
// 7 gives the first and sets path to 3. When nothing matches, path is left alone.
t_tlaction *action_find(t_symbol *name, int16_t *path) {
  t_tlaction *first = nullptr;
  for (t_tlaction *a = actions; a; a = a->next) {
    if (a->name != name) continue;
    if (path && a->path == *path) return a;
    if (!first) first = a;
  }
  if (first && path) *path = first->path;
  return first;
}

// Makes or refreshes the record for a name in one folder. Null means that the file was refused or
// memory ran out; no record is added then.
t_tlaction *action_register(int16_t path, t_symbol *name, int16_t kind) {
  // A copy, because action_find may overwrite it with another folder's id.
  int16_t found_path = path;
  t_tlaction *a = action_find(name, &found_path);
  if (a && a->path != path) a = nullptr;  // same name in another folder: a record of its own
  if (a && kel_verbose) post("re-registering %s (%d,%d)", name->s_name, (int)path, (int)a->path);
  // Checked before anything is changed, so a refused file leaves a found record as it was.
  if (kind == TLACTION_PATCHER && path < 0) {
    t_fourcc type = 0;
    char fname[KEL_MAX_FILENAME];
    std::strncpy(fname, name->s_name, sizeof fname - 1);
    fname[sizeof fname - 1] = 0;
    short p = path;
    if (locatefile_extended(fname, &p, &type, nullptr, 0) || (type != FILETYPE_KELB && type != FILETYPE_TEXT)) {
      error("timeline: error loading action %s", name->s_name);
      return nullptr;
    }
  }
  const bool fresh = !a;
  if (fresh) {
    // The braces zero the record; append_action relies on its next being null to end the list.
    a = new (std::nothrow) t_tlaction{};
    if (!a) {
      error("not enough memory for Timeline Action class %s", name->s_name);
      return nullptr;
    }
  }
  a->name = name;
  a->icon = (method)default_icon;
  a->path = path;
  a->kind = kind;
  // Refreshing a record clears the flag too, so a caller that wants it set does so after this
  // call.
  a->registered = 0;
  if (kind == TLACTION_EXTERNAL) {
    // Only from a folder the search path names: the loader takes the file by its path id.
    // A class already made is not loaded again; a file is loaded only from the folder found.
    if (!class_findbyname(gensym("box"), name)) {
      if (loader_loadexternal(name->s_name, path, name)) {
        if (kel_verbose) post("Loading external action %s", name->s_name);
      } else if (kel_verbose) {
        post("timeline: loaded external action %s", name->s_name);
      }
    }
  } else if (kind == TLACTION_BUILTIN) {
    a->registered = 1;
  }
  // A refreshed record is already linked; appending it again would close the list into a ring.
  if (fresh) append_action(a);
  return a;
}

t_tlaction *action_first(void) { return actions; }

// Looks among the records first and searches for a file only if the name is unknown. A record made
// here keeps registered at 0, so the insert-track menu lists it in the second group.
t_tlaction *action_locate(t_symbol *name, int16_t *path) {
  if (t_tlaction *a = action_find(name, path)) return a;
  static const t_fourcc types[3] = {FILETYPE_KELB, FILETYPE_TEXT, FILETYPE_EXTERNAL};
  char fname[KEL_MAX_FILENAME];
  std::strncpy(fname, name->s_name, sizeof fname - 1);
  fname[sizeof fname - 1] = 0;
  short p = 0;
  t_fourcc type = 0;
  if (locatefile_extended(fname, &p, &type, types, 3)) return nullptr;
  if (path) *path = p;
  return action_register(p, name, type == FILETYPE_EXTERNAL ? TLACTION_EXTERNAL : TLACTION_PATCHER);
}

// Runs once until action_checkfolder or action_reset clears the flag, which is set even when no
// folder is found.
void action_scanfolder(void) {
  if (scan.scanned) return;
  scan.scanned = true;
  short path = 0;
  if (nameinpath("tiAction", &path)) {
    scan.found = false;
    return;
  }
  scan.found = true;
  scan.path = path;
  path_getmoddate(path, &scan.date);
  void *folder = path_openfolder(path);
  if (!folder) return;
  t_fourcc type = 0;
  char name[KEL_MAX_FILENAME];
  while (path_foldernextfile(folder, &type, name) == 0) {
    int16_t kind = 0;
    // A file of unknown type is taken for an external. Text files are passed over here, although
    // action_locate accepts them.
    if (type == FILETYPE_EXTERNAL || type == TB_FOURCC('?', '?', '?', '?')) {
      if (kel_verbose) post("registering external action class %s", name);
      kind = TLACTION_EXTERNAL;
    } else if (type == FILETYPE_KELB) {
      if (kel_verbose) post("registering action %s", name);
      kind = TLACTION_PATCHER;
    } else {
      continue;
    }
    // Set afterwards because action_register has just cleared it.
    if (t_tlaction *a = action_register(path, gensym(name), kind)) a->registered = 1;
  }
  path_closefolder(folder);
}

// Scans again when the folder was not found before, is now another one, or has a newer date. A
// scan only adds or refreshes records; those of files since removed stay.
void action_checkfolder(void) {
  short path = 0;
  if (nameinpath("tiAction", &path)) return;
  uint32_t date = 0;
  path_getmoddate(path, &date);
  if (scan.found && path == scan.path && date <= scan.date) return;
  if (kel_verbose) post("%c tiAction directory modified", (char)0xA5);
  scan.scanned = false;
  action_scanfolder();
}

// Frees every action record, so a t_tlaction pointer held from before is dead afterwards. The
// marker action is put back first in the list, and the next scan reads the folder anew.
void action_reset(void) {
  while (actions) {
    t_tlaction *next = actions->next;
    delete actions;
    actions = next;
  }
  scan = FolderScan{};
  action_register(0, gensym("Marker Track"), TLACTION_BUILTIN)->icon = (method)marker_icon;
}

// Makes the object a track plays to. The three symbols are bound to the timeline, the track and
// the action's name while it is made, then get their former values back; every path must reach
// that end. Null is the normal result for the marker track, and otherwise means that the action
// was not found or not made.
t_object *action_instantiate(t_timeline *tl, t_track *track, t_symbol *name, int16_t path) {
  t_object *savedTL = sym_TL()->s_thing, *savedTR = sym_TR()->s_thing, *savedTA = sym_TA()->s_thing;
  sym_TL()->s_thing = (t_object *)tl;
  sym_TR()->s_thing = (t_object *)track;
  sym_TA()->s_thing = (t_object *)name;
  timeline_registereditors();
  message_register(gensym("marker"), gensym("marker"), nullptr, nullptr, track);
  t_object *made = nullptr;
  if (name != gensym("Marker Track")) {
    // The lookup may change the folder id, so it works on a copy.
    int16_t p = path;
    t_tlaction *a = action_locate(name, &p);
    if (!a) {
      error("Action %s not found", name->s_name);
    } else if (a->kind == TLACTION_EXTERNAL) {
      made = (t_object *)newinstance(name, 0, nullptr);
    } else if (a->kind == TLACTION_PATCHER) {
      t_atom args[10];
      char text[4];
      for (int i = 0; i < 10; i++) {
        std::snprintf(text, sizeof text, "#%d", i);
        atom_setsym(args + i, gensym(text));
      }
      const short saved = path_getdefault();
      // The patcher is loaded by name alone, so its own folder is made the default just for the
      // load.
      path_setdefault(a->path, 0);
      made = (t_object *)loader_newobject(name, 10, args, false);
      path_setdefault(saved, 0);
      if (made && ispatcher(made)) {
        auto *p = (t_patcher *)made;
        p->p_flags |= 0x20;  // a track's action patcher
        p->p_owner = (t_object *)track;
        if (p->p_wind) p->p_wind->w_hideonclose = 1;
      }
    }
    // The track's icon changes only if the new object has an "actionIcon" method.
    if (made && object_isvalid(made) && zgetfn(made, gensym("actionIcon")))
      track->t_icon = zgetfn(made, gensym("actionIcon"));
  }
  sym_TL()->s_thing = savedTL;
  sym_TR()->s_thing = savedTR;
  sym_TA()->s_thing = savedTA;
  return made;
}
