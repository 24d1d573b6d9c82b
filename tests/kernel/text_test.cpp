// The text form: the tokenizer, the writer, escapes and quotes, and round trips.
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

// Every call gets the same cursor, which carries the read position from one token to the next; a
// zero result ends the loop. The 4096-byte scratch buffer holds one token and its terminator, so a
// token has at most 4095 characters.
std::vector<t_atom> tokens(const std::string &text) {
  std::vector<t_atom> out;
  char token[4096];
  char *p = (char *)text.data();
  t_atom_long cursor = 0;
  t_atom a;
  while (readatom(token, &p, &cursor, (t_atom_long)text.size(), &a)) out.push_back(a);
  return out;
}

std::string describe(const t_atom &a) {
  switch (a.a_type) {
    case A_LONG: return "L" + std::to_string(a.a_w.w_long);
    case A_FLOAT: { char b[64]; std::snprintf(b, sizeof b, "F%g", a.a_w.w_float); return b; }
    case A_SYM: return "S" + std::string(a.a_w.w_sym->s_name);
    case A_SEMI: return ";";
    case A_COMMA: return ",";
    case A_DOLLAR: return "$" + std::to_string(a.a_w.w_long);
    case A_DOLLSYM: return "D" + std::string(a.a_w.w_sym->s_name);
    default: return "?";
  }
}

std::string describe_all(const std::vector<t_atom> &atoms) {
  std::string out;
  for (auto &a : atoms) out += (out.empty() ? "" : " ") + describe(a);
  return out;
}

// t and v hold the read position between calls and must start at zero. A nonzero result from
// binbuf_getatom means there is no further atom.
std::vector<t_atom> read_all(t_binbuf *b) {
  t_atom_long t = 0, v = 0;
  t_atom a;
  std::vector<t_atom> got;
  while (!binbuf_getatom(b, &t, &v, &a)) got.push_back(a);
  return got;
}

// The string is built from the reported length n, so it needs no terminator in the handle, and it
// is copied out before the handle is disposed.
std::string text_of(t_binbuf *b) {
  Handle h = NewHandle(0);
  t_atom_long n = 0;
  EXPECT_EQ(binbuf_totext(b, h, &n), 0);
  std::string s(*h, (size_t)n);
  DisposeHandle(h);
  return s;
}

TEST(Readatom, Tokens) {
  // Integers keep their low 32 bits: 99999999999 - 23 * 4294967296 = 1215752191, and 0xFFFFFFFF
  // reads as -1. Near-numbers such as "1e5", "+5" and "-0x1F" stay symbols. Quotes are dropped
  // only around a text with a space.
  struct { const char *text, *want; } cases[] = {
      {"12 -12 0x1F 0xFFFFFFFF 5. .5 -0.5", "L12 L-12 L31 L-1 F5 F0.5 F-0.5"},
      {"1e5 +5 1.2.3 -0x1F 0X1F . - 12abc 0x", "S1e5 S+5 S1.2.3 S-0x1F S0X1F S. S- S12abc S0x"},
      {"\\1 \\$1 a\\;b foo\\ bar", "L1 S$1 Sa;b Sfoo bar"},
      {"$1 $1-x $10 $12 $foo $0", "$1 D1-x D10 S$12 S$foo $0"},
      {"\"x\" \"x y\" \"", "S\"x\" Sx y"},
      {"\";", "S  ;"},
      {"a b;c", "Sa Sb ; Sc"},
      {"foo, 3.5;", "Sfoo , F3.5 ;"},
      {"99999999999", "L1215752191"},
      {"-.", "F-0"},
      {"  \t\r\n ", ""},
  };
  for (auto &c : cases) EXPECT_EQ(describe_all(tokens(c.text)), c.want) << c.text;
}

TEST(Readatom, LongTokensAreSplit) {
  // 5000 characters give tokens of 4095 and 905: the rest of an overlong token starts the next one
  // instead of being lost.
  std::string big(5000, 'a');
  auto got = tokens(big);
  ASSERT_EQ(got.size(), 2u);
  // The first token holds 4095 characters; the symbol table keeps names of SYMBOL_MAXNAME.
  EXPECT_EQ(std::strlen(got[0].a_w.w_sym->s_name), (size_t)SYMBOL_MAXNAME);
  EXPECT_EQ(std::strlen(got[1].a_w.w_sym->s_name), 905u);
}

TEST(BinbufText, TextAndAddtext) {
  t_binbuf *b = binbuf_new();
  std::string text = "a b;c";
  char *p = text.data();
  EXPECT_EQ(binbuf_text(b, &p, (t_atom_long)text.size()), 0);
  EXPECT_EQ(text_of(b), "a b;\r\nc");
  text = "a;b";
  p = text.data();
  // A length of zero still empties the binbuf, which held four atoms until here: binbuf_text
  // replaces the contents, while binbuf_addtext below appends to them.
  binbuf_text(b, &p, 0);
  EXPECT_EQ(b->b_count, 0);
  binbuf_addtext(b, &p, (t_atom_long)text.size());
  std::vector<t_atom> got = read_all(b);
  EXPECT_EQ(describe_all(got), "Sa S; Sb");
  freeobject(b);
}

TEST(BinbufText, WriterAndRoundTrip) {
  t_binbuf *b = binbuf_new();
  t_atom d{}, ds{}, semi{}, comma{};
  d.a_type = A_DOLLAR, d.a_w.w_long = 2;
  ds.a_type = A_DOLLSYM, ds.a_w.w_sym = gensym("1-x");
  semi.a_type = A_SEMI;
  comma.a_type = A_COMMA;
  // The empty slots are filled by index below, so moving an entry means renumbering those calls.
  t_atom in[] = {{}, {}, semi, {}, comma, {}, {}, {}, {}, {}, d, ds, {}};
  atom_setlong(in + 0, 1);
  atom_setlong(in + 1, 2);
  atom_setsym(in + 3, gensym("foo"));
  atom_setfloat(in + 5, 3.5);
  atom_setsym(in + 6, gensym("foo bar"));
  atom_setsym(in + 7, gensym("a;b"));
  atom_setsym(in + 8, gensym("$1"));
  atom_setfloat(in + 9, 4.0);
  atom_setsym(in + 12, gensym("$0"));
  const int n = sizeof in / sizeof *in;
  binbuf_addatoms(b, n, in, 1, 0);
  std::string text = text_of(b);
  // Each mark keeps an atom's type on reading back: "4." stays a float, and "\$1" stays a symbol
  // where a bare "$2" is a dollar argument.
  EXPECT_EQ(text, "1 2;\r\nfoo, 3.5 \"foo bar\" a\\;b \\$1 4. $2 $1-x \\$0");
  t_binbuf *back = binbuf_new();
  char *p = text.data();
  binbuf_text(back, &p, (t_atom_long)text.size());
  std::vector<t_atom> got = read_all(back);
  EXPECT_EQ(describe_all(got), describe_all(std::vector<t_atom>(in, in + n)));
  freeobject(b);
  freeobject(back);
}

// Each name holds a character the tokenizer treats specially, such as a space, quote, dollar or
// backslash. The text is read back into the binbuf that wrote it, replacing the originals.
TEST(BinbufText, AwkwardSymbolsReadBackAsThemselves) {
  t_atom ds{};
  ds.a_type = A_DOLLSYM, ds.a_w.w_sym = gensym("1 x");
  std::vector<t_atom> in = {ds};
  for (const char *name : {"a \"b", "\"x\"", "$1;x", "q\\", "tab\there", "$0", ",", "x y;z"}) {
    t_atom a;
    atom_setsym(&a, gensym(name));
    in.push_back(a);
  }
  t_binbuf *b = binbuf_new();
  binbuf_addatoms(b, (t_atom_long)in.size(), in.data(), 1, 0);
  std::string text = text_of(b);
  char *p = text.data();
  binbuf_text(b, &p, (t_atom_long)text.size());
  std::vector<t_atom> got = read_all(b);
  EXPECT_EQ(describe_all(got), describe_all(in)) << text;
  freeobject(b);
}

TEST(BinbufText, AtombufTextAndTables) {
  t_atombuf *x = nullptr;
  std::string text = "metro 100, bang";
  char *p = text.data();
  atombuf_text(&x, &p, (t_atom_long)text.size());
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(describe_all(std::vector<t_atom>(x->a_argv, x->a_argv + x->a_argc)), "Smetro L100 , Sbang");
  Handle h = NewHandle(0);
  // The handle starts empty and locked. It must take 15 characters and still be locked afterwards,
  // so atombuf_totext has to preserve the caller's lock state.
  HLock(h);
  t_atom_long size = 0;
  EXPECT_EQ(atombuf_totext(x, h, &size), 0);
  EXPECT_EQ(std::string(*h, (size_t)size), "metro 100, bang");
  EXPECT_TRUE(HGetState(h) & kHandleLockedBit);
  DisposeHandle(h);
  atombuf_free(x);

  // The closing semicolon is one atom too many after the values: it brings a warning, but the
  // three values still load.
  struct { const char *text; bool warns; } tables[] = {{"table 1 2 3", false}, {"table 1 2 3;", true}};
  for (auto &c : tables) {
    ConsoleCapture cap;
    t_binbuf *b = binbuf_new();
    std::string t = c.text;
    char *q = t.data();
    binbuf_text(b, &q, (t_atom_long)t.size());
    EXPECT_EQ(binbuf_isloadable(b), 1);
    char **values = nullptr;
    t_atom_long count = 0;
    ASSERT_EQ(binbuf_gettable(b, &values, &count, gensym("table")), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(((t_atom_long *)*values)[2], 3);
    EXPECT_EQ(cap.has(warning_line("extra baggage after table")), c.warns);
    DisposeHandle(values);
    freeobject(b);
  }
  t_atom av[10];
  short count = 0;
  // The text holds five atoms and av has room for ten, but the limit of 3 stops the reading after
  // 2.5.
  atoms_fromtext("a 1 2.5 ; b", av, 3, &count);
  EXPECT_EQ(count, 3);
}

}  // namespace
