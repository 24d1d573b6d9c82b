// The key and keyup objects: each key pressed or released, as modifiers (right), key code
// (middle) and character (left), sent by the shell to every object of the class.
#include <algorithm>
#include <vector>

#include "objects/objects_internal.h"

namespace {

struct Key {
  t_object ob;
  t_outlet *chr;   // left
  t_outlet *code;  // middle
  t_outlet *mods;  // right
};

// A class's objects, in the order they were made; the shell's key events reach each of them.
struct KeyHub {
  t_messlist *cls = nullptr;
  std::vector<Key *> objects;
};
KeyHub hubs[2];  // key, keyup

void *key_free(Key *x) {
  for (KeyHub &h : hubs) std::erase(h.objects, x);
  return nullptr;
}

void *key_make(int kind, const char *name, method maker) {
  KeyHub &h = hubs[kind];
  if (!h.cls) {
    objclass_begin(name);
    setup(&h.cls, maker, (method)key_free, sizeof(Key), nullptr, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&h.cls);
    if (!h.cls) return nullptr;
    class_noinlet(h.cls);
  }
  auto *x = (Key *)newobject(h.cls);
  if (!x) return nullptr;
  x->mods = (t_outlet *)outlet_new(x, "int");
  x->code = (t_outlet *)outlet_new(x, "int");
  x->chr = (t_outlet *)outlet_new(x, "int");
  h.objects.push_back(x);
  return x;
}
void *key_new(void) { return key_make(0, "key", (method)key_new); }
void *keyup_new(void) { return key_make(1, "keyup", (method)keyup_new); }

}  // namespace

// Modifiers to every object first, then the key code (0-255), then the character. A snapshot
// of the list, so that an object freed by an earlier output is passed over.
int key_event(int up, t_atom_long modifiers, t_atom_long code, t_atom_long character) {
  KeyHub &h = hubs[up ? 1 : 0];
  const std::vector<Key *> snapshot = h.objects;
  auto live = [&](Key *x) { return std::find(h.objects.begin(), h.objects.end(), x) != h.objects.end(); };
  for (Key *x : snapshot) if (live(x)) outlet_int(x->mods, modifiers);
  for (Key *x : snapshot) if (live(x)) outlet_int(x->code, code & 0xFF);
  for (Key *x : snapshot) if (live(x)) outlet_int(x->chr, character);
  return int(snapshot.size());
}

void objects_key_init(void) {
  object_maker_addcreator(gensym("key"), (method)key_new, 0);
  object_maker_addcreator(gensym("keyup"), (method)keyup_new, 0);
}
