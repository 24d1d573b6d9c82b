// Reports of an object by a symbol on the console, written on the main thread: from any thread
// the line is handed over with the deferred calls.
#include "kel/kel_attr.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_qelem.h"
#include "kel/kel_symbol.h"

namespace {

void *error_now(void *x, t_symbol *s, short, t_atom *) {
  error("%s: %s", object_classname(x)->s_name, s ? s->s_name : "");
  return nullptr;
}

void *post_now(void *x, t_symbol *s, short, t_atom *) {
  post("%s: %s", object_classname(x)->s_name, s ? s->s_name : "");
  return nullptr;
}

}  // namespace

extern "C" {

void *error_sym(void *x, t_symbol *s) { return defer_medium(x, (method)error_now, s, 0, nullptr); }

void *post_sym(void *x, t_symbol *s) { return defer_medium(x, (method)post_now, s, 0, nullptr); }

}  // extern "C"
