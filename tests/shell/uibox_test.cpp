// The interface-box helpers: the words of saved lines, colours from longs, the value answer
// and the preset message.
#include <gtest/gtest.h>

#include "kel/kel.h"
#include "kel/kel_pool.h"
#include "shell/ui/uibox.h"

namespace {

std::vector<t_atom> longs(std::initializer_list<t_atom_long> values) {
  std::vector<t_atom> atoms;
  for (t_atom_long v : values) {
    t_atom a;
    atom_setlong(&a, v);
    atoms.push_back(a);
  }
  return atoms;
}

// Only the low 16 bits count, read as signed: 65541 is 65536 + 5 and gives 5, while -32769 ends in
// the bits 0x7FFF and gives 32767.
TEST(UiBox, WordsAreSignExtendedLowSixteenBits) {
  struct Case {
    t_atom_long in;
    int16_t word;
  } cases[] = {{0, 0}, {32767, 32767}, {32768, -32768}, {65535, -1}, {-1, -1}, {65536 + 5, 5}, {-32769, 32767}};
  for (const Case &c : cases) {
    auto atoms = longs({c.in});
    EXPECT_EQ(uibox_getword(1, atoms.data(), 0, 99), c.word) << c.in;
  }
  t_atom f;
  // A float is cut toward zero, so -3.9 gives -3 and not -4.
  atom_setfloat(&f, -3.9);
  EXPECT_EQ(uibox_getword(1, &f, 0, 99), -3);
  t_atom s;
  atom_setsym(&s, gensym("x"));
  // The default stands in both for an atom that is no number and, below, for an index at or past
  // the count.
  EXPECT_EQ(uibox_getword(1, &s, 0, 99), 99);
  EXPECT_EQ(uibox_getword(1, &f, 1, 42), 42);
}

TEST(UiBox, LineNeedsFourNumbers) {
  t_uiboxline line{};
  auto atoms = longs({20, 30, 35, 9});
  ASSERT_TRUE(uibox_readline(4, atoms.data(), &line));
  EXPECT_EQ(line.left, 20);
  EXPECT_EQ(line.top, 30);
  EXPECT_EQ(line.width, 35);
  EXPECT_EQ(line.font, 9);
  // The buffer still holds four good numbers, so it is the count of 3 alone that makes this fail.
  EXPECT_FALSE(uibox_readline(3, atoms.data(), &line));
  atom_setsym(&atoms[2], gensym("wide"));
  EXPECT_FALSE(uibox_readline(4, atoms.data(), &line));
}

TEST(UiBox, ColourComponentsTakeTheLowByte) {
  // Each low byte moves to the high half of its 16-bit component: 256 leaves 0, 222 becomes 0xDE00
  // and -1 becomes 0xFF00.
  auto atoms = longs({256, 222, -1});
  const RGBColor c = uibox_getrgb(3, atoms.data(), 0, RGBColor{1, 2, 3});
  EXPECT_EQ(c.red, 0);
  EXPECT_EQ(c.green, 222 << 8);
  EXPECT_EQ(c.blue, 0xFF00);
  // Two atoms cannot fill three components, so the default is kept whole: red stays 1 although an
  // atom for it was there.
  const RGBColor d = uibox_getrgb(2, atoms.data(), 0, RGBColor{1, 2, 3});
  EXPECT_EQ(d.red, 1);
  EXPECT_EQ(d.blue, 3);
}

TEST(UiBox, ValueAnswerAllocatesOneAtomWhenAskedTo) {
  t_atom value;
  atom_setlong(&value, 7);
  t_atom_long ac = 0;
  // A null pointer asks for an atom to be allocated; the caller then owns it and frees it with the
  // size of one atom.
  t_atom *av = nullptr;
  ASSERT_EQ(uibox_getvalueof(&value, &ac, &av), KEL_ERR_NONE);
  ASSERT_NE(av, nullptr);
  EXPECT_EQ(ac, 1);
  EXPECT_EQ(atom_getlong(av), 7);
  freebytes(av, (short)sizeof(t_atom));

  t_atom mine;
  // With a pointer already given, the answer is written in place and the pointer stays as it was,
  // so there is nothing to free.
  t_atom *into = &mine;
  ac = 1;
  ASSERT_EQ(uibox_getvalueof(&value, &ac, &into), KEL_ERR_NONE);
  EXPECT_EQ(into, &mine);
  EXPECT_EQ(atom_getlong(&mine), 7);
  EXPECT_EQ(uibox_getvalueof(&value, nullptr, &into), KEL_ERR_INVALID_PTR);
}

}  // namespace
