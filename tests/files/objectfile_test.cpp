// The objectfile list: class names to external files and back.
#include <gtest/gtest.h>

#include "files/objectfile.h"
#include "kel/kel.h"

// The list outlives the test, so it is reset before and after. A failed look-up answers 0 but
// still fills in the name it was given, without the extension.
TEST(Objectfile, LooksUpBothWays) {
  objectfile_reset();
  objectfile_add(gensym("foo"), gensym("bar"));
  t_symbol *cls = nullptr;
  EXPECT_EQ(objectfile_lookup_class("bar.kle", &cls), 1);
  EXPECT_EQ(cls, gensym("foo"));
  EXPECT_EQ(objectfile_lookup_class("zz.kle", &cls), 0);
  EXPECT_EQ(cls, gensym("zz"));
  char buf[256];
  EXPECT_EQ(objectfile_lookup_file(gensym("foo"), buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "bar");
  EXPECT_EQ(objectfile_lookup_file(gensym("qq"), buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "qq");
  // 400 characters exceed a 256-byte buffer, and the class name must still come back whole.
  std::string longname(400, 'n');
  EXPECT_EQ(objectfile_lookup_class((longname + ".kle").c_str(), &cls), 0);
  EXPECT_EQ(cls, gensym(longname.c_str()));
  objectfile_reset();
}
