// Note filters: stripnote and sustain.
#include <gtest/gtest.h>

#include "objects_cases.h"

namespace {

using V = std::vector<std::string>;

TEST(NoteFilters, Table) {
  check_cases({
      {"stripnote", {{1, "int 0"}, {0, "int 60"}, {1, "int 64"}, {0, "int 60"}, {0, "float 60.7"}},
       V{"1 int 64", "0 int 60", "0 int 60"}},
      {"sustain 0 1", {{0, "int 60"}, {0, "int 62"}, {2, "int 0"}}, V{"1 int 0", "0 int 62", "1 int 0", "0 int 60"}},
      {"sustain 90 1", {{0, "int 60"}}, V{"1 int 90", "0 int 60"}},
      {"sustain", {{2, "int 1"}, {0, "float 61.9"}, {0, "clear"}, {2, "int 0"}}, V{}},
      {"sustain", {{0, "int 60"}, {1, "int 50"}, {2, "int 1"}, {0, "int 61"}}, V{"1 int 0", "0 int 60", "1 int 50", "0 int 61"}},
  });
}

// A receiver that turns the switch on again and holds a note, or frees the sustain, while the
// sustain releases its notes.
struct Meddler {
  t_object ob;
  t_object *victim;
  bool free_it;
};
void *meddler_int(Meddler *x, t_atom_long) {
  if (!x->victim) return nullptr;
  if (x->free_it) {
    freeobject(x->victim);
    x->victim = nullptr;
    return nullptr;
  }
  t_object *v = x->victim;
  x->victim = nullptr;  // once
  t_atom a;
  atom_setlong(&a, 1);
  typedmess(v->o_inlet->i_next, gensym("int"), 1, &a);  // switch on
  atom_setlong(&a, 99);
  typedmess(v, gensym("int"), 1, &a);  // held
  return nullptr;
}

TEST(NoteFilters, SustainSurvivesReceiversThatChangeOrFreeIt) {
  static t_class *meddler = nullptr;
  if (!meddler) {
    meddler = class_new("sustainmeddler", nullptr, nullptr, sizeof(Meddler), nullptr, 0);
    class_addmethod(meddler, (method)meddler_int, "int", A_LONG, 0);
    class_register(gensym("nobox"), meddler);
  }
  for (bool free_it : {false, true}) {
    t_object *s = make("sustain 0 1");
    for (const char *p : {"int 60", "int 61", "int 62"}) send(s, 0, p);
    auto *m = (Meddler *)object_alloc(meddler);
    m->victim = s;
    m->free_it = free_it;
    outlet_add(s->o_outlet, m);  // the pitch outlet
    send(s, 2, "int 0");
    if (free_it) {
      release(nullptr);
    } else {
      rec_take();
      // The note held during the release stays held until the switch goes off again.
      watch(s, 0, "p");
      send(s, 2, "int 0");
      EXPECT_EQ(rec_take(), V{"p int 99"});
      release(s);
    }
    freeobject(m);
  }
}

}  // namespace
