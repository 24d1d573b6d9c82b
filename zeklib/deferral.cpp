// Methods of the deferred call types: 65 runs at once on the main thread and is otherwise
// queued at the front, 67 is always queued at the back, 68 is queued at the back and a newer
// call for the same object and selector replaces the arguments of one still waiting. Each such
// method is entered in its class as a gimme method that hands the call to the queue.
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "zeklib_internal.h"

namespace {

struct Entry {
  method fn;
  int type;
};
struct Pending {
  void *target;
  t_symbol *sel;
  method fn;
  std::vector<t_atom> args;
};

std::mutex table_mutex;
std::map<std::pair<t_class *, t_symbol *>, Entry> &entries() {
  static auto *m = new std::map<std::pair<t_class *, t_symbol *>, Entry>;
  return *m;
}
std::map<std::pair<void *, t_symbol *>, Pending *> &pending() {
  static auto *m = new std::map<std::pair<void *, t_symbol *>, Pending *>;
  return *m;
}

// The queued call of a type 68 method: the record travels as the one argument, so that the
// queue runs it even when the target went meanwhile, and the record never outlives it.
void usurp_run(void *, t_symbol *, intptr_t argc, t_atom *argv) {
  if (argc < 1) return;
  auto *p = (Pending *)atom_getobj(argv);
  std::vector<t_atom> args;
  {
    std::lock_guard<std::mutex> lock(table_mutex);
    pending().erase({p->target, p->sel});
    args = std::move(p->args);
  }
  if (object_isvalid(p->target)) ((method_gimme)p->fn)(p->target, p->sel, (intptr_t)args.size(), args.data());
  delete p;
}

void usurp(void *x, t_symbol *s, method fn, intptr_t ac, t_atom *av) {
  std::lock_guard<std::mutex> lock(table_mutex);
  auto &waiting = pending();
  if (auto it = waiting.find({x, s}); it != waiting.end()) {
    it->second->args.assign(av, av + ac);
    return;
  }
  auto *p = new Pending{x, s, fn, std::vector<t_atom>(av, av + ac)};
  t_atom a;
  atom_setobj(&a, p);
  if (!defer_low(nullptr, (method)usurp_run, s, 1, &a)) {
    delete p;
    return;
  }
  waiting[{x, s}] = p;
}

void deferred_call(void *x, t_symbol *s, intptr_t ac, t_atom *av) {
  Entry e{};
  {
    std::lock_guard<std::mutex> lock(table_mutex);
    auto it = entries().find({object_class(x), s});
    if (it == entries().end()) return;
    e = it->second;
  }
  if (ac < 0 || !av) ac = 0;
  // The queue keeps at most a short's worth of arguments.
  if (ac > 0x7fff) ac = 0x7fff;
  switch (e.type) {
    case ZEK_METHOD_DEFER: defer(x, e.fn, s, (short)ac, av); break;
    case ZEK_METHOD_DEFER_LOW: defer_low(x, e.fn, s, (short)ac, av); break;
    default: usurp(x, s, e.fn, ac, av); break;
  }
}

}  // namespace

bool zek_deferred_addmethod(t_class *c, method m, const char *name, int type) {
  if (type != ZEK_METHOD_DEFER && type != ZEK_METHOD_DEFER_LOW && type != ZEK_METHOD_USURP_LOW) return false;
  {
    std::lock_guard<std::mutex> lock(table_mutex);
    entries()[{c, gensym(name)}] = Entry{m, type};
  }
  class_addmethod(c, (method)deferred_call, name, A_GIMME, 0);
  return true;
}
