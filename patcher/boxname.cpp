// Named boxes: each patcher is a name space of the object registry in which a box has at most
// one name; naming, renaming and removing names, and finding boxes by name or by path.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kel/kel.h"
#include "kernel/objsys_internal.h"
#include "patcher/patcher_internal.h"

namespace {

// Path parts longer than this are refused.
constexpr size_t kPathPart = 511;

t_box *resolve(t_patcher *p, t_symbol *path, t_symbol **attr, int depth);

// The patcher a box's object shows inside it: an embedded patcher box, a patcher object, or
// (for "poly~") its subpatcher of the given index.
t_patcher *inner_patcher(t_box *b, t_atom_long index) {
  t_object *x = box_object(b);
  // A patcher has only itself to show, so any index but 0 finds nothing.
  if (ispatcher(x)) return index == 0 ? (t_patcher *)x : nullptr;
  t_symbol *c = object_classname(x);
  if (c != gensym("bpatcher") && c != gensym("poly~")) return nullptr;
  if (c == gensym("bpatcher") && index != 0) return nullptr;
  void *sub = object_subpatcher(x, &index, nullptr);
  return ispatcher(sub) ? (t_patcher *)sub : nullptr;
}

t_box *resolve_inside(t_patcher *p, t_symbol *rest, t_symbol **attr, int depth) {
  // Each step into another patcher adds one to the depth, which resolve refuses above 64.
  return p ? resolve(p, rest, attr, depth + 1) : nullptr;
}

t_box *resolve(t_patcher *p, t_symbol *path, t_symbol **attr, int depth) {
  if (!p || !path || depth > 64) return nullptr;
  // The whole path is tried as a name first, so a box whose name contains a colon, or is "parent",
  // is found before the path is taken apart.
  if (t_box *b = patcher_getnamedbox(p, path)) return b;
  const char *text = path->s_name;
  const char *colon = std::strchr(text, ':');
  const size_t headlen = colon ? (size_t)(colon - text) : std::strlen(text);
  if (headlen > kPathPart) return nullptr;
  char head[kPathPart + 1];
  std::memcpy(head, text, headlen);
  head[headlen] = 0;
  // A run of colons separates like a single one: "sub::osc" gives head "sub" and rest "osc".
  const char *after = colon ? colon : text + headlen;
  while (*after == ':') after++;
  if (std::strlen(after) > kPathPart) return nullptr;
  t_symbol *rest = gensym(after);
  if (!std::strcmp(head, "parent")) return p->p_box ? resolve_inside(p->p_box->b_patcher, rest, attr, depth) : nullptr;
  if (!std::strcmp(head, "global")) return nullptr;
  if (t_box *b = patcher_getnamedbox(p, gensym(head))) {
    if (rest == _sym_nothing) return b;
    // An inner patcher takes the rest as a path of its own; only a box without one has the rest
    // looked up as an attribute.
    if (t_patcher *inner = inner_patcher(b, 0)) return resolve_inside(inner, rest, attr, depth);
    if (object_attr_get(box_object(b), rest)) {
      if (attr) *attr = rest;
      return b;
    }
    return nullptr;
  }
  // "name.N": instance N of a "poly~" box named name.
  const char *dot = nullptr;
  // Searches from the right for a dot followed by a positive number, never at the first character,
  // so the name before it is not empty. In "a.2.x" the last dot fails, as "x" reads as 0, and the
  // one before gives instance 2 of "a". A box whose full name is "a.2" was already found above.
  for (const char *c = head + headlen; c > head + 1;) {
    --c;
    if (*c == '.' && std::atol(c + 1) > 0) {
      dot = c;
      break;
    }
  }
  if (!dot) return nullptr;
  const long n = std::atol(dot + 1);
  head[dot - head] = 0;
  t_box *b = patcher_getnamedbox(p, gensym(head));
  if (!b) return nullptr;
  // With nothing after the instance, the box itself is the answer, whatever its class or the
  // number.
  if (rest == _sym_nothing) return b;
  if (object_classname(box_object(b)) != gensym("poly~")) return nullptr;
  // Instances count from 1 in a path but from 0 here: "voice.3" asks for index 2.
  t_atom_long index = (t_atom_long)(n - 1);
  void *sub = object_subpatcher(box_object(b), &index, nullptr);
  return ispatcher(sub) ? resolve_inside((t_patcher *)sub, rest, attr, depth) : nullptr;
}

// Whether the box already bears the name; else it loses the name it has, if any.
bool keeps_name(t_patcher *p, t_box *b, t_symbol *name) {
  t_symbol *old = nullptr;
  if (!patcher_boxname(p, b, &old)) return false;
  if (old == name) return true;
  // The old name goes even when the new one is _sym_nothing, which is how the callers remove a
  // name.
  patcher_deleteboxname(p, b);
  return false;
}

}  // namespace

// The name space is named after the patcher's address, so it differs between patchers alive at
// once. Without make the symbol is only looked up, and null means that it was never created, so
// queries leave no new symbols behind.
t_symbol *patcher_namespace(t_patcher *p, bool make) {
  char text[64];
  std::snprintf(text, sizeof text, "#patcher %p", (void *)p);
  if (make) return gensym(text);
  short chain = 0;
  return symbol_lookup(text, &chain);
}

// Drops all the names in one go. A later patcher at the same address would get the same name
// space, and with it any names left there.
void patcher_removenames(t_patcher *p) {
  t_symbol *ns = patcher_namespace(p, false);
  if (ns && reg_object_namespace_lookup(ns)) reg_object_namespace_remove(ns);
}

void patcher_scriptname(t_patcher *p, t_box *b, t_symbol *name) {
  if (name && name != _sym_nothing) {
    // Takes the name away from another box first, because patcher_setboxname_nodirty refuses a
    // name in use.
    t_box *holder = patcher_getnamedbox(p, name);
    if (holder && holder != b) patcher_deleteboxname(p, holder);
  }
  patcher_setboxname_nodirty(p, b, name);
}

extern "C" {

t_box *patcher_getnamedbox(t_patcher *p, t_symbol *name) {
  if (!p || !name || name == _sym_nothing) return nullptr;
  t_symbol *ns = patcher_namespace(p, false);
  return ns ? (t_box *)object_findregistered(ns, name) : nullptr;
}

int16_t patcher_boxname(t_patcher *p, t_box *b, t_symbol **name) {
  t_symbol *ns = nullptr, *found = nullptr;
  // A box registered in some other name space counts as unnamed in this patcher.
  if (p && b && !object_findregisteredbyptr(&ns, &found, b) && ns == patcher_namespace(p, false)) {
    if (name) *name = found;
    return 1;
  }
  if (name) *name = nullptr;
  return 0;
}

// Returns 1 when the box bears the name afterwards, so removing a name returns 0. The check for
// another holder comes before keeps_name: renaming "a" to a taken "b" reports the error and leaves
// the box its name "a".
int16_t patcher_setboxname_nodirty(t_patcher *p, t_box *b, t_symbol *name) {
  if (!p || !b || !name) return 0;
  if (name != _sym_nothing) {
    if (t_box *holder = patcher_getnamedbox(p, name)) {
      if (holder == b) return 1;
      error("%s: name already in use", name->s_name);
      return 0;
    }
  }
  if (keeps_name(p, b, name)) return 1;
  if (name == _sym_nothing) return 0;
  // Registering under a free name never hands back another object nor frees this one.
  if (!object_register(patcher_namespace(p, true), name, b)) return 0;
  pvar_connectname(p, name, b);
  return 1;
}

int16_t patcher_setboxname(t_patcher *p, t_box *b, t_symbol *name) { return patcher_setboxname_nodirty(p, b, name); }

// A name in use is no error here: the registry settles on the name, and the caller must go by the
// one returned, which can differ from the one asked for.
t_symbol *patcher_uniqueboxname(t_patcher *p, t_box *b, t_symbol *name) {
  if (!p || !b || !name || name == _sym_nothing) return nullptr;
  if (keeps_name(p, b, name)) return name;
  t_symbol *used = object_register_unique(patcher_namespace(p, true), name, b);
  if (!used) return nullptr;
  pvar_connectname(p, used, b);
  return used;
}

void patcher_deleteboxname(t_patcher *p, t_box *b) {
  // The name is fetched first because pvar_disconnectname needs it and the registry no longer
  // gives it once the box is unregistered.
  t_symbol *name = nullptr;
  if (!patcher_boxname(p, b, &name)) return;
  pvar_disconnectname(p, name);
  if (object_unregister(b)) error("patcher_deleteboxname: multiple named references");
}

// attr is written only when the path ends in an attribute, so a caller that passes it should set
// it beforehand to tell the two cases apart.
t_box *patcher_resolvebox(t_patcher *p, t_symbol *path, t_symbol **attr) { return resolve(p, path, attr, 0); }

void *patcher_resolveobj(t_patcher *p, t_symbol *path, t_symbol **attr) {
  t_box *b = patcher_resolvebox(p, path, attr);
  return b ? box_object(b) : nullptr;
}

}  // extern "C"
