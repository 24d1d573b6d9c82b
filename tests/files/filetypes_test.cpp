// File types: the suffix table, the content sniffers and the messages that extend them.
#include <cstring>
#include <string>

#include "app_fixture.h"
#include "kel/kel_binbuf.h"

namespace {

const t_fourcc kDocs[2] = {FILETYPE_KELB, FILETYPE_TEXT};
// Takes a literal of exactly four characters plus its terminator, so a code of another length does
// not compile. Short codes must be written with their blanks, as in "BB  ".
constexpr t_fourcc code(const char (&c)[5]) { return TB_FOURCC(c[0], c[1], c[2], c[3]); }

// Fixture for the suffix table and the sniffers, which live outside it and are set up through
// fileformat_init before each test. One test adds ".zz" and a later one expects it to be unknown,
// so when they share a process the set-up has to drop such additions.
class FileTypes : public AppFolderTest {
 protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    fileformat_init();
    folder = folder_id(tmp.path());
  }
  // The type fileformat_filetype gives a file holding these bytes, or 0 when it decides none.
  t_fourcc type_of(const std::string &name, const std::string &bytes, const t_fourcc *types, short n) {
    // Writes a real file first, since the sniffers read contents from disk. The file stays in the
    // folder, and a test can use it again by name after this returns.
    tmp.write(name, bytes);
    t_fourcc type = 0;
    return fileformat_filetype(folder, &type, name.c_str(), types, n, 1) ? type : 0;
  }
  short folder = 0;
};

TEST_F(FileTypes, SniffersDecideWhereTheSuffixDoesNot) {
  const std::string binary("\x02\x00\x00\x00pkel\x00", 9);
  const t_fourcc aiff[1] = {code("AIFF")}, jpeg[1] = {code("JPEG")}, wave[1] = {code("WAVE")};
  const t_fourcc all[6] = {code("GIFf"), code("Midi"), code("NxTS"), code("MooV"), code("kl@c"), code("WAVE")};
  // `types` and `n` are the types the caller would accept. With none given, the candidates come
  // from the suffix. Rows "l" and "m" both start with RIFF and differ in the four bytes from
  // offset 8, so the first four bytes alone must not decide.
  struct Case {
    const char *name;
    std::string bytes;
    const t_fourcc *types;
    short n;
    t_fourcc expected;
  } cases[] = {
      {"a.pat", binary, nullptr, 0, FILETYPE_KELB},  // ambiguous suffix: its own types are sniffed
      {"b.pat", "#N vpatcher 10 10;", nullptr, 0, FILETYPE_TEXT},
      {"c1", binary, kDocs, 2, FILETYPE_KELB},
      {"c2", std::string("\x03\x00\x00\x00pkel", 8), kDocs, 2, FILETYPE_KELB},
      {"c3", "plain text\tand\r\n", kDocs, 2, FILETYPE_TEXT},
      {"c4", "caf\xE9 au lait", kDocs, 2, 0},
      {"c5", "", kDocs, 2, 0},  // an empty file is of no sniffed type
      {"c6", std::string("\x02\x00\x00\x00", 4), kDocs, 2, 0},
      {"d", "FOR", aiff, 1, code("AIFF")},  // tested on the bytes there are
      {"e.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11), jpeg, 1, code("JPEG")},
      {"f.gif", "GIF89a....", jpeg, 1, 0},
      {"g", "GIF89a", all, 6, code("GIFf")},
      {"h", std::string("MThd\x00\x00\x00\x06", 8), all, 6, code("Midi")},
      {"i", ".snd", all, 6, code("NxTS")},
      {"j", std::string("\x00\x00\x00\x20moovxxxx", 12), all, 6, code("MooV")},
      {"k", std::string("kl@c\x00\x00\x00\x10", 8), all, 6, code("kl@c")},
      {"l", std::string("RIFF\x10\x00\x00\x00WAVEfmt ", 16), wave, 1, code("WAVE")},
      {"m", std::string("RIFF\x10\x00\x00\x00AVI LIST", 16), wave, 1, 0},
      {"n.txt", "\x01\x02 binary", kDocs, 2, FILETYPE_TEXT},  // a known suffix is not sniffed
      {"o.unknownsuffix", "text", kDocs, 2, FILETYPE_TEXT},
  };
  for (const auto &c : cases) EXPECT_EQ(type_of(c.name, c.bytes, c.types, c.n), c.expected) << c.name;
  // An ambiguous suffix whose content no sniffer recognises leaves the type undecided.
  for (const std::string &bytes : {std::string(), std::string("\x05\x00\x00\x00pkel", 8), std::string("\xFF\xFE")}) {
    tmp.write("undecided.pat", bytes);
    // A value no sniffer gives, so the check below can tell "left alone" from "set to 0".
    t_fourcc type = 1234;
    EXPECT_EQ(fileformat_filetype(folder, &type, "undecided.pat", nullptr, 0, 1), 0) << bytes.size();
    EXPECT_EQ(type, 1234u) << "untouched";
  }
  t_fourcc type = 0;
  EXPECT_EQ(fileformat_filetype(folder, &type, "noext", kDocs, 2, 0), 0);  // no sniffing asked
  EXPECT_EQ(fileformat_sniff("missing", folder, &type, kDocs, 2), 0);
  // "c1" was written by the loop above and is recognised as kelb there. With a count of 0 there is
  // nothing to test it against, so the answer is no.
  EXPECT_EQ(fileformat_sniff("c1", folder, &type, kDocs, 0), 0);
}

TEST_F(FileTypes, TheTableAndItsMessages) {
  t_fourcc type = 1;
  EXPECT_EQ(fileformat_typefromsuffix("x.KLE", &type), 0);
  EXPECT_EQ(type, FILETYPE_EXTERNAL);
  // A failed lookup sets the type to 0, here wiping the value from the line before.
  // fileformat_filetype behaves differently and leaves the caller's type alone when it finds none.
  EXPECT_EQ(fileformat_typefromsuffix("x", &type), -1);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(fileformat_typefromsuffix("x.zz", &type), -1);

  t_symbol *sfx[8];
  EXPECT_EQ(fileformat_suffixesfortype(FILETYPE_TEXT, 0, sfx, 8), 3);  // .txt .pat .help
  // The flag leaves out ".help", so the count drops from 3 to 2 and the two remaining suffixes
  // keep their order.
  EXPECT_EQ(fileformat_suffixesfortype(FILETYPE_TEXT, 1, sfx, 8), 2);
  EXPECT_EQ(sfx[0], gensym(".txt"));
  EXPECT_EQ(sfx[1], gensym(".pat"));

  fileformat_add(gensym(".pat"), gensym("TEXT"), 0, nullptr);  // already there
  // Still 3: adding a pair the table already holds makes no second entry.
  EXPECT_EQ(fileformat_suffixesfortype(FILETYPE_TEXT, 0, sfx, 8), 3);
  fileformat_message(gensym(".zz"), gensym("AAAA"), 0, gensym(""));
  tmp.write("one.zz", "x");
  // With one type for ".zz" the suffix alone decides, so no sniffer for AAAA is needed even though
  // sniffing is asked for.
  EXPECT_EQ(fileformat_filetype(folder, &type, "one.zz", nullptr, 0, 1), 1);
  EXPECT_EQ(type, code("AAAA"));
  fileformat_message(gensym(".zz"), gensym("BB"), 0, nullptr);  // blank-padded: "BB  "
  EXPECT_EQ(fileformat_suffixesfortype(code("BB  "), 0, sfx, 8), 1);
  // Now ambiguous: neither type has a sniffer, so sniffing leaves the type undecided, and
  // without sniffing the first one stands.
  type = 0;
  EXPECT_EQ(fileformat_filetype(folder, &type, "one.zz", nullptr, 0, 1), 0);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(fileformat_filetype(folder, &type, "one.zz", nullptr, 0, 0), 1);
  EXPECT_EQ(type, code("AAAA"));

  EXPECT_TRUE(fileformat_suffixmatchestype("x.pat", FILETYPE_TEXT));
  // A name without a suffix says nothing against the type and is accepted. A suffix known for
  // another type, as in the next line, is refused.
  EXPECT_TRUE(fileformat_suffixmatchestype("x", FILETYPE_TEXT));
  EXPECT_FALSE(fileformat_suffixmatchestype("x.kle", FILETYPE_TEXT));

  t_fourcc list[4];
  short n = 0;
  // Three bits yield four entries, because one of them stands for two types. The array must have
  // room for the types and not just for the bits.
  typelist_make(list, 1 | 2 | 4, &n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(list[0], FILETYPE_KELB);
  EXPECT_EQ(list[1], FILETYPE_TEXT);
  EXPECT_EQ(list[2], FILETYPE_COLLECTIVE);
  EXPECT_EQ(list[3], FILETYPE_EXTERNAL);
}

TEST_F(FileTypes, SuffixesAndStripping) {
  char suffix[KEL_MAX_FILENAME];
  // The suffix runs from the dot to the end of the string, and a slash does not stop it. Callers
  // that pass a path have to cut off the folders first.
  fileformat_suffix("a.b/c", suffix);
  EXPECT_STREQ(suffix, ".b/c");
  fileformat_suffix("none", suffix);
  EXPECT_STREQ(suffix, "");
  char bounded[KEL_MAX_FILENAME];
  // The suffix would be 4001 characters long, too much for the buffer. The result is empty and not
  // a shortened suffix, which could match the wrong entry.
  fileformat_suffix(("/a/b." + std::string(4000, 'x')).c_str(), bounded);
  EXPECT_STREQ(bounded, "");
  struct {
    const char *in;
    short n;
    const char *out;
  } cases[] = {{"x.help", 2, "x.help"}, {"x.pat", 2, "x"}, {"x.PAT", 2, "x"}, {"x.kle", 2, "x.kle"},
               {"x.kle", 0, "x"},       {"x.txt", 2, "x"}, {"x.zz", 0, "x.zz"}, {"x", 2, "x"}};
  for (const auto &c : cases) {
    char name[64];
    std::strcpy(name, c.in);
    // With types given, only a suffix of one of them is removed: "x.kle" stays. With a count of 0
    // a known suffix goes, so the same name becomes "x", while the unknown ".zz" stays. ".help" is
    // kept although it belongs to TEXT.
    fileformat_stripsuffix(name, kDocs, c.n);
    EXPECT_STREQ(name, c.out) << c.in << " " << c.n;
  }
}

TEST_F(FileTypes, DefineSniffer) {
  t_atom args[2];
  args[0].a_type = A_LONG;
  args[0].a_w.w_long = 65;
  args[1].a_type = A_SYM;
  args[1].a_w.w_sym = gensym("*");
  // The pattern is one entry per byte: 65 is 'A' and "*" accepts whatever follows, even nothing.
  // So "AZ" and the single byte "A" match, and "BZ" does not.
  fileformat_definesniffer(gensym("ABCD"), 2, args);
  fileformat_definesniffer(gensym("TEXT"), 2, args);  // the built-in text sniffer stays
  const t_fourcc abcd[1] = {code("ABCD")}, text[1] = {FILETYPE_TEXT};
  EXPECT_EQ(type_of("p1", "AZ", abcd, 1), code("ABCD"));
  EXPECT_EQ(type_of("p2", "A", abcd, 1), code("ABCD"));
  EXPECT_EQ(type_of("p3", "BZ", abcd, 1), 0u);
  // "plain" does not start with 'A', so it is still TEXT only because the definition above did not
  // replace the built-in sniffer.
  EXPECT_EQ(type_of("p4", "plain", text, 1), FILETYPE_TEXT);
  args[0].a_type = A_SYM;
  args[0].a_w.w_sym = gensym("Xylophone");  // a symbol gives its first character
  // The count of 1 leaves the "*" in args[1] out, and the name "XY" is padded with blanks to four
  // characters.
  fileformat_definesniffer(gensym("XY"), 1, args);
  const t_fourcc xy[1] = {code("XY  ")};
  EXPECT_EQ(type_of("p5", "X", xy, 1), code("XY  "));

  // Sniffers keep their own copy of a pattern.
  short *pattern = new short[2]{'Q', -1};
  // The pattern is freed right after this call and before the sniffer first runs, so keeping just
  // the pointer would make it read freed memory. The function checks n before it touches b[0],
  // since a file can be empty.
  fileformat_installsniffer(code("QQQQ"), [](t_sysfile *, const unsigned char *b, t_atom_long, t_atom_long n, t_atom_long,
                                                   const short *p) -> t_atom_long {
    return n >= 1 && p[0] == b[0];
  }, 2, pattern);
  delete[] pattern;
  const t_fourcc q[1] = {code("QQQQ")};
  EXPECT_EQ(type_of("p6", "Qx", q, 1), code("QQQQ"));
}

TEST_F(FileTypes, TypesOfFilesAndPatchers) {
  tmp.write("t.pat", "#N vpatcher;");
  tmp.write("b.pat", std::string("\x02\x00\x00\x00pkel\x00", 9));
  tmp.write("x.kle", "ELF");
  // Starts as neither 0 nor 1, so both answers below must have been written by the call.
  short binary = 7;
  EXPECT_EQ(fileformat_patcherkind(folder, &binary, "t.pat"), 0);
  EXPECT_EQ(binary, 0);
  EXPECT_EQ(fileformat_patcherkind(folder, &binary, "b.pat"), 0);
  EXPECT_EQ(binary, 1);
  // The file exists but is no patcher. It gets the same -1 as a missing file, so the result does
  // not tell the two apart.
  EXPECT_EQ(fileformat_patcherkind(folder, &binary, "x.kle"), -1);
  EXPECT_EQ(fileformat_patcherkind(folder, &binary, "missing.pat"), -1);
  t_fourcc type = 0;
  EXPECT_EQ(fileformat_typeforfile(&type, folder, "x.kle"), 0);
  EXPECT_EQ(type, FILETYPE_EXTERNAL);
  EXPECT_EQ(fileformat_typeforfile(&type, folder, "x.unknown"), -1);
  EXPECT_EQ(fileformat_typeforfile(&type, -4000, "x.kle"), -1);
  EXPECT_EQ(fileformat_typeforfile(&type, 10, "x.kle"), -1);  // no collective is open
  file_settype("missing", folder, FILETYPE_TEXT);               // nothing, silently
}

// A document starts with 2 or 3 followed by three zero bytes. The check needs at least five bytes:
// the same array that passes with 5 is refused with 4, although its first four bytes are right.
TEST(BinaryHeader, DocumentStart) {
  const unsigned char ordinary[] = {2, 0, 0, 0, 'p'}, protectedd[] = {3, 0, 0, 0, 'p'}, v5[] = {5, 0, 0, 0, 'p'},
                      old[] = {2, 0, 0, 1, 'p'};
  EXPECT_TRUE(bf_isdocumentstart(ordinary, 5));
  EXPECT_TRUE(bf_isdocumentstart(protectedd, 16));
  EXPECT_FALSE(bf_isdocumentstart(ordinary, 4));
  EXPECT_FALSE(bf_isdocumentstart(v5, 5));
  EXPECT_FALSE(bf_isdocumentstart(old, 5));
  EXPECT_FALSE(bf_isdocumentstart(nullptr, 5));
}

}  // namespace
