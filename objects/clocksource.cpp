// The clock source of the timing objects: a name bound to an object that answers "unset".
#include "objects/objects_internal.h"

void *clocksource_find(t_symbol *name) {
  if (!name || !*name->s_name) return nullptr;
  t_object *x = name->s_thing;
  if (!x || !object_isvalid(x) || !zgetfn(x, gensym("unset"))) return nullptr;
  return x;
}

bool clocksource_accepts(t_symbol *name) { return !name || !*name->s_name || clocksource_find(name); }

bool clocksource_choose(t_symbol **source, t_symbol *name) {
  if (!clocksource_accepts(name)) return false;
  *source = name ? name : gensym("");
  return true;
}
