// "onecopy" objects: a document's "#N onecopy" line records the patcher being built and the
// name of its file; every live record stands in one list, and a freed one leaves it.
#include <algorithm>
#include <vector>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"

namespace {

struct Onecopy {
  t_object ob;
  t_patcher *patcher;
  t_symbol *filename;
};

t_messlist *onecopy_table = nullptr;
std::vector<Onecopy *> live;

void *onecopy_free(Onecopy *x) {
  live.erase(std::remove(live.begin(), live.end(), x), live.end());
  return nullptr;
}

}  // namespace

void *onecopy_new(void) {
  if (!onecopy_table) {
    t_creatorentry creator{gensym("onecopy"), nullptr, {}};
    class_begin(&creator, gensym("onecopy"), 0, nullptr);
    setup(&onecopy_table, nullptr, (method)onecopy_free, (short)sizeof(Onecopy), nullptr, 0);
    addbang((method)nullfn);
    class_end(&onecopy_table);
    if (!onecopy_table) return nullptr;
  }
  auto *x = (Onecopy *)newobject(onecopy_table);
  if (!x) return nullptr;
  t_object *p = _sym_P->s_thing;
  x->patcher = p && ispatcher(p) ? (t_patcher *)p : nullptr;
  x->filename = loader_currentname();
  live.push_back(x);
  return x;
}

int onecopy_count(void) { return (int)live.size(); }
