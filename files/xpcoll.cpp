// Collectives: the registry's look-ups by name; the registry holds no open collective.
#include "files/xpcoll.h"

extern "C" {

short xpcoll_lookupname(const char *, const t_fourcc *, short, short *, t_fourcc *) { return 1; }

short xpcoll_entrytype(short, const char *, const t_fourcc *, short, t_fourcc *) { return -1; }

short xpcoll_openentry(const char *, short, t_sysfile **f) {
  if (f) *f = nullptr;
  return -1;
}

}  // extern "C"
