// The file object: opening by name and access, typed reads and writes, byte order, lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "files/files_internal.h"
#include "kel/kel_attr.h"

namespace {

// Each test works in its own folder and reaches the object as a caller would: created by class
// name, driven by selectors and attributes, released with freeobject. start() must follow the base
// SetUp, which prepares the folders it works on.
class ObfileTest : public AppFolderTest {
 protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    start();
  }
  // Passes the file name and access as the two creation atoms. The object belongs to the test,
  // which has to free it, and in the write test freeing also comes before the file is compared.
  void *make(const std::string &name, const char *access) {
    t_atom av[2];
    atom_setsym(&av[0], gensym(name.c_str()));
    atom_setsym(&av[1], gensym(access));
    return object_new_typed(gensym("nobox"), gensym("obfile"), 2, av);
  }
  // Hands back the method's answer as an atom by value. With no arguments the count is 0, so the
  // data pointer is not meant to be read.
  t_atom call(void *x, const char *selector, std::vector<t_atom> args = {}) {
    t_atom rv;
    object_method_typed(x, gensym(selector), (long)args.size(), args.data(), &rv);
    return rv;
  }
  static t_atom L(t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    return a;
  }
  static t_atom S(const char *s) {
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
  }
  // The atoms of an answered atom array (which the caller then frees).
  static std::vector<t_atom> array(const t_atom &rv) {
    // An answer that is no object gives an empty vector, so a size check fails plainly instead of
    // reading a bad pointer. The atoms are copied out before the array that holds them is freed.
    std::vector<t_atom> out;
    if (rv.a_type != A_OBJ) return out;
    auto *a = (t_atomarray *)rv.a_w.w_obj;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(a, &ac, &av);
    out.assign(av, av + ac);
    freeobject(a);
    return out;
  }
};

// The object is still created without arguments: it reports position -1 while no file is open,
// defaults to read access, and answers nothing to a read and a count of 0 to a write.
TEST_F(ObfileTest, WithoutANameNothingOpens) {
  void *x = object_new_typed(gensym("nobox"), gensym("obfile"), 0, nullptr);
  ASSERT_TRUE(x);
  EXPECT_EQ(object_attr_getlong(x, gensym("isopen")), 0);
  EXPECT_EQ(object_attr_getlong(x, gensym("position")), -1);
  EXPECT_EQ(object_attr_getsym(x, gensym("access")), gensym("read"));
  t_atom rv = call(x, "readbytes", {L(4)});
  EXPECT_EQ(rv.a_type, A_NOTHING);
  EXPECT_EQ(atom_getlong(&(rv = call(x, "writebytes", {L(1)}))), 0);
  freeobject(x);
}

TEST_F(ObfileTest, MissingFileForReadingIsAnErrorAndNotCreated) {
  std::string name = tmp / "absent.bin";
  void *x = make(name, "read");
  EXPECT_EQ(object_attr_getlong(x, gensym("isopen")), 0);
  // Binding the answer to a const reference lets its address be taken; the temporary lives until
  // the whole check has been evaluated.
  EXPECT_NE(atom_getlong(&(const t_atom &)call(x, "open")), 0);
  EXPECT_FALSE(std::filesystem::exists(name));
  freeobject(x);
}

TEST_F(ObfileTest, AnAccessThatIsNoSymbolReadsAndCreatesNothing) {
  std::string name = tmp / "unasked.bin";
  t_atom av[2];
  atom_setsym(&av[0], gensym(name.c_str()));
  // A number sits where the access symbol belongs, so the object falls back to read, and reading
  // must not create the missing file.
  atom_setlong(&av[1], 5);
  void *x = object_new_typed(gensym("nobox"), gensym("obfile"), 2, av);
  EXPECT_EQ(object_attr_getsym(x, gensym("access")), gensym("read"));
  EXPECT_FALSE(std::filesystem::exists(name));
  freeobject(x);
}

// The file is built up as two int16 at 0, an int32 at 4, a float64 at 8 and two bytes at 16, 18
// bytes in all. The reads further down rely on these offsets.
TEST_F(ObfileTest, WritesInByteOrderAndReadsBack) {
  std::string name = tmp / "data.bin";
  void *x = make(name, "readwrite");
  ASSERT_EQ(object_attr_getlong(x, gensym("isopen")), 1);
  object_attr_setsym(x, gensym("byteorder"), gensym("big"));
  t_atom rv = call(x, "writeint16", {L(1), L(-2)});
  EXPECT_EQ(atom_getlong(&rv), 2);
  // An unknown order turns into native. The int32 is then expected as 04 03 02 01, so the test
  // presumes a little-endian machine.
  object_attr_setsym(x, gensym("byteorder"), gensym("sideways"));
  EXPECT_EQ(object_attr_getsym(x, gensym("byteorder")), gensym("native"));
  rv = call(x, "writeint32", {L(0x01020304)});
  rv = call(x, "writefloat64", {L(3)});
  // Just the low eight bits of a value are written: 0x141 ends up as 0x41.
  rv = call(x, "writebytes", {L(0x141), L(7)});
  EXPECT_EQ(atom_getlong(&rv), 2);
  EXPECT_EQ(object_attr_getlong(x, gensym("eof")), 2 + 2 + 4 + 8 + 2);
  call(x, "close");
  std::string bytes = tmp.read("data.bin");
  // The explicit length of 8 is needed because the text starts with a zero byte. In big order 1 is
  // 00 01 and -2 is FF FE.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x00\x01\xFF\xFE\x04\x03\x02\x01", 8));
  EXPECT_EQ(bytes.substr(16), std::string("\x41\x07", 2));

  // Opening again with readwrite access keeps the contents and starts at position 0.
  t_atom opened = call(x, "open");
  EXPECT_EQ(atom_getlong(&opened), 0);
  EXPECT_EQ(object_attr_getlong(x, gensym("isopen")), 1);
  EXPECT_EQ(object_attr_getlong(x, gensym("position")), 0);
  EXPECT_EQ(object_attr_getlong(x, gensym("eof")), 18);
  // The order was native for the later writes, so it must go back to big before the first two
  // values are read.
  object_attr_setsym(x, gensym("byteorder"), gensym("big"));
  std::vector<t_atom> v = array(call(x, "readint16", {L(2)}));
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(atom_getlong(&v[0]), 1);
  EXPECT_EQ(atom_getlong(&v[1]), -2);
  object_attr_setlong(x, gensym("position"), 8);
  object_attr_setsym(x, gensym("byteorder"), gensym("little"));
  // Five values would take 40 bytes, but 10 remain from position 8: one float64 and two bytes
  // over. Those two are consumed as well, which leaves the position at 18.
  v = array(call(x, "readfloat64", {L(5)}));  // only one complete value is there
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(atom_getfloat(&v[0]), 3.0f);
  EXPECT_EQ(object_attr_getlong(x, gensym("position")), 18);  // the bytes read went by
  object_attr_setlong(x, gensym("position"), 16);
  v = array(call(x, "readbytes", {L(10)}));
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(atom_getlong(&v[0]), 0x41);
  EXPECT_EQ(call(x, "readbytes", {L(1)}).a_type, A_NOTHING);  // at the end: nothing
  freeobject(x);
}

TEST_F(ObfileTest, LinesCharsAndStrings) {
  // The length of 12 keeps the text beyond the zero byte. Both \r\n and \n end a line, and neither
  // shows up in the answer.
  tmp.write("text.txt", std::string("ab\r\ncd\nef\0gh", 12));
  void *x = make(tmp / "text.txt", "read");
  t_atom rv = call(x, "readline");
  EXPECT_EQ(atom_getsym(&rv), gensym("ab"));
  rv = call(x, "readline");
  EXPECT_EQ(atom_getsym(&rv), gensym("cd"));
  // Two lines took 7 bytes, so the 5 asked for are the whole rest: e, f, 0, g, h.
  rv = call(x, "readstring", {L(5)});
  EXPECT_EQ(atom_getsym(&rv), gensym("ef"));  // cut at the 0 byte
  object_attr_setlong(x, gensym("position"), 0);
  std::vector<t_atom> v = array(call(x, "readchars", {L(2)}));
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(atom_getsym(&v[1]), gensym("b"));
  freeobject(x);

  void *w = make(tmp / "out.txt", "write");
  object_attr_setsym(w, gensym("linebreak"), gensym("unix"));
  rv = call(w, "writeline", {S("x")});
  // The count leaves out the line break: "x" answers 1 although two bytes go to the file.
  EXPECT_EQ(atom_getlong(&rv), 1);
  object_attr_setsym(w, gensym("linebreak"), gensym("dos"));
  call(w, "writeline", {S("y")});
  rv = call(w, "writestring", {S("zz")});
  EXPECT_EQ(atom_getlong(&rv), 2);
  // An atom that is no symbol is written as a zero byte, which is why the expected text is given
  // with its length of 9.
  call(w, "writechars", {S("q"), L(5)});
  freeobject(w);
  EXPECT_EQ(tmp.read("out.txt"), std::string("x\ny\r\nzzq\0", 9));
}

TEST_F(ObfileTest, TypeListKeepsTheFirst128) {
  // Two atoms for name and access leave 130 types, two more than are kept. The result array has
  // room for 130, so a list that kept too many would show in the count.
  std::vector<t_atom> av(132);
  atom_setsym(&av[0], gensym(""));
  atom_setsym(&av[1], gensym("read"));
  for (int i = 2; i < 132; i++) atom_setsym(&av[i], gensym(i == 2 ? "TEXT" : "abcd"));
  void *x = object_new_typed(gensym("nobox"), gensym("obfile"), (long)av.size(), av.data());
  t_symbol *types[130];
  EXPECT_EQ(object_attr_getsym_array(x, gensym("typelist"), 130, types), 128);
  EXPECT_EQ(object_attr_getsym(x, gensym("filetype")), gensym("TEXT"));
  freeobject(x);
}


// A count larger than any file (up to the largest long) reads the values that are there.
TEST_F(ObfileTest, AHugeCountReadsWhatIsThere) {
  struct Case {
    const char *selector;
    size_t size;
  };
  const Case cases[] = {{"readint16", 2}, {"readint32", 4}, {"readfloat32", 4}, {"readfloat64", 8}};
  for (const Case &k : cases) {
    // The second count is the smallest whose byte total passes 0x7fffffff: for size 8 it is
    // 268435456, and times 8 that is 2^31. A total computed in 32 bits would overflow there.
    for (t_atom_long n : {(t_atom_long)0x7fffffff, (t_atom_long)(0x7fffffff / k.size + 1)}) {
      SCOPED_TRACE(std::string(k.selector) + " " + std::to_string(n));
      tmp.write("huge.bin", std::string(3 * k.size, '\0'));
      void *x = make(tmp / "huge.bin", "read");
      ASSERT_EQ(object_attr_getlong(x, gensym("isopen")), 1);
      std::vector<t_atom> v = array(call(x, k.selector, {L(n)}));
      EXPECT_EQ(v.size(), 3u);
      EXPECT_EQ(object_attr_getlong(x, gensym("position")), (t_atom_long)(3 * k.size));
      freeobject(x);
    }
  }
}

}  // namespace
