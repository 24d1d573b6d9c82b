// The thispatcher object: sends its messages to the patcher it stands in (on the main thread)
// and can store that patcher's window settings in the document.
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"

namespace {

struct t_thispatcher {
  t_object ob;
  t_patcher *patcher;
  t_outlet *left;
  t_outlet *right;
  int16_t spare;
  int16_t savewindow;
};

t_messlist *thispatcher_class = nullptr;

t_symbol *sym_Q() { return gensym("#Q"); }

// Runs on the main thread: the patcher's own method for the selector, typed as its entry
// says, with this object's outlets for the patcher to answer through.
void forward_now(t_thispatcher *x, t_symbol *s, short argc, t_atom *argv) {
  if (!ispatcher(x->patcher)) return;
  t_outlet *saved[2] = {patcher_answer_outlets[0], patcher_answer_outlets[1]};
  patcher_answer_outlets[0] = x->left;
  patcher_answer_outlets[1] = x->right;
  typedmess(x->patcher, s, argc, argv);
  patcher_answer_outlets[0] = saved[0];
  patcher_answer_outlets[1] = saved[1];
}

void *thispatcher_anything(t_thispatcher *x, t_symbol *s, long argc, t_atom *argv) {
  const bool later = (s == gensym("window") && sym_Q()->s_thing != &x->ob) || s == gensym("replace") ||
                     s == gensym("patcher");
  if (later)
    defer_low(x, (method)forward_now, s, (short)argc, argv);
  else
    defer(x, (method)forward_now, s, (short)argc, argv);
  return nullptr;
}

void *thispatcher_savewindow(t_thispatcher *x, t_atom_long on) {
  x->savewindow = (int16_t)(on != 0);
  return nullptr;
}

void *thispatcher_end(t_thispatcher *) {
  sym_Q()->s_thing = nullptr;
  return nullptr;
}

void *thispatcher_save(t_thispatcher *x, t_binbuf *b) {
  binbuf_vinsert(b, "ss", gensym("#N"), gensym("thispatcher"));
  if (x->savewindow) {
    if (ispatcher(x->patcher)) patcher_savewindow(x->patcher, sym_Q(), b);
    binbuf_vinsert(b, "ssl", sym_Q(), gensym("savewindow"), (t_atom_long)1);
  }
  binbuf_vinsert(b, "ss", sym_Q(), gensym("end"));
  return nullptr;
}

void *thispatcher_free(t_thispatcher *x) {
  // "#Q" lines never reach a freed object.
  if (sym_Q()->s_thing == &x->ob) sym_Q()->s_thing = nullptr;
  return nullptr;
}

void *thispatcher_new(t_symbol *, long, t_atom *) {
  if (!thispatcher_class) {
    objclass_begin("thispatcher");
    setup(&thispatcher_class, (method)thispatcher_new, (method)thispatcher_free, sizeof(t_thispatcher), nullptr,
          A_GIMME, 0);
    addmess((method)thispatcher_anything, "anything", A_GIMME, 0);
    addmess((method)thispatcher_savewindow, "savewindow", A_LONG, 0);
    addmess((method)thispatcher_end, "end", 0);
    addmess((method)thispatcher_save, "save", A_CANT, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&thispatcher_class);
    if (!thispatcher_class) return nullptr;
  }
  auto *x = (t_thispatcher *)newobject(thispatcher_class);
  if (!x) return nullptr;
  t_object *bound = _sym_P->s_thing;
  x->patcher = ispatcher(bound) ? (t_patcher *)bound : nullptr;
  x->right = (t_outlet *)outlet_new(x, nullptr);
  x->left = (t_outlet *)outlet_new(x, nullptr);
  sym_Q()->s_thing = &x->ob;
  return x;
}

}  // namespace

void objects_thispatcher_init(void) {
  object_maker_addcreator(gensym("thispatcher"), (method)thispatcher_new, A_GIMME, 0);
}
