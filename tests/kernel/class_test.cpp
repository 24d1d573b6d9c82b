// Classes and objects: creation, name spaces, extras, the validity test, object_method, freeing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "console_capture.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"

namespace {

// Exercises classes and their objects, from the raw method table up to creation by name, message
// calls and freeing. Several tests share classtest_thing, which thing_class builds and registers;
// thing_new finds it by name, so thing_class must run before object_new asks for it. The t_object
// header comes first in Thing, which lets one pointer serve as both. The globals freed_count and
// late_answer record calls, so tests compare with a value taken or cleared beforehand. Registered
// classes stay for the rest of the run, hence the distinct names.
struct Thing {
  t_object ob;
  t_atom_long value;
  t_hashtab *obex;
};

int freed_count = 0;
void *thing_free(Thing *) {
  freed_count++;
  return nullptr;
}
// The lookup runs once and its result is kept, so the class has to be registered before the first
// call.
void *thing_new(t_atom_long v) {
  static t_class *c = class_findbyname(nullptr, gensym("classtest_thing"));
  auto *x = (Thing *)object_alloc(c);
  if (x) x->value = v;
  return x;
}
// Results travel as pointer-sized words, so the number goes through intptr_t and the caller casts
// it back.
void *thing_value(Thing *x) { return (void *)(intptr_t)x->value; }
void *thing_add(Thing *x, void *a, void *b) {
  return (void *)(intptr_t)(x->value + (t_atom_long)(intptr_t)a + (t_atom_long)(intptr_t)b);
}

// Built on first use and returned again afterwards, because registering the same name twice is
// refused. A_DEFLONG makes the creation argument optional.
t_class *thing_class() {
  static t_class *c = nullptr;
  if (!c) {
    c = class_new("classtest_thing", (method)thing_new, (method)thing_free, sizeof(Thing), nullptr, A_DEFLONG, 0);
    class_addmethod(c, (method)thing_value, "value", A_CANT, 0);
    class_addmethod(c, (method)thing_add, "add", A_CANT, 0);
    class_register(nullptr, c);
  }
  return c;
}

TEST(Class, NewClassRecordAndMessageTable) {
  t_class *c = class_new("classtest_six", nullptr, nullptr, sizeof(t_object), nullptr, A_LONG, A_FLOAT, A_SYM,
                         A_DEFLONG, A_DEFFLOAT, A_DEFSYM, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->c_sym, gensym("classtest_six"));
  EXPECT_EQ(c->c_filename, c->c_sym);
  // A new class already has three entries: a private one whose m_sym holds the class itself,
  // "classname", and an empty one that ends the table.
  EXPECT_EQ(c->c_messcount, 3);
  EXPECT_EQ((t_class *)c->c_messlist[0].m_sym, c);
  uint32_t kind;
  std::memcpy(&kind, c->c_messlist[0].m_type, 4);
  EXPECT_EQ(kind, 0x6f626578u);
  EXPECT_EQ(c->c_messlist[1].m_sym, gensym("classname"));
  EXPECT_EQ(c->c_messlist[1].m_type[0], A_CANT);
  EXPECT_EQ(c->c_messlist[2].m_sym, nullptr);
  // Six argument codes and two zero bytes, which shows that the list is ended after the last code.
  const char expected[8] = {A_LONG, A_FLOAT, A_SYM, A_DEFLONG, A_DEFFLOAT, A_DEFSYM, 0, 0};
  EXPECT_EQ(std::memcmp(c->c_newmess->c_type, expected, 8), 0);
  // Methods keep the order in which they were added, after "classname", through table growth.
  for (int i = 0; i < 20; i++) class_addmethod(c, (method)nullfn, ("m" + std::to_string(i)).c_str(), A_LONG, 0);
  // 3 + 20 = 23 entries. Method i sits at 2 + i, and the empty end entry has moved from 2 to 22.
  EXPECT_EQ(c->c_messcount, 23);
  for (int i = 0; i < 20; i++) EXPECT_EQ(c->c_messlist[2 + i].m_sym, gensym(("m" + std::to_string(i)).c_str()));
  EXPECT_EQ(c->c_messlist[22].m_sym, nullptr);
  EXPECT_EQ(class_addmethod(nullptr, (method)nullfn, "x", 0), KEL_ERR_INVALID_PTR);
  // The class was not registered, so no name space refers to it when it is freed.
  EXPECT_EQ(class_free(c), KEL_ERR_NONE);
  EXPECT_EQ(class_free(nullptr), KEL_ERR_INVALID_PTR);
}

TEST(Class, NameSpacesAndDuplicates) {
  t_class *first = class_new("classtest_dup", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  // Two classes can be built under one name; the name is claimed by class_register, not by
  // class_new.
  t_class *second = class_new("classtest_dup", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  EXPECT_EQ(class_register(nullptr, first), KEL_ERR_NONE);
  // A null name space and "nobox" are the same one, so the second class is refused and the first
  // stays in place.
  EXPECT_EQ(class_register(gensym("nobox"), second), KEL_ERR_DUPLICATE);
  EXPECT_EQ(class_findbyname(nullptr, gensym("classtest_dup")), first);
  EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("classtest_dup")), first);
  EXPECT_EQ(class_findbyname(gensym("box"), gensym("classtest_dup")), nullptr);
  EXPECT_EQ(class_findbyname_nocase(nullptr, gensym("CLASSTEST_Dup")), first);
  EXPECT_EQ(class_findbyname_nocase(nullptr, gensym("classtest_none")), nullptr);
  EXPECT_EQ(class_register(nullptr, nullptr), KEL_ERR_INVALID_PTR);

  t_class *boxed = class_new("classtest_boxed", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  EXPECT_EQ(class_register(gensym("box"), boxed), KEL_ERR_NONE);
  // Registering under "box" also sets the box flag on the class.
  EXPECT_TRUE(boxed->c_flags & CLASS_FLAG_BOX);
  EXPECT_EQ(class_findbyname(gensym("box"), gensym("classtest_boxed")), boxed);

  t_atom_long count = 0;
  t_symbol **names = nullptr;
  // The call allocates the array, and the caller frees it by its exact size. The name is searched
  // for rather than expected at a fixed place, as other box classes may be registered in the same
  // run.
  class_namespace_getclasses(gensym("box"), &count, &names);
  bool found = false;
  for (long i = 0; i < count; i++) found |= names[i] == gensym("classtest_boxed");
  EXPECT_TRUE(found);
  kel_freebytes(names, count * sizeof(t_symbol *));
}

TEST(Class, ExtrasAdornmentsAndLookups) {
  t_class *c = thing_class();
  t_object *table = (t_object *)hashtab_new(0);
  // A class of its own keeps the extras off the shared classtest_thing.
  t_class *fresh = class_new("classtest_extras", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  EXPECT_EQ(class_extra_store(fresh, gensym("k"), table), KEL_ERR_NONE);
  EXPECT_EQ(class_extra_lookup(fresh, gensym("k")), table);
  EXPECT_EQ(class_extra_lookup(fresh, gensym("absent")), nullptr);
  EXPECT_EQ(class_extra_store(fresh, nullptr, table), KEL_ERR_INVALID_PTR);
  t_object *adorn = (t_object *)hashtab_new(0);
  EXPECT_EQ(class_addadornment(fresh, adorn), KEL_ERR_NONE);
  // No key was given when adding: an adornment is found by the class name of the attached object,
  // here "hashtab".
  EXPECT_EQ(class_adornment_get(fresh, gensym("hashtab")), adorn);

  EXPECT_EQ(class_method(c, gensym("value")), (method)thing_value);
  // class_method answers an unknown name with nullfn, which can be called, while class_mess
  // answers it with null, which the caller must test for.
  EXPECT_EQ(class_method(c, gensym("nope")), (method)nullfn);
  // The answer is object_free and not the class's own thing_free, so the message runs the whole
  // teardown.
  EXPECT_EQ(class_method(c, gensym("free")), (method)object_free);
  EXPECT_EQ(class_method(nullptr, gensym("value")), (method)nullfn);
  EXPECT_EQ(class_mess(c, gensym("free")), &messlist_free);
  EXPECT_EQ(class_mess(nullptr, gensym("value")), &messlist_nonmethod);
  EXPECT_EQ(class_mess(c, gensym("nope")), nullptr);
  EXPECT_EQ(class_nameget(c), gensym("classtest_thing"));
}

TEST(Object, AllocValidityAndFree) {
  ConsoleCapture console;
  t_class *c = thing_class();
  auto *x = (Thing *)object_alloc(c);
  ASSERT_NE(x, nullptr);
  // Objects point one entry past the private head of the class table.
  EXPECT_EQ(x->ob.o_messlist, c->c_messlist + 1);
  EXPECT_EQ(x->ob.o_magic, KEL_MAGIC);
  EXPECT_EQ(x->ob.o_inlet, nullptr);
  EXPECT_EQ(x->ob.o_outlet, nullptr);
  EXPECT_EQ(x->value, 0);  // new objects are cleared
  EXPECT_TRUE(object_isvalid(x));
  EXPECT_EQ(object_class(x), c);
  EXPECT_EQ(object_classname(x), gensym("classtest_thing"));
  EXPECT_EQ(object_classname_compare(x, gensym("classtest_thing")), 1);
  EXPECT_EQ(object_classname_compare(x, nullptr), 0);
  EXPECT_EQ(object_classname(nullptr), _sym_nothing);

  // Other tests may have raised the counter already, so the difference is what is checked.
  int before = freed_count;
  freeobject(x);
  EXPECT_EQ(freed_count, before + 1);
  EXPECT_FALSE(object_isvalid(x));
  EXPECT_EQ(console.text(), "");

  // A freed object, a foreign pointer and a bogus address are refused without being read.
  char foreign[64] = {};
  // x still holds its old address, foreign is zeroed stack memory, and address 1 would fault if it
  // were read.
  for (void *bad : {(void *)x, (void *)foreign, (void *)1}) {
    ConsoleCapture again;
    freeobject(bad);
    char expected[64];
    std::snprintf(expected, sizeof expected, "freeobject: %lx: bad object", (unsigned long)(uintptr_t)bad);
    EXPECT_TRUE(again.has(expected)) << again.text();
  }
  // The refused second free has not run thing_free again.
  EXPECT_EQ(freed_count, before + 1);
  EXPECT_FALSE(object_isvalid(nullptr));
}

// Objects of the pool and objects too large for it are both known to the validity test, which
// refuses an address inside an object and an object once freed, while its neighbour stays.
TEST(Object, ValidityTestKnowsObjectStartsOnly) {
  struct Small {
    t_object ob;
    char rest[24];
  };
  struct Large {
    t_object ob;
    char rest[40000];
  };
  t_class *small = class_new("classtest_small", nullptr, nullptr, sizeof(Small), nullptr, 0);
  t_class *large = class_new("classtest_large", nullptr, nullptr, sizeof(Large), nullptr, 0);
  for (t_class *c : {small, large}) {
    t_object *x = object_alloc(c);
    ASSERT_NE(x, nullptr);
    t_object *y = object_alloc(c);
    EXPECT_TRUE(object_isvalid(x));
    EXPECT_TRUE(object_isvalid(y));
    char *p = (char *)x;
    // The offsets include an odd address and aligned ones, so alignment alone cannot decide the
    // answer.
    for (char *inside : {p + 1, p + 8, p + 16, p + 31}) EXPECT_FALSE(object_isvalid(inside)) << c->c_size;
    freeobject(x);
    EXPECT_FALSE(object_isvalid(x));
    EXPECT_TRUE(object_isvalid(y));
    freeobject(y);
    EXPECT_FALSE(object_isvalid(y));
  }
}

TEST(Object, SizeZeroClassesStillHoldTheirHeader) {
  // Size 0 is less than sizeof(t_object), yet the header must fit, because the validity and free
  // calls work on these objects like on others.
  t_class *c = class_new("classtest_zero", nullptr, nullptr, 0, nullptr, 0);
  t_object *x = object_alloc(c);
  ASSERT_NE(x, nullptr);
  t_object *y = object_alloc(c);
  EXPECT_NE(x, y);  // no two objects share a block
  freeobject(x);
  EXPECT_FALSE(object_isvalid(x));
  freeobject(y);
}

// The memory of pool A in use and the objects alive: freeing an object gives back all that
// making it took.
struct Footprint {
  long pool;
  size_t live;
  // The counters are running totals, so their difference is what the pool holds now.
  static Footprint now() {
    long allocated = 0, freed = 0;
    mempool_counters(kel_pool_a, &allocated, &freed);
    return {allocated - freed, object_live_count()};
  }
  bool operator==(const Footprint &o) const { return pool == o.pool && live == o.live; }
};

// gtest finds this through argument-dependent lookup when a comparison fails, so it must stay in
// the namespace of Footprint.
void PrintTo(const Footprint &f, std::ostream *os) { *os << "pool " << f.pool << ", live " << f.live; }

TEST(Object, FreeingGivesBackEveryBlockAndRegistryEntry) {
  t_class *zero = class_new("classtest_leak_zero", nullptr, nullptr, 0, nullptr, 0);
  t_class *boxed = class_new("classtest_leak_box", nullptr, nullptr, sizeof(Thing), nullptr, 0);
  // The offset tells the kernel where in Thing the obex table is kept; without it the box cases
  // would have no table to give back.
  class_obexoffset_set(boxed, offsetof(Thing, obex));
  boxed->c_flags |= CLASS_FLAG_BOX;  // its objects hold #P and #B in their obex
  // One object serves as the dumpout value in all rounds, so it must outlive them. Were it freed
  // with the obex, the next store would use a dead pointer.
  t_object *outlet_stand_in = (t_object *)hashtab_new(0);
  struct {
    const char *name;
    t_class *c;
    bool dumpout;
  } cases[] = {{"size 0", zero, false}, {"box class with an obex", boxed, false},
               {"box class with a dumpout", boxed, true}};
  for (auto &k : cases) {
    auto make_and_free = [&] {
      t_object *x = object_alloc(k.c);
      if (k.dumpout) object_obex_store(x, gensym("dumpout"), outlet_stand_in);
      freeobject(x);
    };
    make_and_free();  // symbols and tables made on first use stay
    Footprint before = Footprint::now();
    // A block leaked in one round would add up over three and show in the footprint.
    for (int i = 0; i < 3; i++) make_and_free();
    EXPECT_EQ(Footprint::now(), before) << k.name;
  }
  EXPECT_TRUE(object_isvalid(outlet_stand_in));  // the dumpout value belongs to others
  freeobject(outlet_stand_in);
}

TEST(Object, StaleOrForeignPointersAreRefusedUnread) {
  ConsoleCapture console;
  t_object *freed = object_alloc(thing_class());
  freeobject(freed);
  char foreign[64] = {};
  // Each query has a fixed answer for a bad pointer: null, _sym_nothing, an error code or nullfn.
  for (void *bad : {(void *)40, (void *)freed, (void *)foreign}) {
    EXPECT_EQ(object_free(bad), KEL_ERR_INVALID_PTR) << bad;
    EXPECT_EQ(object_class(bad), nullptr) << bad;
    EXPECT_EQ(object_classname(bad), _sym_nothing) << bad;
    // Gives 1 because the name reported for a bad object is _sym_nothing itself.
    EXPECT_EQ(object_classname_compare(bad, _sym_nothing), 1) << bad;
    EXPECT_EQ(object_getmethod(bad, gensym("value")), (method)nullfn) << bad;
    t_object *found = (t_object *)1;
    EXPECT_EQ(object_obex_lookup(bad, gensym("k"), &found), KEL_ERR_GENERIC) << bad;
    EXPECT_EQ(object_obex_get(bad), nullptr) << bad;
    EXPECT_EQ(object_attr_method(bad, gensym("value"), nullptr, nullptr), nullptr) << bad;
  }
  EXPECT_EQ(object_free(nullptr), KEL_ERR_INVALID_PTR);
}

// Adds the argument to the object's own value, so a right sum shows that both arrived.
void *thing_late(Thing *x, t_atom_long n) { return (void *)(intptr_t)(x->value + n); }
std::string late_answer;
// The comma expression records the text first and then returns null.
void *thing_late_typed(Thing *, t_atom_long n) { return late_answer = "late " + std::to_string(n), nullptr; }

TEST(Object, MethodsAddedLaterAreFoundByObjectsMadeBefore) {
  t_class *c = class_new("classtest_late", nullptr, nullptr, sizeof(Thing), nullptr, 0);
  class_register(nullptr, c);
  auto *x = (Thing *)object_alloc(c);
  x->value = 10;
  // x was made while this table was in use, so its o_messlist points into it.
  t_messlist *first_table = c->c_messlist;
  for (int i = 0; i < 12; i++) class_addmethod(c, (method)nullfn, ("filler" + std::to_string(i)).c_str(), A_CANT, 0);
  class_addmethod(c, (method)thing_late, "late", A_CANT, 0);
  class_addmethod(c, (method)thing_late_typed, "latetyped", A_LONG, 0);
  // Had the table stayed in place, the lookups below would not test the move, so the test stops
  // here in that case.
  ASSERT_NE(c->c_messlist, first_table);  // the table grew and moved
  // 10 + 5 = 15: the lookup starts from x and must still reach the new table.
  EXPECT_EQ((intptr_t)object_method(x, gensym("late"), (void *)5), 15);
  EXPECT_EQ(zgetfn(x, gensym("latetyped")), (method)thing_late_typed);
  t_atom three{A_LONG, {.w_long = 3}};
  late_answer.clear();
  typedmess(x, gensym("latetyped"), 1, &three);
  EXPECT_EQ(late_answer, "late 3");
  freeobject(x);
}

TEST(Object, NewAndObjectMethod) {
  // Registers the class that object_new then looks up by name.
  thing_class();
  auto *x = (Thing *)object_new(nullptr, gensym("classtest_thing"), (void *)(intptr_t)40);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->value, 40);
  EXPECT_EQ(object_new(nullptr, gensym("classtest_absent")), nullptr);
  EXPECT_EQ((intptr_t)object_method(x, gensym("value")), 40);
  // 40 + 1 + 2 = 43.
  EXPECT_EQ((intptr_t)object_method(x, gensym("add"), (void *)1, (void *)2), 43);
  // The private classname entry answers object_method.
  EXPECT_EQ(object_method(x, gensym("classname")), gensym("classtest_thing"));
  // An unknown name gives null here, whereas object_getmethod below gives nullfn.
  EXPECT_EQ(object_method(x, gensym("no_such_method")), nullptr);
  EXPECT_EQ(object_getmethod(x, gensym("value")), (method)thing_value);
  EXPECT_EQ(object_getmethod(x, gensym("absent")), (method)nullfn);

  ConsoleCapture console;
  EXPECT_EQ(object_method(x, nullptr), nullptr);
  EXPECT_EQ(object_method(nullptr, gensym("value")), nullptr);
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"warning: trying to call NULL method",
                                                       "warning: method value called on invalid object"}));
  int before = freed_count;
  // The message frees x itself, so no freeobject may follow.
  object_method(x, gensym("free"));
  EXPECT_EQ(freed_count, before + 1);
  EXPECT_FALSE(object_isvalid(x));
}

TEST(Object, ValuesOf) {
  thing_class();
  auto *x = (Thing *)object_new(nullptr, gensym("classtest_thing"), (void *)(intptr_t)1);
  t_atom one{};
  // A zero count or a null atom pointer is refused, and so are null places for the result.
  EXPECT_EQ(object_setvalueof(x, 0, &one), KEL_ERR_INVALID_PTR);
  EXPECT_EQ(object_setvalueof(x, 1, nullptr), KEL_ERR_INVALID_PTR);
  EXPECT_EQ(object_getvalueof(x, nullptr, nullptr), KEL_ERR_INVALID_PTR);
  t_atom_long ac = 0;
  // Given a zero count and a null pointer, the call allocates the atom, and the caller frees it by
  // size.
  t_atom *av = nullptr;
  object_getvalueof(x, &ac, &av);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(av->a_type, A_SYM);
  EXPECT_STREQ(av->a_w.w_sym->s_name, "object (classtest_thing)");
  kel_freebytes(av, sizeof(t_atom));
  // A class name too long for the text is cut, never written past the buffer.
  t_class *c = class_new(std::string(400, 'n').c_str(), nullptr, nullptr, sizeof(t_object), nullptr, 0);
  t_object *y = object_alloc(c);
  t_atom mine{};
  // Given a count of 1 and a pointer, the call fills the caller's own atom, so there is no array
  // to free.
  t_atom *place = &mine;
  ac = 1;
  object_default_getvalueof(y, &ac, &place);
  // 255 characters and the ending zero make 256 bytes.
  EXPECT_EQ(std::strlen(mine.a_w.w_sym->s_name), 255u);
  freeobject(y);
  freeobject(x);
}

TEST(Object, ObexTablesForClassesWithAnOffset) {
  t_class *c = class_new("classtest_obex", nullptr, nullptr, sizeof(Thing), nullptr, 0);
  // Set before the first object_alloc, because the table is made together with the object.
  class_obexoffset_set(c, offsetof(Thing, obex));
  EXPECT_EQ(class_obexoffset_get(c), (long)offsetof(Thing, obex));
  auto *x = (Thing *)object_alloc(c);
  ASSERT_NE(x->obex, nullptr);
  // The test must not free this value after storing it under "k": that falls to the obex, unlike a
  // value stored under "dumpout".
  t_object *value = (t_object *)hashtab_new(0);
  EXPECT_EQ(object_obex_store(x, gensym("k"), value), KEL_ERR_NONE);
  t_object *found = nullptr;
  EXPECT_EQ(object_obex_lookup(x, gensym("k"), &found), KEL_ERR_NONE);
  EXPECT_EQ(found, value);
  freeobject(x);
  EXPECT_FALSE(object_isvalid(value));  // the obex owned it

  // Without an offset there is no obex.
  auto *plain = (Thing *)object_alloc(thing_class());
  // Starts as a non-null marker, to show that a failed lookup clears it. Thing has the obex field
  // here too, but its class has no offset for it.
  found = (t_object *)1;
  EXPECT_EQ(object_obex_lookup(plain, gensym("k"), &found), KEL_ERR_GENERIC);
  EXPECT_EQ(found, nullptr);
  freeobject(plain);
}

}  // namespace
