// Message buffers: the compiled layout, inserting, setting, appending, deleting and copying.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../kernel/atom_internal.h"
#include "../../kernel/binbuf_internal.h"
#include "console_capture.h"
#include "kel/kel.h"
#include "toolbox/memory.h"

namespace {

// Builds message buffers, then checks them by the raw bytes of the handle and by reading the atoms
// back in order through atoms_of. The handle holds one type byte per atom, then the packed values
// from b_valoffset to b_end, so both offsets move as atoms come and go. Buf owns a buffer for one
// scope, and console output is captured where a warning or a failed growth is expected.
t_atom L(t_atom_long v) { t_atom a; atom_setlong(&a, v); return a; }
t_atom F(double v) { t_atom a; atom_setfloat(&a, v); return a; }
t_atom S(const char *s) { t_atom a; atom_setsym(&a, gensym(s)); return a; }

// binbuf_getatom advances both cursors and returns nonzero at the end. A_SEMI comes back as an
// atom too, so expected sizes count it.
std::vector<t_atom> atoms_of(t_binbuf *b) {
  std::vector<t_atom> out;
  t_atom_long t = 0, v = 0;
  t_atom a;
  while (!binbuf_getatom(b, &t, &v, &a)) out.push_back(a);
  return out;
}

struct Buf {
  t_binbuf *b = binbuf_new();
  ~Buf() { freeobject(b); }
};

TEST(Binbuf, NewBufferIsEmpty) {
  Buf x;
  t_atom_long t = 0, v = 0;
  t_atom a;
  // Set to another type first, to show that a read past the end overwrites it.
  a.a_type = A_LONG;
  EXPECT_EQ(binbuf_getatom(x.b, &t, &v, &a), 1);
  EXPECT_EQ(a.a_type, A_NOTHING);
  EXPECT_EQ(x.b->b_count, 0);
  EXPECT_EQ(x.b->b_valoffset, 4);
  EXPECT_EQ(x.b->b_end, 4);
  EXPECT_EQ(GetHandleSize(x.b->b_handle), 4);
}

TEST(Binbuf, InsertLayoutAndDollarConversion) {
  Buf x;
  t_atom in[3] = {L(1), L(2), L(3)};
  EXPECT_EQ(binbuf_insert(x.b, nullptr, 3, in), 0);
  // A closing A_SEMI joins the three longs. The values start at 8 and take 3 * 4 bytes, so the end
  // is 20.
  EXPECT_EQ(x.b->b_count, 4);
  EXPECT_EQ(x.b->b_valoffset, 8);
  EXPECT_EQ(x.b->b_end, 20);
  const char want[] = {1, 1, 1, 10, 0};
  EXPECT_EQ(std::memcmp(*x.b->b_handle, want, 5), 0);

  Buf y;
  t_atom half = F(0.5);
  binbuf_insert(y.b, nullptr, 1, &half);
  // Floats are stored as eight-byte doubles. memcpy avoids relying on the alignment of the value
  // area.
  double stored;
  std::memcpy(&stored, *y.b->b_handle + y.b->b_valoffset, 8);
  EXPECT_EQ(stored, 0.5);
  EXPECT_FLOAT_EQ(atoms_of(y.b)[0].a_w.w_float, 0.5f);

  Buf z;
  // One digit alone gives A_DOLLAR, a digit with a letter gives A_DOLLSYM without the hash, and
  // two digits keep the symbol. The fifth atom is the added A_SEMI.
  t_atom hashes[4] = {S("#1"), S("#1a"), S("#12"), S("#0")};
  binbuf_insert(z.b, nullptr, 4, hashes);
  auto got = atoms_of(z.b);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].a_type, A_DOLLAR);
  EXPECT_EQ(got[0].a_w.w_long, 1);
  EXPECT_EQ(got[1].a_type, A_DOLLSYM);
  EXPECT_EQ(got[1].a_w.w_sym, gensym("1a"));
  EXPECT_EQ(got[2].a_w.w_sym, gensym("#12"));
  EXPECT_EQ(got[3].a_type, A_DOLLAR);
  EXPECT_EQ(got[3].a_w.w_long, 0);
  // The caller's atoms are left as they were.
  EXPECT_EQ(hashes[0].a_type, A_SYM);
}

TEST(Binbuf, InsertCutsLongMessages) {
  ConsoleCapture cap;
  Buf x;
  // 300 atoms are cut to 256, and the A_SEMI makes 257.
  std::vector<t_atom> many(300, L(7));
  binbuf_insert(x.b, nullptr, 300, many.data());
  EXPECT_TRUE(cap.has(warning_line("message too long")));
  EXPECT_EQ(x.b->b_count, 257);
}

TEST(Binbuf, SetConvertsAndAppendKeepsOrder) {
  Buf x;
  // The escaped semicolon loses its backslash, while a leading bare one turns the atom into
  // A_SEMI. Unlike insert, set adds no terminator, hence three atoms.
  t_atom in[3] = {S("a\\;b"), S(";x"), S("$2")};
  binbuf_set(x.b, nullptr, 3, in);
  auto got = atoms_of(x.b);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].a_w.w_sym, gensym("a;b"));
  EXPECT_EQ(got[1].a_type, A_SEMI);
  EXPECT_EQ(got[2].a_type, A_DOLLAR);
  const t_atom_long offset = x.b->b_valoffset;
  t_atom more[2] = {F(1.5), S("z")};
  binbuf_append(x.b, nullptr, 2, more);
  EXPECT_GT(x.b->b_valoffset, offset);  // the exact-size type area had no room
  const t_atom_long grown = x.b->b_valoffset;
  binbuf_append(x.b, nullptr, 1, more + 1);
  EXPECT_EQ(x.b->b_valoffset, grown);   // grown by a quarter: room for one more
  got = atoms_of(x.b);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].a_w.w_sym, gensym("a;b"));
  EXPECT_FLOAT_EQ(got[3].a_w.w_float, 1.5f);
  EXPECT_EQ(got[5].a_w.w_sym, gensym("z"));
  // "set" and "append" are also messages of the buffer.
  t_atom m[1] = {L(9)};
  typedmess(x.b, gensym("set"), 1, m);
  got = atoms_of(x.b);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].a_w.w_long, 9);
}

TEST(Binbuf, DeleteUsesTheEndNotTheHandleSize) {
  Buf x;
  t_atom in[3] = {L(1), S("two"), L(3)};
  binbuf_insert(x.b, nullptr, 3, in);
  // The value range of binbuf_delete is in bytes, not atoms.
  t_atom_long values = x.b->b_end - x.b->b_valoffset;
  binbuf_delete(x.b, 0, x.b->b_count, 0, values);
  EXPECT_EQ(x.b->b_count, 0);
  EXPECT_EQ(GetHandleSize(x.b->b_handle), x.b->b_end);
  EXPECT_EQ((*x.b->b_handle)[0], 0);

  // A handle sized ahead (as readers do) holds unused bytes past the end: deleting must not
  // turn them into values.
  Buf y;
  t_atom four[4] = {L(10), L(20), L(30), L(40)};
  binbuf_addatoms(y.b, 4, four, 1, 0);
  // Were the tail measured by these 4096 bytes, the new 10 would not land right after 20, 30 and
  // 40.
  SetHandleSize(y.b->b_handle, 4096);
  binbuf_delete(y.b, 0, 1, 0, 4);  // the first long
  binbuf_addatoms(y.b, 1, four, 1, 1);
  auto got = atoms_of(y.b);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].a_w.w_long, 20);
  EXPECT_EQ(got[2].a_w.w_long, 40);
  EXPECT_EQ(got[3].a_w.w_long, 10);
}

TEST(Binbuf, CopyTailAndLongs) {
  Buf x;
  t_atom in[4] = {S("table"), L(1), L(2), L(3)};
  binbuf_addatoms(x.b, 4, in, 1, 0);
  t_atom_long t = 0, v = 0, l = 0;
  // The cursors have passed the symbol although the call returns 1: the tail copied from them
  // holds just 1, 2, 3.
  EXPECT_EQ(binbuf_getlong(x.b, &t, &v, &l), 1);  // a symbol
  t_binbuf *tail = binbuf_copytail(x.b, t, v, t);
  ASSERT_NE(tail, nullptr);
  auto got = atoms_of(tail);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].a_w.w_long, 3);
  freeobject(tail);
  t_atom_long longs[200];
  for (int i = 0; i < 200; i++) longs[i] = i;
  Buf y;
  binbuf_addlongs(200, y.b, longs);
  got = atoms_of(y.b);
  ASSERT_EQ(got.size(), 200u);
  EXPECT_EQ(got[199].a_w.w_long, 199);
}

TEST(Binbuf, GrowthFailureIsReportedAndEmptiesTheReadersBuffer) {
  ConsoleCapture cap;
  Buf x;
  t_atom one[2] = {L(1), L(2)};
  binbuf_insert(x.b, nullptr, 2, one);
  HLock(x.b->b_handle);  // a locked handle cannot grow
  const t_atom_long end = x.b->b_end;
  // Insert keeps the old content when growth fails, whereas binbuf_text below leaves the buffer
  // empty.
  EXPECT_EQ(binbuf_insert(x.b, nullptr, 2, one), -1);
  EXPECT_EQ(x.b->b_end, end);  // unchanged
  EXPECT_TRUE(binbuf_growfailed());
  std::string text = "a b c d e f g h";
  // The same p is passed twice with the full length and the second call yields eight atoms, so a
  // failed read must leave p at the start.
  char *p = text.data();
  EXPECT_EQ(binbuf_text(x.b, &p, (t_atom_long)text.size()), 1);
  EXPECT_EQ(x.b->b_count, 0);
  EXPECT_NE(cap.text().find("couldn't grow binbuf to"), std::string::npos);
  HUnlock(x.b->b_handle);
  EXPECT_EQ(binbuf_text(x.b, &p, (t_atom_long)text.size()), 0);
  EXPECT_FALSE(binbuf_growfailed());
  EXPECT_EQ(x.b->b_count, 8);
}

TEST(Binbuf, VinsertBuildsOneMessage) {
  Buf x;
  // The '-' takes no argument and adds no atom, so 2.5 belongs to 'f'. The cast matters because
  // variadic arguments are read by width, and a plain int may be too narrow.
  EXPECT_EQ(binbuf_vinsert(x.b, "ls-f", (t_atom_long)-3, gensym("a"), 2.5), 0);
  auto got = atoms_of(x.b);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].a_w.w_long, -3);
  EXPECT_EQ(got[1].a_w.w_sym, gensym("a"));
  EXPECT_FLOAT_EQ(got[2].a_w.w_float, 2.5f);
  EXPECT_EQ(got[3].a_type, A_SEMI);
}

TEST(Binbuf, SaveboxLines) {
  ConsoleCapture cap;
  Buf src, dst;
  t_atom ds{};
  ds.a_type = A_DOLLSYM;
  ds.a_w.w_sym = gensym("1-x");
  t_atom in[3] = {S("a;b"), L(4), ds};
  binbuf_addatoms(src.b, 3, in, 1, 0);
  binbuf_savebox(src.b, dst.b, gensym("newex"), 10, 20, 30, 5, 1, 0);
  // Three leading symbols, four numbers, three content atoms and the A_SEMI make eleven. The
  // semicolon gains a backslash and the A_DOLLSYM its dollar sign, so the line can be read back as
  // text.
  auto got = atoms_of(dst.b);
  ASSERT_EQ(got.size(), 11u);
  EXPECT_EQ(got[0].a_w.w_sym, gensym("#P"));
  EXPECT_EQ(got[1].a_w.w_sym, gensym("hidden"));
  EXPECT_EQ(got[2].a_w.w_sym, gensym("newex"));
  EXPECT_EQ(got[7].a_w.w_sym, gensym("a\\;b"));
  EXPECT_EQ(got[9].a_w.w_sym, gensym("$1-x"));
  EXPECT_EQ(got[10].a_type, A_SEMI);

  std::vector<t_atom> many(300, L(1));
  t_atombuf *box = atombuf_new(300, many.data());
  Buf line;
  // The atoms are cut while the line is put together and again on insert, hence two warnings.
  atombuf_savebox(box, line.b, gensym("newex"), 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(cap.has(warning_line("atombuf_savebox: buffer truncated")));
  EXPECT_TRUE(cap.has(warning_line("message too long")));
  EXPECT_EQ(line.b->b_count, 257);
  atombuf_free(box);
}

}  // namespace
