// Methods of the deferred call types reach their object through the main thread's queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kel/kel.h"
#include "zeklib.h"

namespace {

std::vector<std::string> &calls() {
  static std::vector<std::string> v;
  return v;
}

void *record(void *, t_symbol *s, intptr_t ac, t_atom *av) {
  std::string line = s->s_name;
  for (intptr_t i = 0; i < ac; i++) line += " " + std::to_string(atom_getlong(av + i));
  calls().push_back(line);
  return nullptr;
}

void *make_test_object(void) {
  static void *cls = nullptr;
  if (!cls) {
    zeklib_init();
    cls = zek_class_new("zektest_deferred", nullptr, nullptr, sizeof(t_object), ZEK_METHOD_PRIVATE, 0);
    zek_class_addmethod(cls, (method)record, "soon", ZEK_METHOD_DEFER, 0);
    zek_class_addmethod(cls, (method)record, "later", ZEK_METHOD_DEFER_LOW, 0);
    zek_class_addmethod(cls, (method)record, "latest", ZEK_METHOD_USURP_LOW, 0);
    zek_class_register(cls);
  }
  return zek_object_alloc(cls);
}

void send(void *x, const char *sel, t_atom_long v) {
  t_atom a;
  atom_setlong(&a, v);
  object_method_typed(x, gensym(sel), 1, &a, nullptr);
}

TEST(ZekDeferral, QueuedUntilTheMainThreadRunsItsQueue) {
  while (qelem_run()) {
  }
  calls().clear();
  void *x = make_test_object();
  ASSERT_NE(x, nullptr);
  send(x, "soon", 1);  // on the main thread: at once
  EXPECT_EQ(calls(), (std::vector<std::string>{"soon 1"}));
  send(x, "later", 2);
  send(x, "latest", 3);
  send(x, "later", 4);
  send(x, "latest", 5);  // replaces 3, still waiting
  EXPECT_EQ(calls().size(), 1u);
  while (qelem_run()) {
  }
  EXPECT_EQ(calls(), (std::vector<std::string>{"soon 1", "later 2", "latest 5", "later 4"}));
  // Once run, a new call waits again.
  send(x, "latest", 6);
  while (qelem_run()) {
  }
  EXPECT_EQ(calls().back(), "latest 6");
  zek_object_free(x);
}

// An object freed before its queued calls run is passed over.
TEST(ZekDeferral, FreedObjectIsPassedOver) {
  calls().clear();
  void *x = make_test_object();
  send(x, "latest", 1);
  send(x, "later", 2);
  zek_object_free(x);
  while (qelem_run()) {
  }
  EXPECT_TRUE(calls().empty());
}

}  // namespace
