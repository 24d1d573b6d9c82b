// Linked lists: insertion results, indices, rotation, reversal, sorting, ownership of elements.
#include <gtest/gtest.h>

#include <vector>

#include "kel/kel.h"

namespace {

// Plain markers stand in for elements where the list never frees them.
void *mark(intptr_t n) { return (void *)(n * 16); }

std::vector<intptr_t> contents(t_linklist *l) {
  std::vector<intptr_t> out;
  for (long i = 0; i < linklist_getsize(l); i++) out.push_back((intptr_t)linklist_getindex(l, i) / 16);
  return out;
}

TEST(Linklist, InsertIndexResults) {
  t_linklist *l = linklist_new();
  EXPECT_EQ(linklist_insertindex(l, mark(1), 0), -1);  // into an empty list
  EXPECT_EQ(linklist_append(l, mark(2)), 2);
  EXPECT_EQ(linklist_append(l, mark(3)), 3);
  EXPECT_EQ(linklist_insertindex(l, mark(4), 10), 2);  // past the end: appended
  EXPECT_EQ(linklist_insertindex(l, mark(5), 1), 1);
  EXPECT_EQ(linklist_insertindex(l, mark(6), -3), 0);
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{6, 1, 5, 2, 3, 4}));
  EXPECT_EQ(linklist_getindex(l, -1), nullptr);
  EXPECT_EQ(linklist_getindex(l, 6), nullptr);
  EXPECT_EQ(linklist_objptr2index(l, mark(2)), 3);
  EXPECT_EQ(linklist_objptr2index(l, nullptr), -1);
  linklist_chuck(l);
}

TEST(Linklist, RotateReverseSwapAndNeighbours) {
  t_linklist *l = linklist_new();
  for (int i = 1; i <= 3; i++) linklist_append(l, mark(i));
  linklist_rotate(l, 1);
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{3, 1, 2}));
  linklist_rotate(l, -2);
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{2, 3, 1}));
  linklist_reverse(l);
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{1, 3, 2}));
  linklist_append(l, mark(9));  // after the element that was first before the reverse
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{1, 3, 2, 9}));
  linklist_swap(l, 0, 3);
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{9, 3, 2, 1}));
  void *n = nullptr;
  linklist_next(l, mark(3), &n);
  EXPECT_EQ(n, mark(2));
  linklist_prev(l, mark(9), &n);
  EXPECT_EQ(n, nullptr);
  linklist_last(l, &n);
  EXPECT_EQ(n, mark(1));
  void *array[8];
  EXPECT_EQ(linklist_makearray(l, array, 0), 0);
  EXPECT_EQ(linklist_makearray(l, array, 8), 4);
  EXPECT_EQ(array[3], mark(1));
  linklist_substitute(l, mark(2), mark(7));
  EXPECT_EQ(linklist_chuckptr(l, mark(7)), 3);
  EXPECT_EQ(linklist_chuckptr(l, mark(7)), -1);
  EXPECT_EQ(linklist_chuckindex(l, 0), 0);
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{3, 1}));
  linklist_chuck(l);

  t_linklist *empty = linklist_new();
  EXPECT_EQ(linklist_makearray(empty, array, 8), -1);
  linklist_rotate(empty, 3);
  linklist_chuck(empty);
}

TEST(Linklist, SortIsStableForAnOrderThatAnswersTrueOnEqual) {
  t_linklist *l = linklist_new();
  for (intptr_t v : {3, 1, 2, 1, 3}) linklist_append(l, mark(v));
  linklist_sort(l, [](void *a, void *b) -> t_atom_long { return (intptr_t)a <= (intptr_t)b; });
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{1, 1, 2, 3, 3}));
  linklist_sort(l, [](void *a, void *b) -> t_atom_long { return (intptr_t)a > (intptr_t)b; });
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{3, 3, 2, 1, 1}));
  linklist_chuck(l);
}

TEST(Linklist, DeleteFreesTheElementChuckDoesNot) {
  t_linklist *l = linklist_new();
  t_object *a = (t_object *)linklist_new(), *b = (t_object *)linklist_new(), *c = (t_object *)linklist_new();
  linklist_append(l, a);
  linklist_append(l, b);
  linklist_append(l, c);
  EXPECT_EQ(linklist_deleteindex(l, 0), 0);
  EXPECT_FALSE(object_isvalid(a));
  EXPECT_EQ(linklist_chuckindex(l, 0), 0);
  EXPECT_TRUE(object_isvalid(b));
  EXPECT_EQ(linklist_deleteindex(l, 5), -1);
  freeobject(l);  // frees what it still holds
  EXPECT_FALSE(object_isvalid(c));
  freeobject(b);
}

TEST(Linklist, FindAndWalk) {
  t_linklist *l = linklist_new();
  for (int i = 1; i <= 4; i++) linklist_append(l, mark(i));
  void *found = nullptr;
  EXPECT_EQ(linklist_findfirst(l, &found, linklist_match, mark(3)), 2);
  EXPECT_EQ(found, mark(3));
  EXPECT_EQ(linklist_findfirst(l, &found, linklist_match, mark(8)), -1);
  EXPECT_EQ(found, nullptr);
  t_linklist *even = nullptr;
  linklist_findall(l, &even, [](void *e, void *) -> t_atom_long { return ((intptr_t)e / 16) % 2 == 0; }, nullptr);
  ASSERT_NE(even, nullptr);
  EXPECT_EQ(contents(even), (std::vector<intptr_t>{2, 4}));
  linklist_chuck(even);
  intptr_t sum = 0;
  linklist_funall(l, (method)+[](void *e, void *acc) -> void * {
    *(intptr_t *)acc += (intptr_t)e / 16;
    return nullptr;
  }, &sum);
  EXPECT_EQ(sum, 10);
  linklist_chuck(l);
}

TEST(Linklist, MethodallMayRemoveTheElementItIsGiven) {
  t_linklist *l = linklist_new();
  for (int i = 0; i < 3; i++) linklist_append(l, linklist_new());
  linklist_methodall(l, gensym("free"));  // each element frees itself mid-walk
  EXPECT_EQ(linklist_getsize(l), 3);
  for (int i = 0; i < 3; i++) EXPECT_FALSE(object_isvalid(linklist_getindex(l, i)));
  linklist_chuck(l);
}

}  // namespace
