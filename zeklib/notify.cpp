// Registration by name and clients attached by name. The kernel's own attachments end with the
// registration; these outlive it, so that a client hears of the next object made under the
// same name ("rebuild") after the one it drew into went away.
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "zeklib_internal.h"

namespace {

std::mutex clients_mutex;
std::unordered_map<t_symbol *, std::vector<void *>> &clients() {
  static auto *table = new std::unordered_map<t_symbol *, std::vector<void *>>;
  return *table;
}

t_symbol *sym_rebuild;

std::vector<void *> clients_of(t_symbol *name) {
  std::lock_guard<std::mutex> lock(clients_mutex);
  auto it = clients().find(name);
  return it == clients().end() ? std::vector<void *>{} : it->second;
}

}  // namespace

void zek_notify_init(void) { sym_rebuild = gensym("rebuild"); }

void zek_notify_name(t_symbol *name, t_symbol *msg, void *sender, void *data) {
  if (!name || !msg) return;
  // A copy: a client may attach or detach while it is told.
  for (void *client : clients_of(name)) {
    // A client freed without detaching is skipped rather than called.
    if (!object_isvalid(client)) continue;
    object_method(client, _sym_notify, name, msg, sender, data);
  }
}

void *zek_renderer_of(t_symbol *name) {
  if (!name || name == _sym_nothing) return nullptr;
  static t_symbol *render = gensym("zek_render");
  for (void *client : clients_of(name))
    if (object_isvalid(client) && object_classname(client) == render) return client;
  return nullptr;
}

extern "C" {

void *zek_object_register(void *x, t_symbol *name) {
  if (!x || !object_isvalid(x)) return nullptr;
  if (!name || name == _sym_nothing) name = zek_symbol_unique();
  bool fresh = !object_findregistered(zek_namespace(), name);
  void *r = object_register(zek_namespace(), name, x);
  if (!r) return nullptr;
  if (zek_matrix_is(r)) ((t_zek_matrix *)r)->name = name;
  // Clients that waited under this name get the new object.
  if (fresh) zek_notify_name(name, sym_rebuild, r, nullptr);
  return r;
}

void *zek_object_findregistered(t_symbol *name) { return name ? object_findregistered(zek_namespace(), name) : nullptr; }

void *zek_object_attach(t_symbol *name, void *client) {
  if (!name || name == _sym_nothing || !client) return nullptr;
  {
    std::lock_guard<std::mutex> lock(clients_mutex);
    auto &list = clients()[name];
    if (std::find(list.begin(), list.end(), client) == list.end()) list.push_back(client);
  }
  return zek_object_findregistered(name);
}

t_max_err zek_object_detach(t_symbol *name, void *client) {
  if (!name || !client) return ZEK_ERR_GENERIC;
  std::lock_guard<std::mutex> lock(clients_mutex);
  auto it = clients().find(name);
  if (it == clients().end()) return ZEK_ERR_GENERIC;
  auto &list = it->second;
  auto at = std::find(list.begin(), list.end(), client);
  if (at == list.end()) return ZEK_ERR_GENERIC;
  list.erase(at);
  if (list.empty()) clients().erase(it);
  return KEL_ERR_NONE;
}

t_max_err zek_object_notify(void *x, t_symbol *msg, void *data) {
  if (!x || !msg) return ZEK_ERR_GENERIC;
  t_symbol *ns = nullptr, *name = nullptr;
  if (object_findregisteredbyptr(&ns, &name, x) == KEL_ERR_NONE && ns == zek_namespace())
    zek_notify_name(name, msg, x, data);
  return KEL_ERR_NONE;
}

}  // extern "C"
