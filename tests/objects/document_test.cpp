// Built-in objects in a patcher document: box texts through the object maker, cords in
// their fan-out order, named buses in and out.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "objects_support.h"
#include "patcher/patcher_internal.h"

namespace {

using V = std::vector<std::string>;

// Builds a patcher from a fixture in the objects folder under KEL_FIXTURES. A missing file and an
// empty one both give an empty string and so null, which the caller's ASSERT catches.
t_patcher *load_fixture(const char *name) {
  std::ifstream in(std::string(KEL_FIXTURES) + "/objects/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  if (s.empty()) return nullptr;
  t_patcher *p = patcher_loadtext(s.data(), (t_atom_long)s.size());
  // Clears the symbol's binding after the load, so that it can't outlast the patcher or affect the
  // next text.
  _sym_P->s_thing = nullptr;
  return p;
}

// The patch is reached by names alone: numbers go in at fx_in, and value boxes made outside the
// document read what it stored. For 7 the pair is 7 21 and route strips the 7, leaving int 21; for
// 2 the whole list 2 6 ends up in fx_other.
TEST(ObjectsDocument, APatchComputesThroughItsBoxes) {
  t_patcher *p = load_fixture("compute.pat");
  ASSERT_NE(p, nullptr);
  t_object *in = gensym("fx_in")->s_thing;
  ASSERT_NE(in, nullptr);
  t_object *result = make("v fx_result"), *other = make("v fx_other");
  watch(result, 0, "result");
  watch(other, 0, "other");
  t_atom a;
  atom_setlong(&a, 7);
  typedmess(in, gensym("int"), 1, &a);  // 7 and 21 packed; route 7 passes 21
  send(result, 0, "bang");
  atom_setlong(&a, 2);
  typedmess(in, gensym("int"), 1, &a);  // 2 6 is rejected
  send(other, 0, "bang");
  EXPECT_EQ(rec_take(), (V{"result int 21", "other list 2 6"}));
  freeobject(p);
  // Freeing the patcher must give up its hold on fx_in, while fx_result stays bound until the
  // value boxes made here are released too.
  EXPECT_EQ(gensym("fx_in")->s_thing, nullptr);
  release(result);
  release(other);
  EXPECT_EQ(gensym("fx_result")->s_thing, nullptr);
}

}  // namespace

namespace {

// Box texts at the limits: many arguments, huge and negative counts, empty messages.
TEST(ObjectsDocument, ExtremeArgumentsMakeSafeObjects) {
  std::string many;
  for (int i = 0; i < 300; i++) many += " " + std::to_string(i);
  const std::vector<std::pair<std::string, std::vector<std::string>>> boxes = {
      {"pack" + many, {"list 1 2", "bang", "nth 256", "nth 257", "foo", "nth -1"}},
      {"unpack" + many, {"list 1 2 3", "bang", "foo 1 2"}},
      {"route" + many, {"int 299", "list", "float 1", "bang"}},
      {"t" + many, {"bang", "list"}},
      {"sel" + many, {"int 255", "float 1e30", "symbol x"}},
      {"messfilt" + many, {"int 1"}},
      {"gate 100000 -100000", {"int 2147483647", "float -1e30", "bang"}},
      {"switch -5 1000", {"int -2147483648", "float 1e30", "bang"}},
      {"bangbang 100000", {"bang"}},
      {"grab -3", {"int 1", "list 1 2", "set"}},
      {"random -5 -5", {"bang", "seed -2147483648", "bang", "in1 -1", "bang"}},
      {"accum 1e30", {"bang", "in2 1e30", "bang"}},
      {"int", {"send", "send 1"}},
      {"v x_extreme", {"list", "bang"}},
      {"% -2147483648", {"int -2147483648", "in1 -1", "int -2147483648"}},
  };
  // No output is compared: a box passes if it is made and gets through its messages and its
  // release. The last row divides the smallest int by -1, whose quotient doesn't fit in 32 bits.
  for (const auto &[box, messages] : boxes) {
    t_object *x = make(box);
    ASSERT_NE(x, nullptr) << box;
    watch_all(x);
    for (const std::string &m : messages) send(x, 0, m);
    release(x);
  }
}

}  // namespace
