// The find and replace object ("findwindow"): one search state for the whole program, a target
// window chosen among the shown windows (never the find dialog's own), and "find" and
// "freplace" sent to the target's owner, which does the searching in its own content.
#include <cstring>
#include <string>

#include "kel/kel_ed.h"
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"
#include "shell/windows/text_window.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/memory.h"

namespace {

// Steers searches that the windows' owners carry out: it keeps the text and options in the shared
// fs, picks a target window and calls the owner's "find" or "freplace" with a pointer to fs.
// Messages carrying text are passed through later to a do_ function, which stores the text and
// then searches or replaces if asked. search moves from window to window when fmulti is on, and
// ffromstart tells the owner whether to begin at the top or go on from the last match. Since an
// owner's method may close its window, the target is checked again after such calls.
struct t_findwindow {
  t_object ob;
  void *outclass, *outtitle, *outsel, *outoptions;
  t_findstate *state;
};

// Shared by every findwindow object, so an option set through one holds for all.
t_findstate fs{};
t_messlist *findwindow_class = nullptr;

using Find = void *(*)(void *, t_findstate *, t_atom_long *);
using Replace = void *(*)(void *, t_findstate *);

t_wind *dialog_wind() {
  // The patcher may have been freed since it was noted, so it is checked before its window is
  // read.
  if (!fs.fpatcher || !object_isvalid(fs.fpatcher) || !ispatcher(fs.fpatcher)) return nullptr;
  return static_cast<t_patcher *>(fs.fpatcher)->p_wind;
}

bool searchable(t_wind *w) { return w && w != dialog_wind(); }

// The target is valid while its window is shown and is not the dialog's.
bool target_valid() { return fs.ftarget && wind_islive(fs.ftarget) && fs.ftarget->w_vis && searchable(fs.ftarget); }

// The window at findex among the shown windows (the dialog's left out); the first when there
// are fewer; none without windows.
void choose_by_index() {
  t_wind *first = nullptr;
  int32_t i = 0;
  for (t_wind *w = wind_front(); w; w = wind_next(w)) {
    if (!searchable(w)) continue;
    if (!first) first = w;
    // The index counts from the front and skips the dialog: with the dialog, A, B and C shown,
    // index 2 is C. If C is gone, A is taken and the index returns to 0.
    if (i++ == fs.findex) {
      fs.ftarget = w;
      return;
    }
  }
  fs.ftarget = first;
  fs.findex = 0;
}

// The next window after the target whose owner searches.
void choose_next() {
  bool past = false;
  for (t_wind *w = wind_front(); w; w = wind_next(w)) {
    if (!searchable(w) || !wind_ownermethod(w, "find")) continue;
    if (past) {
      fs.ftarget = w;
      fs.findex++;
      return;
    }
    // Tested after the past check, so the target itself is never chosen as its own successor.
    if (w == fs.ftarget) past = true;
  }
  // There is no return to the first window here: a null target ends the loop in search, and index
  // 0 makes the next search start at the front.
  fs.ftarget = nullptr;
  fs.findex = 0;
}

void check_target() {
  if (target_valid()) return;
  fs.ftarget = nullptr;
  // Only a multi-window search replaces a lost target here. Otherwise it stays null: search then
  // picks the front window, and a replace does nothing.
  if (fs.fmulti) choose_by_index();
}

bool search() {
  check_target();
  if (!fs.ftarget) {
    fs.findex = 0;
    choose_by_index();
    // A newly chosen window has no earlier match to go on from.
    fs.ffromstart = 1;
  }
  while (fs.ftarget) {
    t_atom_long found = 0;
    // An owner without a "find" method counts as having found nothing.
    if (method m = wind_ownermethod(fs.ftarget, "find")) ((Find)m)(fs.ftarget->w_owner, &fs, &found);
    // The owner's method may have closed or hidden the window; this has to come before the target
    // is used again.
    if (!target_valid()) {
      fs.ftarget = nullptr;
      return false;
    }
    if (found) {
      wind_vis(fs.ftarget);
      // The next search goes on after this match instead of finding it again.
      fs.ffromstart = 0;
      return true;
    }
    if (!fs.fmulti) {
      fs.ffromstart = 0;
      return false;
    }
    choose_next();
    // Set even when no window is left. With A and B both without a match, the target becomes B,
    // then null, and the search fails; the next one starts at the top of A.
    fs.ffromstart = 1;
  }
  return false;
}

void replace_in_target() {
  if (!target_valid()) return;
  if (method m = wind_ownermethod(fs.ftarget, "freplace")) ((Replace)m)(fs.ftarget->w_owner, &fs);
}

// The atoms become a text: its atombuf and its symbol.
void set_text(t_atombuf **buf, t_symbol **sym, short argc, t_atom *argv) {
  if (argc < 0) argc = 0;
  t_atombuf *b = atombuf_new(argc, argv);
  // The new buffer is made before the old one is freed, so a failure here leaves the earlier text
  // in place.
  if (!b) return;
  if (*buf) atombuf_free(*buf);
  *buf = b;
  char **h = (char **)NewHandle(0);
  t_atom_long size = 0;
  // The handle's bytes come with a size, so they are copied to a string that ends in NUL, as
  // gensym needs. The symbol changes only if the conversion worked.
  if (h && !atombuf_totext(b, h, &size)) *sym = gensym(std::string(*h, size_t(size)).c_str());
  if (h) DisposeHandle((Handle)h);
}

void do_find(t_findwindow *, t_symbol *, short argc, t_atom *argv) {
  set_text(&fs.ffindatoms, &fs.ffindsym, argc, argv);
  fs.fentered = 0;
  fs.fall = 0;
  search();
}
// Stores the text without searching, and leaves fentered and fall as they are.
void do_enterfind(t_findwindow *, t_symbol *, short argc, t_atom *argv) {
  set_text(&fs.ffindatoms, &fs.ffindsym, argc, argv);
}
void do_enterreplace(t_findwindow *, t_symbol *, short argc, t_atom *argv) {
  set_text(&fs.freplaceatoms, &fs.freplacesym, argc, argv);
}
void do_replace(t_findwindow *, t_symbol *, short argc, t_atom *argv) {
  set_text(&fs.freplaceatoms, &fs.freplacesym, argc, argv);
  check_target();
  // Acts on the target as it stands; no search runs before or after.
  replace_in_target();
}
void do_replaceall(t_findwindow *, t_symbol *, short argc, t_atom *argv) {
  set_text(&fs.freplaceatoms, &fs.freplacesym, argc, argv);
  // Runs while fmulti still has the user's setting, so that a lost target can be chosen by index;
  // the next lines then limit the work to that one window.
  check_target();
  fs.ffromstart = 1;
  // Stays 0 afterwards, so later searches keep to one window until "multi" turns it on again.
  fs.fmulti = 0;
  fs.fentered = 0;
  fs.fall = 1;
  while (search()) replace_in_target();
  // Reached once search fails, either because the owner finds no more or because the target has
  // gone. The owner's "find" has to move past each replacement for that to happen.
  fs.fall = 0;
}

// Main-thread work runs at once there, else later on the main thread.
void *later(t_findwindow *x, method fn, t_symbol *s, short argc, t_atom *argv) {
  return isr() ? defer_low(x, fn, s, argc, argv) : defer(x, fn, s, argc, argv);
}
void *fw_find(t_findwindow *x, t_symbol *s, short argc, t_atom *argv) { return later(x, (method)do_find, s, argc, argv); }
void *fw_enterfind(t_findwindow *x, t_symbol *s, short argc, t_atom *argv) {
  return later(x, (method)do_enterfind, s, argc, argv);
}
void *fw_enterreplace(t_findwindow *x, t_symbol *s, short argc, t_atom *argv) {
  return later(x, (method)do_enterreplace, s, argc, argv);
}
void *fw_replace(t_findwindow *x, t_symbol *s, short argc, t_atom *argv) {
  return later(x, (method)do_replace, s, argc, argv);
}
void *fw_replaceall(t_findwindow *x, t_symbol *s, short argc, t_atom *argv) {
  return later(x, (method)do_replaceall, s, argc, argv);
}

void *fw_wrap(t_findwindow *, t_atom_long n) {
  // Any nonzero number is stored as 1, here and in the three options that follow.
  fs.fwrap = n ? 1 : 0;
  return nullptr;
}
void *fw_ignorecase(t_findwindow *, t_atom_long n) {
  fs.fignorecase = n ? 1 : 0;
  return nullptr;
}
void *fw_multi(t_findwindow *, t_atom_long n) {
  fs.fmulti = n ? 1 : 0;
  return nullptr;
}
void *fw_replaceargs(t_findwindow *, t_atom_long n) {
  fs.freplaceargs = n ? 1 : 0;
  return nullptr;
}

// Reports the target, right to left: options, selection flag, title, owner's class.
void *fw_bang(t_findwindow *x) {
  check_target();
  t_atom opts[4];
  atom_setlong(&opts[0], fs.fwrap);
  atom_setlong(&opts[1], fs.fignorecase);
  atom_setlong(&opts[2], fs.fmulti);
  atom_setlong(&opts[3], fs.freplaceargs);
  outlet_list((t_outlet *)x->outoptions, nullptr, 4, opts);
  t_atom_long selected = 0;
  // Checked again because the list just sent may have set off work that closed the target.
  if (target_valid())
    if (method m = wind_ownermethod(fs.ftarget, "chkmenu")) {
      // The owner fills in the menu states, and only the first is read, as the selection flag. An
      // owner without "chkmenu" reports 0.
      int16_t state[64] = {};
      m(fs.ftarget->w_owner, state);
      selected = state[0] ? 1 : 0;
    }
  outlet_int((t_outlet *)x->outsel, selected);
  t_symbol *none = gensym("<none>");
  t_symbol *title = none, *cls = none;
  if (target_valid()) {
    title = gensym(fs.ftarget->w_title);
    if (t_class *c = object_class(fs.ftarget->w_owner)) cls = c->c_sym;
  }
  outlet_anything((t_outlet *)x->outtitle, title, 0, nullptr);
  outlet_anything((t_outlet *)x->outclass, cls, 0, nullptr);
  return nullptr;
}

void *fw_free(t_findwindow *) {
  // Only the link to the dialog is dropped; the search text and options stay for the next
  // findwindow.
  fs.fpatcher = nullptr;
  return nullptr;
}

void *findwindow_new(void) {
  // The class is built when the first object is made and then reused.
  if (!findwindow_class) {
    objclass_begin("findwindow");
    setup(&findwindow_class, (method)findwindow_new, (method)fw_free, (short)sizeof(t_findwindow), nullptr, 0);
    addbang((method)fw_bang);
    addmess((method)fw_find, "find", A_GIMME, 0);
    addmess((method)fw_enterfind, "enterfind", A_GIMME, 0);
    addmess((method)fw_enterreplace, "enterreplace", A_GIMME, 0);
    addmess((method)fw_replace, "replace", A_GIMME, 0);
    addmess((method)fw_replaceall, "replaceall", A_GIMME, 0);
    addmess((method)fw_wrap, "wrap", A_LONG, 0);
    addmess((method)fw_ignorecase, "ignorecase", A_LONG, 0);
    addmess((method)fw_multi, "multi", A_LONG, 0);
    addmess((method)fw_replaceargs, "replaceargs", A_LONG, 0);
    class_end(&findwindow_class);
    if (!findwindow_class) return nullptr;
  }
  auto *x = (t_findwindow *)newobject(findwindow_class);
  if (!x) return nullptr;
  // Outlets are made from right to left, so the options come out at the far right and the class at
  // the far left.
  x->outoptions = listout(x);
  x->outsel = intout(x);
  x->outtitle = outlet_new(x, nullptr);
  x->outclass = outlet_new(x, nullptr);
  x->state = &fs;
  // The patcher now being built is taken as the find dialog, so its window is left out as a
  // target; the latest findwindow made decides.
  fs.fpatcher = _sym_P->s_thing;
  return x;
}

}  // namespace

t_findstate *find_state(void) { return &fs; }

// Frees both texts before the state is overwritten, as their pointers would otherwise be lost. All
// options return to off, and the next search starts from the top.
void find_reset(void) {
  if (fs.ffindatoms) atombuf_free(fs.ffindatoms);
  if (fs.freplaceatoms) atombuf_free(fs.freplaceatoms);
  fs = t_findstate{};
  fs.ffromstart = 1;
}

void textwindow_init(void) {
  // The search state lives for the whole run; only its start is set here.
  static bool done = false;
  if (done) return;
  done = true;
  // Needed even at the first start, since fs begins with ffromstart at 0.
  find_reset();
  object_maker_addcreator(gensym("findwindow"), (method)findwindow_new, 0);
  // Files the loader finds to hold no document open here as text.
  loader_showtextfile = [](const char *name, short path) { ed_openfile(name, path); };
  loader_showbinbuf = [](t_binbuf *b) { ed_openbinbuf(b); };
}
