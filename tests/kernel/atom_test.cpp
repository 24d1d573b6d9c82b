// Atoms: accessors, display texts, atom buffers and the atomarray class.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../kernel/atom_internal.h"
#include "console_capture.h"
#include "kel/kel.h"

namespace {

// Checks atoms from single values up to owned lists: conversions and their warnings, the texts
// made from atoms, and the buffers and arrays that hold copies. Small makers build the input
// atoms. Symbols and typed atoms are converted both ways: an atombuf turns a symbol such as "$1"
// into a typed atom, and saving turns typed atoms back into symbols.
t_atom L(t_atom_long v) { t_atom a; atom_setlong(&a, v); return a; }
t_atom F(double v) { t_atom a; atom_setfloat(&a, v); return a; }
t_atom S(const char *s) { t_atom a; atom_setsym(&a, gensym(s)); return a; }
// Sets the type and leaves the value zero, so dollar atoms need a_w filled in afterwards. It also
// takes a number that is no known type, such as 99.
t_atom T(int type) { t_atom a{}; a.a_type = (int16_t)type; return a; }

TEST(Atom, GettersConvertAndWarnOnBadNumbers) {
  ConsoleCapture cap;
  t_atom f = F(-2.7), s35 = S("3.5"), s12 = S("12abc"), x = S("x"), l = L(300);
  // Conversion cuts toward zero; rounding down would give -3.
  EXPECT_EQ(atom_getlong(&f), -2);
  EXPECT_FLOAT_EQ(atom_getfloat(&s35), 3.5f);
  EXPECT_EQ(atom_getlong(&s12), 12);
  EXPECT_EQ(atom_getlong(&x), 0);
  EXPECT_TRUE(cap.has(warning_line("x: bad number")));
  EXPECT_EQ(atom_getsym(&l), _sym_nothing);
  EXPECT_EQ(atom_getsym(nullptr), _sym_nothing);
  EXPECT_EQ(atom_getobj(nullptr), nullptr);
  EXPECT_EQ(atom_setlong(nullptr, 1), KEL_ERR_INVALID_PTR);
  // Floats are scaled by 255, cut and clipped, so 0.5 becomes 127.5 and then 127. Longs are
  // clipped without scaling, and a symbol gives 0 even when its text is a number.
  struct { t_atom a; t_atom_long want; } fix[] = {{F(0.5), 127}, {F(1.5), 255}, {F(-0.1), 0}, {L(300), 255}, {L(-4), 0}, {S("7"), 0}};
  for (auto &c : fix) EXPECT_EQ(atom_getcharfix(&c.a), c.want);
  // Taking 23 times 2^32 from 99999999999 leaves 1215752191.
  t_atom big = S("99999999999");  // wraps to its low 32 bits
  EXPECT_EQ(atom_getlong(&big), (t_atom_long)(uint32_t)(99999999999ull & 0xffffffffu));
}

TEST(Atom, ArgumentAccessorsCheckIndex) {
  t_atom av[2] = {L(4), S("a")};
  t_atom_long v = -1;
  EXPECT_EQ(atom_arg_getlong(&v, 0, 2, av), 0);
  EXPECT_EQ(v, 4);
  // A marker value, so the check below shows that a refused index leaves the output untouched.
  v = -1;
  EXPECT_EQ(atom_arg_getlong(&v, 2, 2, av), -1);
  EXPECT_EQ(atom_arg_getlong(&v, -1, 2, av), -1);
  EXPECT_EQ(v, -1);
  t_symbol *s = nullptr;
  EXPECT_EQ(atom_arg_getsym(&s, 1, 2, av), 0);
  EXPECT_EQ(s, gensym("a"));
  double d = 0;
  EXPECT_EQ(atom_arg_getdouble(&d, 0, 2, av), 0);
  EXPECT_EQ(d, 4.0);
}

TEST(Atom, DisplayTexts) {
  struct { t_atom a; const char *str, *err; } cases[] = {
      {F(1.0), "1.00", "?"}, {T(A_COMMA), ",", ","}, {T(A_NOTHING), "(end)", "(end)"}, {L(-3), "-3", "-3"},
      {S("foo"), "foo", "'foo"}, {T(A_SEMI), ";", ";"}, {T(99), "?", "?"},
  };
  for (auto &c : cases) {
    EXPECT_STREQ(atom_string(&c.a), c.str);
    EXPECT_STREQ(atom_errortext(&c.a), c.err);
  }
  t_atom d = T(A_DOLLAR);
  d.a_w.w_long = 2;
  EXPECT_STREQ(atom_string(&d), "$2");
  char buf[64];
  t_atom list[3] = {L(1), F(2.5), S("foo")};
  atoms_totext(buf, 3, list);
  EXPECT_STREQ(buf, "1 2.500000 foo");
  atoms_totext(buf, 0, list);
  EXPECT_STREQ(buf, "");
  // The size counts the closing zero, so 6 leaves room for five characters.
  atoms_totext_n(buf, 6, 3, list);  // bounded: cut, never past the buffer
  EXPECT_STREQ(buf, "1 2.5");
  t_atom dh = d;
  atom_dollartohash(&dh);
  EXPECT_EQ(dh.a_type, A_SYM);
  EXPECT_STREQ(dh.a_w.w_sym->s_name, "#2");
}

TEST(Atom, FloatText) {
  // Whole values keep a trailing point, which sets their text apart from an int's. The casts bring
  // in float error: (float)1000.12 is about 1000.119995, yet must print as 1000.12.
  struct { double v; const char *text; } cases[] = {
      {(float)1000.12, "1000.12"}, {(float)100.3, "100.3"}, {(float)2.99999, "3."}, {-2.5, "-2.5"},
      {(float)0.1, "0.1"}, {1.999999, "1.999999"}, {4.0, "4."}, {0.5, "0.5"}, {(float)-2.99999, "-3."},
  };
  for (auto &c : cases) {
    char buf[64];
    float_totext(c.v, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text) << c.v;
  }
}

TEST(Atombuf, ConvertSymbolsAndClassify) {
  // A bare "$1" becomes a numbered A_DOLLAR and "$1-x" an A_DOLLSYM kept without its dollar sign,
  // while "$12" and "$0" stay plain symbols.
  t_atom in[5] = {S("$1"), S("$1-x"), S("$12"), S("$0"), S(";x")};
  t_atombuf *b = nullptr;
  atombuf_set(&b, 5, in);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->a_argv[0].a_type, A_DOLLAR);
  EXPECT_EQ(b->a_argv[0].a_w.w_long, 1);
  EXPECT_EQ(b->a_argv[1].a_type, A_DOLLSYM);
  EXPECT_STREQ(b->a_argv[1].a_w.w_sym->s_name, "1-x");
  EXPECT_EQ(b->a_argv[2].a_w.w_sym, gensym("$12"));
  EXPECT_EQ(b->a_argv[3].a_w.w_sym, gensym("$0"));
  EXPECT_EQ(b->a_argv[4].a_type, A_SEMI);
  // Appended atoms are converted, the old ones kept as they are.
  t_atom more[2] = {S("a\\;b"), L(3)};
  atombuf_append(&b, 2, more);
  ASSERT_EQ(b->a_argc, 7);
  EXPECT_EQ(b->a_argv[5].a_w.w_sym, gensym("a;b"));
  atombuf_prepend(&b, 1, more + 1);
  ASSERT_EQ(b->a_argc, 8);
  EXPECT_EQ(b->a_argv[0].a_w.w_long, 3);
  EXPECT_EQ(b->a_argv[1].a_type, A_DOLLAR);
  atombuf_free(b);

  struct { std::vector<t_atom> atoms; short want; } cls[] = {
      {{S("p"), S("foo")}, 1}, {{S("metro"), L(100), T(A_COMMA), S("bang")}, 2}, {{S("patcher"), T(A_SEMI)}, 1}, {{}, 0},
  };
  for (auto &c : cls) {
    t_atombuf *x = atombuf_new((t_atom_long)c.atoms.size(), c.atoms.data());
    EXPECT_EQ(atombuf_classify(x), c.want);
    EXPECT_EQ(atombuf_equal(x, (t_atom_long)c.atoms.size(), c.atoms.data()), 1);
    atombuf_free(x);
  }
}

TEST(Atombuf, SaveAtomsGivesOnlyNumbersAndSymbols) {
  t_atom d = T(A_DOLLAR), ds = T(A_DOLLSYM);
  d.a_w.w_long = 3;
  ds.a_w.w_sym = gensym("1-x");
  t_atom in[6] = {L(1), S("a;b"), T(A_SEMI), T(A_COMMA), d, ds};
  t_atombuf *x = atombuf_new(6, in);
  t_atom out[6];
  atombuf_saveatoms(out, x);
  // Index 0 is a number and is checked by itself, so its slot is unused. A semicolon inside a
  // symbol gains a backslash, which sets it apart from a real A_SEMI; converting such text removes
  // it again.
  const char *want[] = {nullptr, "a\\;b", ";", ",", "$3", "$1-x"};
  EXPECT_EQ(out[0].a_w.w_long, 1);
  for (int i = 1; i < 6; i++) {
    ASSERT_EQ(out[i].a_type, A_SYM) << i;
    EXPECT_STREQ(out[i].a_w.w_sym->s_name, want[i]);
  }
  atombuf_free(x);
}

TEST(Atomarray, OwnsACopyAndChecksIndexes) {
  t_atom in[3] = {L(1), F(2), S("c")};
  t_atomarray *x = (t_atomarray *)object_new(gensym("nobox"), gensym("atomarray"), (void *)3, in);
  ASSERT_NE(x, nullptr);
  // Changing the source after creation must not reach the object.
  in[0] = L(9);
  t_atom one;
  EXPECT_EQ((intptr_t)object_method(x, gensym("getindex"), (void *)0, &one), 0);
  EXPECT_EQ(one.a_w.w_long, 1);
  EXPECT_EQ(atomarray_getindex(x, 3, &one), -1);
  t_atom two[2];
  // On the way in the count is the room in the caller's array, so two of the three atoms arrive.
  // Zero with a null pointer asks for an allocated copy instead, which the caller frees.
  t_atom_long n = 2;
  t_atom *p = two;
  EXPECT_EQ(atomarray_copyatoms(x, &n, &p), 0);
  EXPECT_EQ(n, 2);
  EXPECT_FLOAT_EQ(two[1].a_w.w_float, 2.0f);
  n = 0;
  p = nullptr;
  EXPECT_EQ(atomarray_copyatoms(x, &n, &p), 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(p[2].a_w.w_sym, gensym("c"));
  freebytes(p, (short)(n * sizeof(t_atom)));
  t_atomarray *y = atomarray_duplicate(x);
  EXPECT_EQ(atomarray_setatoms(x, 1, in), 0);
  EXPECT_EQ(x->ac, 1);
  EXPECT_EQ(y->ac, 3);
  freeobject(x);
  freeobject(y);
}

}  // namespace
