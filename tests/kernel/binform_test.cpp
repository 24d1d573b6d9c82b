// The binary form in memory: byte-exact records both ways, symbol numbering, and corrupt or
// truncated data refused with an error line and nothing kept.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "binbuf_text.h"
#include "console_capture.h"
#include "kel/kel.h"
#include "kernel/binbuf_internal.h"
#include "kernel/binform.h"
#include "toolbox/memory.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Compares the binary form of message buffers with hand-written bytes in both directions. encode
// sends atoms through a BinaryWriter after a four-byte header; decode skips the header and fills a
// buffer, which the tests view as text. The high half of a record's first byte gives its kind, the
// low half a small value, a byte count or a symbol number. Symbol numbers build up in the writer
// or reader, so a new stream needs a fresh one.
struct Buf {
  t_binbuf *b = binbuf_new();
  ~Buf() { freeobject(b); }
};

// One writer handles the header and all atoms, because how a symbol is written depends on the
// symbols before it.
Bytes encode(const std::vector<t_atom> &atoms, bool protected_document = false) {
  BinaryWriter w;
  bf_putheader(w, protected_document);
  for (const t_atom &a : atoms) bf_putatom(w, &a);
  return w.bytes;
}

t_atom L(t_atom_long v) {
  t_atom a;
  atom_setlong(&a, v);
  return a;
}
t_atom S(const char *s) {
  t_atom a;
  atom_setsym(&a, gensym(s));
  return a;
}
t_atom T(int type, t_atom_long v = 0) {
  t_atom a;
  a.a_type = (int16_t)type;
  a.a_w.w_long = v;
  return a;
}

Bytes H(std::initializer_list<int> v) { return Bytes(v.begin(), v.end()); }
Bytes cat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Skips the header unchecked, so bytes must hold at least four. The name "doc" starts the messages
// about truncated data. The result is 0 for a full read and 1 for refused data.
short decode(const Bytes &bytes, t_binbuf *b) {
  BinaryReader r;
  r.p = bytes.data() + 4;
  r.end = bytes.data() + bytes.size();
  r.name = "doc";
  return bf_readbinbuf(r, b);
}

TEST(BinaryForm, WritesByteExactRecords) {
  Buf buf;
  binbuf_settext(buf.b, "kel go;");
  BinaryWriter w;
  bf_putheader(w, false);
  bf_putbinbuf(w, buf.b);
  // kel is symbol 0 and go symbol 1, in the low half of 0x70 and 0x71; zero-ended text follows on
  // first use.
  EXPECT_EQ(w.bytes, H({2, 0, 0, 0, 0x70, 'k', 'e', 'l', 0, 0x71, 'g', 'o', 0, 0xA0}));
  // Integers take the shortest form: 7 fits into 0x57, 255 takes one unsigned byte, and -1 needs
  // two because a single byte has no sign. Low bytes come first, so 300 (0x012C) is 2C 01. A
  // dollar number keeps four bits, so 17 is written as 1.
  struct {
    t_atom atom;
    Bytes want;
  } cases[] = {
      {L(300), H({0x12, 0x2C, 0x01})},      {L(-1), H({0x12, 0xFF, 0xFF})},
      {L(70000), H({0x14, 0x70, 0x11, 0x01, 0x00})}, {L(7), H({0x57})},
      {L(16), H({0x11, 0x10})},            {L(255), H({0x11, 0xFF})},
      {L(256), H({0x12, 0x00, 0x01})},      {L(-32769), H({0x14, 0xFF, 0x7F, 0xFF, 0xFF})},
      {T(A_SEMI), H({0xA0})},               {T(A_COMMA), H({0xB0})},
      {T(A_DOLLAR, 3), H({0xC3})},          {T(A_DOLLAR, 17), H({0xC1})},
  };
  for (auto &c : cases) EXPECT_EQ(encode({c.atom}), cat(H({2, 0, 0, 0}), c.want)) << c.atom.a_w.w_long;
  t_atom half;
  atom_setfloat(&half, 0.5);
  // A protected document has 3 in its first header byte instead of 2.
  EXPECT_EQ(encode({half}, true), H({3, 0, 0, 0, 0x24, 0, 0, 0, 0x3F}));
  t_atom dollsym;
  dollsym.a_type = A_DOLLSYM;
  dollsym.a_w.w_sym = gensym("1-x");
  EXPECT_EQ(encode({dollsym, dollsym}), H({2, 0, 0, 0, 0x90, '1', '-', 'x', 0, 0x90}));
  ConsoleCapture console;
  t_atom obj;
  // An object atom writes no record; it is reported by a check line.
  atom_setobj(&obj, &buf);
  EXPECT_EQ(encode({obj}), H({2, 0, 0, 0}));
  EXPECT_TRUE(console.has(check_line("bf_putatom")));
}

TEST(BinaryForm, SymbolsNumberedInOrderOfFirstUse) {
  std::vector<t_atom> atoms;
  Bytes want = H({2, 0, 0, 0});
  // Numbers up to 15 fit in the low half, as 0x7F for s15. From s16 on, 0x31 announces one number
  // byte, here 0x10, before the text.
  for (int i = 0; i < 17; i++) {
    std::string name = "s" + std::to_string(i);
    atoms.push_back(S(name.c_str()));
    want.push_back(i < 16 ? (unsigned char)(0x70 + i) : 0x31);
    if (i == 16) want.push_back(0x10);
    want.insert(want.end(), name.begin(), name.end());
    want.push_back(0);
  }
  // Repeated symbols are written by number alone, without text.
  atoms.push_back(S("s16"));
  atoms.push_back(S("s3"));
  want = cat(want, H({0x31, 0x10, 0x73}));
  EXPECT_EQ(encode(atoms), want);
  Buf back;
  ASSERT_EQ(decode(want, back.b), 0);
  EXPECT_EQ(binbuf_gettext(back.b), "s0 s1 s2 s3 s4 s5 s6 s7 s8 s9 s10 s11 s12 s13 s14 s15 s16 s16 s3");
}

TEST(BinaryForm, ReadsByteVectorsAndRoundTripsText) {
  Buf b;
  ASSERT_EQ(decode(H({2, 0, 0, 0, 0x70, 'k', 'e', 'l', 0, 0x71, 'g', 'o', 0, 0xA0, 0x12, 0x2C, 0x01, 0x12, 0xFF,
                      0xFF, 0x24, 0, 0, 0, 0x3F, 0xB0, 0xC2, 0x57}),
                   b.b),
            0);
  EXPECT_EQ(binbuf_gettext(b.b), "kel go;\r\n300 -1 0.5, $2 7");
  const char *texts[] = {"#N vpatcher 10 20 300 400;\n#P newex 10 10 50 196617 metro 100;\n#P pop;",
                         "a b c, 1 2.5 -3 $1 foo;\nx $1-bar \"two words\";"};
  for (const char *text : texts) {
    Buf in, out, again;
    binbuf_settext(in.b, text);
    BinaryWriter w;
    bf_putheader(w, false);
    bf_putbinbuf(w, in.b);
    ASSERT_EQ(decode(w.bytes, out.b), 0);
    // Compared with the text of the source buffer, not with the literal, because the buffer writes
    // its own line ends.
    EXPECT_EQ(binbuf_gettext(out.b), binbuf_gettext(in.b));
    binbuf_settext(again.b, binbuf_gettext(out.b));
    // Reusing w would write the known symbols without their text, and the bytes would differ.
    BinaryWriter w2;
    bf_putheader(w2, false);
    bf_putbinbuf(w2, again.b);
    EXPECT_EQ(w2.bytes, w.bytes);
  }
}

TEST(BinaryForm, CorruptDataGivesAnErrorAndNothing) {
  // A leading 0x57 is a good atom that must be dropped as well. A symbol number equal to the count
  // so far defines a new symbol and a larger one is refused: after symbol 0, 0x72 skips 1 and
  // fails.
  struct {
    Bytes bytes;
    std::string line;
  } cases[] = {
      {H({2, 0, 0, 0, 0x57, 0x40}), error_line("bad file byte 64")},
      {H({2, 0, 0, 0, 0x57, 0xE0}), error_line("bad file byte 224")},
      {H({2, 0, 0, 0, 0x21, 0, 0, 0, 0}), error_line("unknown floating-point size")},
      {H({2, 0, 0, 0, 0x13, 0, 0, 0}), error_line("bf_getlong: data size error 3")},
      {H({2, 0, 0, 0, 0x12, 0x01}), error_line("doc: error reading file")},
      {H({2, 0, 0, 0, 0x24, 0, 0}), error_line("doc: error reading file")},
      {H({2, 0, 0, 0, 0x70, 'a', 'b'}), error_line("doc: error reading file")},
      {H({2, 0, 0, 0, 0x71}), error_line("bad symbol id 1")},  // no symbol defined yet
      {H({2, 0, 0, 0, 0x70, 'a', 0, 0x72}), error_line("bad symbol id 2")},
      {H({2, 0, 0, 0, 0x34, 0xFF, 0xFF, 0xFF, 0xFF}), error_line("bad symbol id -1")},
      {H({2, 0, 0, 0, 0xD1, 0x05}), error_line("bad symbol id 5")},
  };
  for (auto &c : cases) {
    ConsoleCapture console;
    Buf b;
    // Earlier content must also be gone after a failed read.
    binbuf_settext(b.b, "left over");
    EXPECT_EQ(decode(c.bytes, b.b), 1) << c.line;
    EXPECT_TRUE(console.has(c.line)) << c.line << "\n" << console.text();
    EXPECT_EQ(binbuf_gettext(b.b), "") << c.line;
  }
  // A stream that ends right after a record ends there without a message.
  ConsoleCapture console;
  Buf b;
  EXPECT_EQ(decode(H({2, 0, 0, 0, 0x57}), b.b), 0);
  EXPECT_EQ(console.text(), "");
  EXPECT_EQ(binbuf_gettext(b.b), "7");
}

TEST(BinaryForm, HeaderVersions) {
  for (int32_t v : {2, 3, 5}) EXPECT_TRUE(bf_version_accepted(v));
  // 0x02000000 is a 2 with its bytes in reverse order.
  for (int32_t v : {0, 1, 4, 6, 0x02000000}) EXPECT_FALSE(bf_version_accepted(v));
  const unsigned char old[] = {2, 0, 0, 1};
  EXPECT_TRUE(bf_isoldformat(old));
  EXPECT_EQ(bf_version((const unsigned char *)"\x05\x00\x00\x00"), 5);
}

}  // namespace
