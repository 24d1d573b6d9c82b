// Dictionaries: first entry of a key wins, typed getters, nested dictionaries and arrays.
#include <gtest/gtest.h>

#include "kel/kel.h"
#include "kel/kel_dict.h"

namespace {

// Duplicates are kept as separate entries: appending "x" twice stores both, and a lookup by name
// stops at the first, so it gives 1 and not 2.
TEST(Dict, FirstEntryOfAKeyAndTypedGetters) {
  t_dict *d = dict_new(nullptr);
  dict_appendlong(d, "x", 1);
  dict_appendlong(d, "x", 2);
  dict_appendfloat(d, "f", 2.9);
  dict_appendsym(d, "s", gensym("hello"));
  // An append answers the entry count after it. The two "x" entries, "f" and "s" come first, so
  // "n" makes 5.
  EXPECT_EQ(dict_appendlong(d, "n", 3), 5);
  t_atom_long v = 77;
  EXPECT_EQ(dict_getlong(d, "x", &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(dict_getlong(d, "f", &v), 0);
  // Reading a float as a long drops the fraction: 2.9 gives 2, not 3.
  EXPECT_EQ(v, 2);
  v = 77;
  // The getters tell two failures apart: -2 for an entry of the wrong type, -1 for a key that is
  // not there. The preset 77 shows that a type failure leaves the output as it was.
  EXPECT_EQ(dict_getlong(d, "s", &v), -2);
  EXPECT_EQ(v, 77);
  EXPECT_EQ(dict_getlong(d, "missing", &v), -1);
  double f = 0;
  EXPECT_EQ(dict_getfloat(d, "n", &f), 0);
  EXPECT_EQ(f, 3.0);
  t_symbol *s = nullptr;
  EXPECT_EQ(dict_getsym(d, "s", &s), 0);
  EXPECT_EQ(s, gensym("hello"));
  EXPECT_EQ(dict_getsym(d, "x", &s), -2);
  t_atom a;
  EXPECT_EQ(dict_getatom(d, "f", &a), 0);
  // The atom getter hands back the stored type, where the typed getters convert between long and
  // float.
  EXPECT_EQ(a.a_type, A_FLOAT);
  EXPECT_EQ(dict_getentrycount(d), 5);
  EXPECT_EQ(dict_getentrycount(nullptr), 0);
  freeobject(d);
}

TEST(Dict, NestedValuesAreOwnedAndFreedWithTheParent) {
  t_dict *d = dict_new(nullptr);
  t_atom inner_atom, array_atom;
  t_dict *inner = dict_new(&inner_atom);
  dict_appendlong(inner, "deep", 9);
  // The constructor filled inner_atom with a reference to the new dictionary, and appending that
  // atom is what hands the child over to d.
  dict_appendatom2(d, gensym("child"), &inner_atom);
  t_atom three[3];
  for (int i = 0; i < 3; i++) atom_setlong(&three[i], i);
  t_object *arr = dictarray_new(3, three, &array_atom);
  dict_appendatom(d, "list", &array_atom);
  EXPECT_EQ(dict_entryisdict(d, gensym("child")), 1);
  EXPECT_EQ(dict_entryisdict(d, gensym("list")), 0);
  EXPECT_EQ(dict_entryisarray(d, gensym("list")), 1);
  EXPECT_EQ(dict_entryisarray(d, gensym("child")), 0);
  // Freeing d is the one free needed here. The child and the array went with it, so freeing them
  // again would touch dead objects.
  freeobject(d);
  EXPECT_FALSE(object_isvalid(inner));
  EXPECT_FALSE(object_isvalid(arr));
}

TEST(DictArray, SettingPastTheEndGrowsWithEmptyElements) {
  t_atom holder, three[3];
  for (int i = 0; i < 3; i++) atom_setlong(&three[i], i + 1);
  t_object *arr = dictarray_new(3, three, &holder);
  // Index 5 in an array of 3 makes the length 6. The gap, indices 3 and 4, reads as type 0.
  dictarray_setlong(&holder, 5, 42);
  t_atom_long n = 0;
  EXPECT_EQ(dictarray_getlength(&holder, &n), 0);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(dictarray_gettype(&holder, 3), 0);
  EXPECT_EQ(dictarray_gettype(&holder, 4), 0);
  t_atom_long v = 0;
  EXPECT_EQ(dictarray_getlong(&holder, 5, &v), 0);
  EXPECT_EQ(v, 42);
  t_atom a;
  // The length is 6, so 5 is the last valid index and 6 is already outside.
  EXPECT_EQ(dictarray_getatom(&holder, 6, &a), -1);
  EXPECT_EQ(dictarray_getatom(&holder, -1, &a), -1);
  dictarray_setsym(&holder, 0, gensym("z"));
  t_symbol *s = nullptr;
  EXPECT_EQ(dictarray_getsym(&holder, 0, &s), 0);
  EXPECT_EQ(s, gensym("z"));
  // Element 1 still holds the long 2, and numbers are not turned into symbols.
  EXPECT_EQ(dictarray_getsym(&holder, 1, &s), -2);
  dictarray_setlong(&holder, -1, 5);  // nothing
  dictarray_getlength(&holder, &n);
  EXPECT_EQ(n, 6);
  // Not a dictarray: refused.
  t_atom other;
  atom_setlong(&other, 1);
  EXPECT_EQ(dictarray_getlength(&other, &n), -1);
  // Type 0 is also the answer for an atom that holds no array, so it cannot tell an empty element
  // from a wrong holder. The length call can, with its -1.
  EXPECT_EQ(dictarray_gettype(&other, 0), 0);
  t_atom empty_holder;
  t_object *empty = dictarray_new(0, nullptr, &empty_holder);
  EXPECT_EQ(dictarray_getlength(&empty_holder, &n), 0);
  EXPECT_EQ(n, 0);
  freeobject(empty);
  freeobject(arr);
}


// The array owns the objects its elements hold: one set over such an element frees the object
// it held, unless the new value is that same object.
TEST(DictArray, SettingOverAnObjectElementFreesTheObject) {
  // Each row sets element 0, which holds a dictionary, and says whether that dictionary must still
  // be alive afterwards.
  struct Case {
    const char *what;
    void (*set)(t_atom *holder, t_object *held);
    bool kept;
  };
  const Case cases[] = {
      {"long", [](t_atom *h, t_object *) { dictarray_setlong(h, 0, 1); }, false},
      {"symbol", [](t_atom *h, t_object *) { dictarray_setsym(h, 0, gensym("s")); }, false},
      {"another atom",
       [](t_atom *h, t_object *) {
         t_atom a;
         atom_setfloat(&a, 2.5);
         dictarray_setatom(h, 0, &a);
       },
       false},
      {"the same object",
       [](t_atom *h, t_object *held) {
         t_atom a;
         // The new value is the pointer already stored. Freeing the old value first would leave
         // the element pointing at a dead object.
         atom_setobj(&a, held);
         dictarray_setatom(h, 0, &a);
       },
       true},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    t_atom inner_atom, holder;
    t_dict *inner = dict_new(&inner_atom);
    dict_appendlong(inner, "x", 1);
    t_object *arr = dictarray_new(1, &inner_atom, &holder);
    k.set(&holder, (t_object *)inner);
    EXPECT_EQ(object_isvalid(inner), k.kept);
    t_atom_long n = 0;
    dictarray_getlength(&holder, &n);
    EXPECT_EQ(n, 1);
    freeobject(arr);  // frees what the element holds now
    // Holds for every row: the object was freed either by the set or, in the last row, by freeing
    // the array.
    EXPECT_FALSE(object_isvalid(inner));
  }
}

}  // namespace
