// The value object storing lists longer than a short byte count can size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kel/kel.h"
#include "objects_support.h"

namespace {

TEST(ValueLong, StoresAndSendsListsOfUpTo32767Atoms) {
  t_object *v1 = make("v bus_long"), *v2 = make("v bus_long");
  ASSERT_TRUE(v1 && v2);
  watch(v2, 0, "v2");
  // With 16-byte atoms 2048 of them take 32768 bytes, one more than a signed short holds; with
  // 8-byte atoms 4096 do.
  for (short n : {2047, 2048, 4096, 4097, 32767}) {
    std::vector<t_atom> atoms(n);
    // At n = 32767 the loop still ends, because i stops at 32767, the largest short, without
    // another increment.
    for (short i = 0; i < n; i++) atom_setlong(&atoms[i], i);
    typedmess(v1, gensym("list"), n, atoms.data());
    send(v2, 0, "bang");
    const std::vector<std::string> got = rec_take();
    ASSERT_EQ(got.size(), 1u) << n;
    const std::string tail = " " + std::to_string(n - 2) + " " + std::to_string(n - 1);
    EXPECT_EQ(got[0].compare(0, 8, "v2 list "), 0) << n;
    EXPECT_TRUE(got[0].ends_with(tail)) << n;
  }
  release(v1);
  release(v2);
}

}  // namespace
