// Linked lists: insertion results, indices, rotation, reversal, sorting, ownership of elements.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "console_capture.h"
#include "kel/kel.h"

namespace {

// Plain markers stand in for elements where the list never frees them.
void *mark(intptr_t n) { return (void *)(n * 16); }

// Reads the list through its public index call, so it also checks that the links agree with the
// size.
std::vector<intptr_t> contents(t_linklist *l) {
  std::vector<intptr_t> out;
  for (long i = 0; i < linklist_getsize(l); i++) out.push_back((intptr_t)linklist_getindex(l, i) / 16);
  return out;
}

TEST(Linklist, InsertIndexResults) {
  t_linklist *l = linklist_new();
  // The answer is -1, but the element does go in: the next append answers 2, and 1 is in the
  // contents below.
  EXPECT_EQ(linklist_insertindex(l, mark(1), 0), -1);  // into an empty list
  // An append answers the new size, not the index of the element.
  EXPECT_EQ(linklist_append(l, mark(2)), 2);
  EXPECT_EQ(linklist_append(l, mark(3)), 3);
  // The list was 1, 2, 3, so the answer 2 is the last index before the insert, while the new
  // element ends up at index 3.
  EXPECT_EQ(linklist_insertindex(l, mark(4), 10), 2);  // past the end: appended
  EXPECT_EQ(linklist_insertindex(l, mark(5), 1), 1);
  // A negative index counts as the front.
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
  // A positive count moves elements from the end to the front: 1, 2, 3 becomes 3, 1, 2.
  linklist_rotate(l, 1);
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{3, 1, 2}));
  // A negative count goes the other way: 3 and then 1 move to the end, which gives 2, 3, 1.
  linklist_rotate(l, -2);
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{2, 3, 1}));
  linklist_reverse(l);
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{1, 3, 2}));
  linklist_append(l, mark(9));  // after the element that was first before the reverse
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{1, 3, 2, 9}));
  // Exchanges the first and the last element, so both ends of the list change. The prev and last
  // calls below check them.
  linklist_swap(l, 0, 3);
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{9, 3, 2, 1}));
  void *n = nullptr;
  linklist_next(l, mark(3), &n);
  EXPECT_EQ(n, mark(2));
  linklist_prev(l, mark(9), &n);
  // The first element has no predecessor, so the output is cleared and does not keep the earlier
  // mark(2).
  EXPECT_EQ(n, nullptr);
  linklist_last(l, &n);
  EXPECT_EQ(n, mark(1));
  void *array[8];
  // The last argument is the room in the array: with 0 nothing is copied, with 8 all four are. An
  // empty list answers -1, not 0.
  EXPECT_EQ(linklist_makearray(l, array, 0), 0);
  EXPECT_EQ(linklist_makearray(l, array, 8), 4);
  EXPECT_EQ(array[3], mark(1));
  linklist_substitute(l, mark(2), mark(7));
  // The substitute took over index 2, and chuckptr answers 3, its position counted from one.
  // chuckindex below answers a plain 0 for success.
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
  // A true answer means that the first argument goes before the second. With <= two equal elements
  // answer true both ways round, so a sort that swapped on every true could go on forever.
  linklist_sort(l, [](void *a, void *b) -> t_atom_long { return (intptr_t)a <= (intptr_t)b; });
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{1, 1, 2, 3, 3}));
  // The strict order is covered too: equal elements answer false both ways, and the result is
  // descending.
  linklist_sort(l, [](void *a, void *b) -> t_atom_long { return (intptr_t)a > (intptr_t)b; });
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{3, 3, 2, 1, 1}));
  linklist_chuck(l);
}

TEST(Linklist, DeleteFreesTheElementChuckDoesNot) {
  t_linklist *l = linklist_new();
  // Real lists serve as elements here, because markers cannot be freed or checked with
  // object_isvalid.
  t_object *a = (t_object *)linklist_new(), *b = (t_object *)linklist_new(), *c = (t_object *)linklist_new();
  linklist_append(l, a);
  linklist_append(l, b);
  linklist_append(l, c);
  EXPECT_EQ(linklist_deleteindex(l, 0), 0);
  EXPECT_FALSE(object_isvalid(a));
  // Index 0 is now b, since a has left the list. Chucking hands b back to the test, which frees it
  // at the end.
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
  // The answer is the index, 2, and the element comes back through the pointer. A miss gives -1
  // and clears that pointer.
  EXPECT_EQ(linklist_findfirst(l, &found, linklist_match, mark(3)), 2);
  EXPECT_EQ(found, mark(3));
  EXPECT_EQ(linklist_findfirst(l, &found, linklist_match, mark(8)), -1);
  EXPECT_EQ(found, nullptr);
  // Starts null: the find makes the result list itself, and the caller has to chuck it.
  t_linklist *even = nullptr;
  linklist_findall(l, &even, [](void *e, void *) -> t_atom_long { return ((intptr_t)e / 16) % 2 == 0; }, nullptr);
  ASSERT_NE(even, nullptr);
  EXPECT_EQ(contents(even), (std::vector<intptr_t>{2, 4}));
  linklist_chuck(even);
  intptr_t sum = 0;
  // The plus turns the lambda into a plain function pointer, which can then be cast to method.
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
  // Freeing an element does not take it out of the list. The three entries stay and point at freed
  // objects, so the list must be chucked and not freed.
  EXPECT_EQ(linklist_getsize(l), 3);
  for (int i = 0; i < 3; i++) EXPECT_FALSE(object_isvalid(linklist_getindex(l, i)));
  linklist_chuck(l);
}

// Elements that note their visits; a visit may take another element out of the list.
struct Visitor {
  // Has to come first, so that a pointer to the visitor can be used as a pointer to an object.
  t_object ob;
  int id;
};

struct WalkCase {
  const char *name;
  bool methodall;     // else funall
  int removes;        // -1: nothing; 0: chuck the next element; 1: delete it (frees it); 2: clear the list
};

// The visit handler gets just the element, so the list, the log and the kind of removal are passed
// to it through these globals.
t_linklist *walked = nullptr;
std::vector<int> visits;
// Set for each case before its walk and put back to -1 after it, so that no removal happens
// outside a walk.
int removal = -1;

void *visitor_visit(Visitor *x) {
  visits.push_back(x->id);
  // The index is looked up at each visit because earlier removals shift the later elements. In the
  // last element index + 1 is past the end and removes nothing.
  long index = linklist_objptr2index(walked, x);
  if (removal == 0) linklist_chuckindex(walked, index + 1);
  if (removal == 1) linklist_deleteindex(walked, index + 1);
  if (removal == 2) linklist_clear(walked);
  return nullptr;
}

// The class is made on the first call and shared by every visitor after that.
t_class *visitor_class() {
  static t_class *c = nullptr;
  if (!c) {
    c = class_new("lltest_visitor", nullptr, nullptr, sizeof(Visitor), nullptr, 0);
    class_addmethod(c, (method)visitor_visit, "visit", A_CANT, 0);
  }
  return c;
}

TEST(Linklist, WalksSurviveTheCallRemovingTheNextElement) {
  const WalkCase cases[] = {
      {"methodall, chuck next", true, 0},  {"methodall, delete next", true, 1},
      {"funall, chuck next", false, 0},    {"funall, delete next", false, 1},
      {"methodall, clear", true, 2},       {"funall, clear", false, 2},
      {"methodall, nothing", true, -1},
  };
  for (const WalkCase &k : cases) {
    walked = linklist_new();
    std::vector<Visitor *> all;
    for (int i = 0; i < 5; i++) {
      auto *v = (Visitor *)object_alloc(visitor_class());
      v->id = i;
      all.push_back(v);
      linklist_append(walked, v);
    }
    visits.clear();
    removal = k.removes;
    t_max_err result = k.methodall ? linklist_methodall(walked, gensym("visit"))
                                   : linklist_funall(walked, (method)visitor_visit, nullptr);
    EXPECT_EQ(result, KEL_ERR_NONE) << k.name;
    // Clearing in the first visit leaves nothing more to walk. Removing the next element makes 0
    // take out 1 and 2 take out 3, so 0, 2 and 4 are visited.
    std::vector<int> expected = k.removes == 2 ? std::vector<int>{0}
                              : k.removes >= 0 ? std::vector<int>{0, 2, 4}
                                               : std::vector<int>{0, 1, 2, 3, 4};
    EXPECT_EQ(visits, expected) << k.name;
    // What the walk left: chucked elements are alive, deleted and cleared ones are freed.
    for (int i = 0; i < 5; i++) {
      // Clearing freed all five, and deleting freed the odd ones, 1 and 3. In the other cases all
      // are alive.
      bool alive = k.removes != 2 && !(k.removes == 1 && i % 2 == 1);
      EXPECT_EQ(object_isvalid(all[i]), alive) << k.name << " " << i;
      // A living element that is no longer in the list was chucked and belongs to the test. Those
      // still in the list are freed with it below, so freeing them here would free them twice.
      if (alive && linklist_objptr2index(walked, all[i]) < 0) freeobject(all[i]);
    }
    removal = -1;
    freeobject(walked);
  }
}

TEST(Linklist, FunindexGivesTheWholePointer) {
  t_linklist *l = linklist_new();
  linklist_append(l, mark(1));
  static char far_away;
  // Hands back its argument just for the expected element, so a right result shows that both were
  // passed on.
  auto give = [](void *e, void *arg) -> void * { return e == mark(1) ? arg : nullptr; };
  EXPECT_EQ(linklist_funindex(l, 0, (method)+give, &far_away), (void *)&far_away);
  // This value needs more than 32 bits, so a result cut down to an int on its way back would not
  // match.
  EXPECT_EQ(linklist_funindex(l, 0, (method)+give, (void *)(intptr_t)0x7f0012345678), (void *)(intptr_t)0x7f0012345678);
  // No element has index 3, so there is nothing to call and the result is null.
  EXPECT_EQ(linklist_funindex(l, 3, (method)+give, &far_away), nullptr);
  linklist_chuck(l);
}

TEST(Linklist, ResultsOfTheCallsThatAnswerZero) {
  t_linklist *l = linklist_new();
  for (int i = 1; i <= 3; i++) linklist_append(l, mark(i));
  t_linklist *none = nullptr;
  EXPECT_EQ(linklist_swap(l, 0, 9), KEL_ERR_NONE);  // one index missing: nothing exchanged
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{1, 2, 3}));
  EXPECT_EQ(linklist_findall(l, &none, linklist_match, mark(7)), KEL_ERR_NONE);
  EXPECT_EQ(none, nullptr);  // nothing matched: no list made
  EXPECT_EQ(linklist_substitute(l, mark(9), mark(5)), nullptr);
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{1, 2, 3}));
  linklist_chuck(l);
  // A null list answers the stated failure results.
  void *out = mark(1);
  EXPECT_EQ(linklist_append(nullptr, mark(1)), -1);
  EXPECT_EQ(linklist_insertindex(nullptr, mark(1), 0), -1);
  EXPECT_EQ(linklist_getsize(nullptr), 0);
  EXPECT_EQ(linklist_getindex(nullptr, 0), nullptr);
  EXPECT_EQ(linklist_deleteindex(nullptr, 0), -1);
  EXPECT_EQ(linklist_chuckptr(nullptr, mark(1)), -1);
  EXPECT_EQ(linklist_findfirst(nullptr, &out, linklist_match, mark(1)), -1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(linklist_chuck(nullptr), KEL_ERR_INVALID_PTR);
  linklist_clear(nullptr);
  linklist_reverse(nullptr);
}

TEST(Linklist, LoadGuardAnswersWhetherANameIsBeingLoaded) {
  t_linklist *guard = linklist_new();
  EXPECT_EQ(linklist_loadguard(guard, "outer.pat"), 0);
  EXPECT_EQ(linklist_loadguard(guard, "inner.pat"), 0);
  // The answer 0 means that the name was new and has been added; 1 means it was already there. The
  // repeat adds nothing, so the size stays at 2.
  EXPECT_EQ(linklist_loadguard(guard, "outer.pat"), 1);
  EXPECT_EQ(linklist_getsize(guard), 2);
  EXPECT_EQ(linklist_getindex(guard, 1), gensym("inner.pat"));
  linklist_chuck(guard);  // the symbols are not objects: chucked, never freed
}

TEST(Linklist, IsAnObjectWithPrivateMethods) {
  t_linklist *l = linklist_new();
  EXPECT_EQ(object_classname(l), gensym("linklist"));
  object_method(l, gensym("append"), mark(1));
  object_method(l, gensym("append"), mark(2));
  // The index goes through the message call as a pointer-sized argument, so 0 is written as a
  // pointer.
  object_method(l, gensym("insert"), mark(3), (void *)0);
  EXPECT_EQ((intptr_t)object_method(l, gensym("getsize")), 3);
  EXPECT_EQ(object_method(l, gensym("getindex"), (void *)2), mark(2));
  object_method(l, gensym("reverse"));
  // The list was 3, 1, 2 before it was reversed.
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{2, 1, 3}));
  // Private: no message reaches them by typed dispatch.
  ConsoleCapture console;
  t_atom a{A_LONG, {.w_long = 0}};
  typedmess(l, gensym("getindex"), 1, &a);
  EXPECT_EQ(linklist_getsize(l), 3);
  object_method(l, gensym("chuck"));
  EXPECT_FALSE(object_isvalid(l));
}

// Whether another thread can take the kernel lock right now.
bool kernel_lock_free_elsewhere() {
  long result = -1;
  // The attempt has to come from a thread other than the one that may hold the lock. When it
  // succeeds, that same thread gives the lock back, so asking changes nothing.
  std::thread t([&] {
    result = critical_tryenter(KEL_CRITICAL_KERNEL);
    if (result == 0) critical_exit(KEL_CRITICAL_KERNEL);
  });
  t.join();
  return result == 0;
}

KEL_THREAD_TEST(LinklistThreads, LockRulesOfTheKernelHandleAndOfReadOnlyLists) {
  struct {
    const char *name;
    bool readonly;
    bool held_by_find;  // a find runs under the lock
  } cases[] = {{"kernel lock", false, true}, {"read-only", true, false}};
  for (auto &k : cases) {
    t_linklist *l = linklist_new();
    // The list's own lock is freed before the kernel handle takes its place, or nothing would be
    // left to free it by.
    critical_free(l->lock);
    l->lock = KEL_CRITICAL_KERNEL;
    linklist_readonly(l, k.readonly);
    linklist_append(l, mark(1));
    // Static, so the callbacks can write to it without a capture and still convert to function
    // pointers.
    static bool seen_free;
    void *out = nullptr;
    // Notes the state of the lock and then answers 1, so the find stops at the one element.
    linklist_findfirst(l, &out, [](void *, void *) -> t_atom_long { return seen_free = kernel_lock_free_elsewhere(), 1; },
                       nullptr);
    EXPECT_EQ(seen_free, !k.held_by_find) << k.name;
    // A walk leaves the lock around each call.
    linklist_funall(l, (method)+[](void *, void *) -> void * { return seen_free = kernel_lock_free_elsewhere(), nullptr; },
                    nullptr);
    EXPECT_TRUE(seen_free) << k.name;
    EXPECT_TRUE(kernel_lock_free_elsewhere()) << k.name;
    linklist_chuck(l);
  }
}

KEL_THREAD_TEST(LinklistThreads, WalksWhileAnotherThreadRemovesAndAppends) {
  t_linklist *l = linklist_new();
  for (int i = 1; i <= 64; i++) linklist_append(l, mark(i));
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int round = 0; round < 3000; round++) {
      // Takes one of the first seven elements, near where a walk starts, and moves it to the end.
      // Each round removes one and appends one, so the size comes back to 64.
      void *first = linklist_getindex(l, round % 7);
      if (first) linklist_chuckptr(l, first);
      linklist_append(l, first ? first : mark(1));
    }
    done = true;
  });
  long walks = 0;
  // At least ten walks are made, even when the other thread finishes first.
  while (!done || walks < 10) {
    intptr_t sum = 0;
    linklist_funall(l, (method)+[](void *e, void *acc) -> void * {
      *(intptr_t *)acc += (intptr_t)e / 16;
      return nullptr;
    }, &sum);
    // A walk may miss or repeat an element that is being moved, so the sum is not fixed. It is
    // checked just for being above zero.
    EXPECT_GT(sum, 0);
    walks++;
  }
  // The size can be compared only once the other thread has ended, since between its remove and
  // its append the list is one short.
  changer.join();
  EXPECT_EQ(linklist_getsize(l), 64);
  linklist_chuck(l);
}

}  // namespace
