// Collectives: the file format, look-ups by name through finding files and opening files,
// loading order, extraction into the private folder, and broken or hostile files.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "collective_writer.h"
#include "files/xpcoll.h"
#include "kel/kel_sysmem.h"
#include "toolbox/memory.h"

namespace {

using coll::Entry;

// The fixture of the format's description, byte for byte: one TEXT entry "a.pat" of 8 bytes
// at offset 16, flagged to open.
const std::string kFixture(
    "\x6b\x6c\x40\x63\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\x00\x18\x6b\x65\x6c\x20\x76\x32\x3b\x0a"
    "\x64\x6c\x73\x74\x00\x00\x00\x50\x64\x69\x72\x65\x00\x00\x00\x48\x74\x79\x70\x65\x00\x00\x00\x0c"
    "\x54\x45\x58\x54\x66\x6e\x61\x6d\x00\x00\x00\x10\x61\x2e\x70\x61\x74\x00\x00\x00\x73\x7a\x33\x32"
    "\x00\x00\x00\x0c\x00\x00\x00\x08\x6f\x66\x33\x32\x00\x00\x00\x0c\x00\x00\x00\x10\x66\x6c\x61\x67"
    "\x00\x00\x00\x0c\x00\x00\x00\x01",
    104);

std::vector<std::string> opened;  // documents the loader was asked to open, with their ids

// Returning null tells the loader that no document came of the entry, so nothing takes a reference
// to the collective on a document's behalf.
void *record_open(const char *name, short path, t_fourcc) {
  opened.push_back(std::string(name) + "@" + std::to_string(path));
  return nullptr;
}

// Resets the collectives both before and after each test, so numbering starts afresh and the first
// collective opened in a test has id 10, the second 11. The tests use these numbers directly.
class Collective : public DocsFolderTest {
 protected:
  void SetUp() override {
    DocsFolderTest::SetUp();
    xpcoll_reset();
    xpcoll_init();
    opened.clear();
    xpcoll_setdocumentopener(record_open);
  }
  void TearDown() override {
    xpcoll_reset();
    DocsFolderTest::TearDown();
  }
  // Writes the bytes into the docs folder and opens them as a collective. With load left at 0 no
  // entry is opened as a document, and the collective starts without a reference, so a test that
  // reads entries more than once must take one itself.
  t_xpcoll *open(const std::string &name, const std::string &bytes, short load = 0) {
    tmp.write("docs/" + name, bytes);
    return xpcoll_open(name.c_str(), docs, FILETYPE_COLLECTIVE, load, 0, nullptr);
  }
  std::string read_entry(const char *name, short id) {
    t_sysfile *f = nullptr;
    if (path_opensysfile(name, id, &f, PATH_READ_PERM)) return "<none>";
    char *p = nullptr;
    t_atom_long n = 0;
    sysfile_geteof(f, &n);
    sysfile_readtoptr(f, &p);
    std::string s(p, (size_t)n);
    sysmem_freeptr(p);
    sysfile_close(f);
    return s;
  }
};

TEST_F(Collective, TheWriterGivesTheFormatsFixture) {
  // Ties the writer to the literal bytes, so that the other tests can build their files with it.
  EXPECT_EQ(coll::file({{"a.pat", "TEXT", "kel v2;\n", 1}}), kFixture);
}

TEST_F(Collective, OpensAsAFolderOfEntriesFoundByName) {
  t_xpcoll *c = open("x.klf", kFixture);
  ASSERT_NE(c, nullptr);
  xpcoll_reference(c);  // kept open across the entries' own references
  // Both start with values other than the expected ones, so the checks below also show that the
  // look-up wrote them.
  short path = 0, bin = 1;
  ASSERT_EQ(locatefile("a.pat", &path, &bin), 0);
  EXPECT_EQ(path, 10);
  EXPECT_EQ(bin, 0);
  EXPECT_EQ(read_entry("a.pat", 10), "kel v2;\n");
  t_fileinfo info;
  char name[KEL_MAX_FILENAME] = "a.pat";
  ASSERT_EQ(path_extendedfileinfo(name, 10, &info, nullptr, 0, 0), 0);
  EXPECT_EQ(info.type, FILETYPE_TEXT);
  EXPECT_EQ(locatefile("b.pat", &path, &bin), 1);
  EXPECT_EQ(xpcoll_open("x.klf", docs, FILETYPE_TEXT, 0, 0, nullptr), nullptr);  // the type is checked
}

TEST_F(Collective, LookupsByName) {
  // The fourth field holds the entry's flags: 1 marks it to be opened on loading, 2 hides it. Left
  // out, it sets neither.
  t_xpcoll *a = open("a.klf", coll::file({{"same.pat", "TEXT", "first"},
                                          {"h.pat", "TEXT", "hidden", 2},
                                          {"e", "xdll", "ELF"}}));
  t_xpcoll *b = open("b.klf", coll::file({{"same.pat", "TEXT", "second"}, {"h.pat", "kelb", "shown"}}));
  ASSERT_TRUE(a && b);
  // Reading "same.pat" below would otherwise free this collective when the entry closes, and the
  // later checks on id 10 would pass or fail for the wrong reason.
  xpcoll_reference(a);
  short path = 0, bin = 0;
  ASSERT_EQ(locatefile("same.pat", &path, &bin), 0);
  EXPECT_EQ(path, 10);  // the one opened first answers
  EXPECT_EQ(read_entry("same.pat", 10), "first");
  // A hidden entry is not found by name; the next collective's visible one is.
  ASSERT_EQ(locatefile("h.pat", &path, &bin), 0);
  EXPECT_EQ(path, 11);
  // Hiding also holds when the entry is asked for by its own collective's id, not just in a search
  // across collectives.
  EXPECT_EQ(read_entry("h.pat", 10), "<none>");
  // The older name of externals reads as the external type.
  t_fourcc type = 0;
  // A null list with count 0 accepts entries of any type; the list further down holds just the
  // text type, so the same name is then not found.
  EXPECT_EQ(xpcoll_lookupname("e", nullptr, 0, &path, &type), 0);
  EXPECT_EQ(type, FILETYPE_EXTERNAL);
  const t_fourcc docsonly[1] = {FILETYPE_TEXT};
  EXPECT_EQ(xpcoll_lookupname("e", docsonly, 1, &path, &type), -1);
}

TEST_F(Collective, IdsCountUpAndAreNeverReused) {
  t_xpcoll *a = open("a.klf", coll::file({{"a.pat", "TEXT", "a"}}));
  ASSERT_NE(a, nullptr);
  // The count goes from 0 to 1 and back to 0, which frees the collective; a must not be used after
  // the next line.
  xpcoll_reference(a);
  xpcoll_dereference(a);  // freed at its last reference
  EXPECT_EQ(xpcoll_find(10), nullptr);
  t_xpcoll *b = open("b.klf", coll::file({{"a.pat", "TEXT", "b"}}));
  ASSERT_NE(b, nullptr);
  short path = 0, bin = 0;
  ASSERT_EQ(locatefile("a.pat", &path, &bin), 0);
  // The new collective gets 11 although 10 is free again, so an id kept from the closed one cannot
  // reach the wrong file.
  EXPECT_EQ(path, 11);
  EXPECT_EQ(read_entry("a.pat", 10), "<none>");
}

TEST_F(Collective, AnEntryReadsExactlyItsBytes) {
  std::string hundred(100, 'x');
  // The neighbours hold other bytes than 'x', so a read that starts early or runs on would show in
  // the content as well as in the count.
  ASSERT_NE(open("x.klf", coll::file({{"before", "TEXT", "12345"}, {"e.txt", "TEXT", hundred}, {"after", "TEXT", "zz"}})),
            nullptr);
  t_sysfile *f = nullptr;
  ASSERT_EQ(path_opensysfile("e.txt", 10, &f, PATH_READ_PERM), 0);
  std::vector<char> buf(1000);
  t_atom_long n = 1000;
  // Asking for 1000 bytes is no error while some remain: the count is cut to 100. The next read,
  // starting at the end, fails with a count of 0.
  EXPECT_EQ(sysfile_read(f, &n, buf.data()), 0);
  EXPECT_EQ(n, 100);
  EXPECT_EQ(std::string(buf.data(), 100), hundred);
  n = 10;
  EXPECT_EQ(sysfile_read(f, &n, buf.data()), -39);
  EXPECT_EQ(n, 0);
  // The open entry holds the collective; closing it lets go.
  t_xpcoll *c = xpcoll_find(10);
  // No reference was taken by the test, so this 1 belongs to the open entry alone. Closing the
  // entry frees the collective, after which c is dangling.
  EXPECT_EQ(c->refcount, 1);
  sysfile_close(f);
  EXPECT_EQ(xpcoll_find(10), nullptr);
}

TEST_F(Collective, MemoryCollectiveEntriesPointIntoItsData) {
  std::string bytes = coll::file({{"m.txt", "TEXT", "memory"}});
  t_sysfile *f = nullptr;
  // The sysfile reads straight from the string's storage, so bytes must stay alive and unchanged
  // while the collective is in use.
  ASSERT_EQ(sysfile_openptrsize(bytes.data(), (t_atom_long)bytes.size(), 0, &f), 0);
  t_xpcoll *c = xpcoll_opensysfile("mem", 0, f, 0, 0, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->folder, XPCOLL_ONSYSFILE);
  EXPECT_EQ(read_entry("m.txt", c->id), "memory");
}

// Broken and hostile files: each gives the console error and opens nothing, no hang, no
// read outside the file.
struct Broken {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  const char *name;
  std::string bytes;
};

// Overwrites the four bytes at offset at with a big-endian number. The length stays the same, so
// all other offsets in the file remain valid.
std::string with_size_at(std::string s, size_t at, uint32_t size) {
  s.replace(at, 4, coll::be32(size));
  return s;
}

// Describes the same entry as kFixture and so has its layout, from which the offsets used in the
// cases below can be read.
const std::string kGood = coll::file({{"a.pat", "TEXT", "kel v2;\n", 1}});

class CollectiveBroken : public Collective, public ::testing::WithParamInterface<Broken> {};

TEST_P(CollectiveBroken, ErrorAndNothingOpened) {
  ConsoleCapture cap;
  const Broken &b = GetParam();
  std::string bytes = b.bytes;
  EXPECT_EQ(open("x.klf", bytes), nullptr);
  EXPECT_TRUE(cap.has(error_line("x.klf: error -1 making directory"))) << cap.text();
  short path = 0, bin = 0;
  EXPECT_EQ(locatefile("a.pat", &path, &bin), 1);
  // The same bytes in memory are refused the same way, the caller keeping its sysfile.
  t_sysfile *f = nullptr;
  ASSERT_EQ(sysfile_openptrsize(bytes.data(), (t_atom_long)bytes.size(), 0, &f), 0);
  // Loading is asked for here, unlike in the file case above, so a document opened before the
  // damage was noticed would show up in opened.
  EXPECT_EQ(xpcoll_opensysfile("x.klf", 0, f, 1, 0, nullptr), nullptr);
  sysfile_close(f);
  EXPECT_TRUE(opened.empty());
}

// Offsets into kGood, 104 bytes long: 4 header size, 12 directory offset, 24 the "dlst" tag with
// its size at 28, 36 the "dire" size, 44 the "type" size, 76 the data length, 88 the data offset.
// Chunk sizes include their own 8-byte head, so "type" with four bytes of value has 12; a size of
// 0 would keep a walk over the chunks from advancing. TruncatedDirectory leaves 94 bytes where the
// directory claims 24 + 80 = 104.
INSTANTIATE_TEST_SUITE_P(
    Files, CollectiveBroken,
    ::testing::Values(Broken{"Empty", ""}, Broken{"TruncatedHeader", kGood.substr(0, 12)},
                      Broken{"TruncatedDirectory", kGood.substr(0, kGood.size() - 10)},
                      Broken{"HeaderSizeTooSmall", with_size_at(kGood, 4, 8)},
                      Broken{"DirectoryOffsetPastTheEnd", with_size_at(kGood, 12, 0x7ffffff0)},
                      Broken{"DirectoryNotDlst", [] { std::string s = kGood; s[24] = 'x'; return s; }()},
                      Broken{"DirectorySizeHuge", with_size_at(kGood, 28, 0xfffffff0)},
                      Broken{"DireSizeZero", with_size_at(kGood, 36, 0)},
                      Broken{"DireSizeBelowHeader", with_size_at(kGood, 36, 4)},
                      Broken{"SubChunkSizeZero", with_size_at(kGood, 44, 0)},
                      Broken{"SubChunkPastItsEntry", with_size_at(kGood, 44, 0x100)},
                      Broken{"NumberTooShort", "kl@c" + coll::be32(16) + coll::be32(0) + coll::be32(16) +
                                                   coll::chunk("dlst", coll::chunk("dire", coll::chunk("fnam", coll::str("a.pat")) +
                                                                                               coll::chunk("sz32", std::string(2, '\0'))))},
                      Broken{"DataPastTheEnd", with_size_at(kGood, 76, 0xfffffff0)},
                      Broken{"OffsetPastTheEnd", with_size_at(kGood, 88, 0x1000)}),
    [](const ::testing::TestParamInfo<Broken> &i) { return std::string(i.param.name); });

// "init*setup" comes first although it is listed second and carries no flag. "initfoo" lacks the
// star and "init*bin" is not of type TEXT, so neither is opened.
TEST_F(Collective, LoadingOpensInitEntriesThenFlaggedOnes) {
  t_xpcoll *c = open("x.klf", coll::file({{"main.pat", "TEXT", "m", 1},
                                          {"init*setup", "TEXT", "s"},
                                          {"initfoo", "TEXT", "f"},
                                          {"init*bin", "kelb", "b"}}),
                     1);
  // Only the pointer's value may be looked at: the collective is already closed by now, and c must
  // not be dereferenced.
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"init*setup@10", "main.pat@10"}));
  // The load held the only reference: no document took one, so the collective is closed.
  EXPECT_EQ(xpcoll_find(10), nullptr);
}

// client is the pointer handed to xpcoll_setclientcallback, here the test's vector. The sign tells
// whether a patcher came with the call.
void record_client(void *client, t_xpcoll *c, void *patcher) {
  static_cast<std::vector<std::string> *>(client)->push_back(c->name->s_name + std::string(patcher ? "+" : "-"));
}

TEST_F(Collective, AClientCallbackReceivesEachDocument) {
  t_xpcoll *c = open("x.klf", coll::file({{"a.pat", "TEXT", "a", 1}, {"b.pat", "TEXT", "b", 1}}));
  ASSERT_NE(c, nullptr);
  std::vector<std::string> seen;
  // Set between opening and loading, since the callback is called from xpcoll_load. record_open
  // returns null, so both calls arrive without a patcher and are recorded with "-".
  xpcoll_setclientcallback(c, &seen, record_client);
  xpcoll_load(c, 0, nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"x.klf-", "x.klf-"}));
}

TEST_F(Collective, LibrariesAndExternalsAreExtractedIntoAPrivateFolder) {
  ConsoleCapture cap;
  t_xpcoll *c = open("x.klf", coll::file({{"libz.so", "aPcs", "library"},
                                          {"../escape.so", "aPcs", "evil"},
                                          {"a/b.so", "aPcs", "evil"},
                                          {"..", "aPcs", "evil"},
                                          {"c:d", "aPcs", "evil"},
                                          {"ext.kle", "iLaF", "external"}}));
  ASSERT_NE(c, nullptr);
  xpcoll_reference(c);  // held open past its load, as a document opened from it would
  xpcoll_load(c, 0, nullptr);
  // Names that hold a separator or a colon, or are the parent folder itself, are refused with a
  // console error, and the load carries on with the remaining entries.
  for (const char *bad : {"../escape.so", "a/b.so", "..", "c:d"})
    EXPECT_TRUE(cap.has(error_line(std::string("x.klf: can't write library ") + bad))) << bad;
  short folder = xpcoll_extractionfolder();
  ASSERT_NE(folder, 0);
  char native[KEL_MAX_PATH];
  ASSERT_EQ(path_topathname(folder, "", native), 0);
  std::string dir = native;
  // With a trailing slash lstat would follow a symbolic link instead of examining it, and
  // parent_path below would give the folder itself rather than the one above it.
  if (dir.back() == '/') dir.pop_back();
  struct stat st;
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(read_entry("libz.so", folder), "library");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir).parent_path() / "escape.so"));
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  // Loading wrote the library but not "ext.kle": externals are extracted on request, by
  // xpcoll_extractexternal.
  EXPECT_EQ(names, std::vector<std::string>{"libz.so"});

  char name[KEL_MAX_FILENAME];
  short path = 0;
  ASSERT_EQ(xpcoll_extractexternal("ext.kle", 10, name, &path), 0);
  EXPECT_EQ(path, folder);
  // The extracted file gets a name of its own beginning with "kle", so callers must use the name
  // handed back and not the entry's.
  EXPECT_EQ(std::string(name).substr(0, 3), "kle");
  EXPECT_EQ(read_entry(name, folder), "external");
  EXPECT_EQ(xpcoll_extractexternal("libz.so", 10, name, &path), -1);  // not an external
  EXPECT_EQ(xpcoll_extractexternal("ext.kle", -1, name, &path), -1);

  xpcoll_cleartempfolder();
  EXPECT_FALSE(std::filesystem::exists(dir));
  // The collective is gone along with the folder, even though the test never gave back its
  // reference; c is not to be used from here on.
  EXPECT_EQ(xpcoll_find(10), nullptr);
}

TEST_F(Collective, TheStandalonesCollectiveBesideTheProgramLoads) {
  EXPECT_EQ(xpcoll_openstandalone(), nullptr);  // none beside the program
  tmp.write("app/KelRT.klf", coll::file({{"main.pat", "TEXT", "m", 1}}));
  // The failed attempt above used up no id, so this collective is still number 10, as the last
  // check shows.
  t_xpcoll *c = xpcoll_openstandalone();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(opened.empty());  // opened first, loaded once the option files are read
  xpcoll_load(c, 0, nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{"main.pat@10"});
}

// A decryptor plug-in: flips bit 5 of every byte; refuses entries that begin with '!'.
void *xor_new() { return object_alloc(class_findbyname(nullptr, gensym("xpcolltest.xor"))); }
// Hands the plain bytes back through h as a new handle. The return value is null in either case,
// so success can be told just by whether *h was set.
void *xor_decrypt(void *, t_sysfile *f, Handle *h) {
  t_atom_long n = 0;
  sysfile_geteof(f, &n);
  std::string bytes((size_t)n, '\0');
  sysfile_read(f, &n, bytes.data());
  // Leaving before *h is set is the refusal, which makes opening the entry fail.
  if (!bytes.empty() && bytes[0] == '!') return nullptr;
  *h = NewHandle((Size)n);
  for (t_atom_long i = 0; i < n; i++) (**h)[i] = char(bytes[(size_t)i] ^ 0x20);
  return nullptr;
}

TEST_F(Collective, EntriesNamingADecryptorAreReadThroughIt) {
  // Static, so the class is registered once per process even when the test is repeated.
  static t_class *c = [] {
    t_class *k = class_new("xpcolltest.xor", (method)xor_new, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, (method)xor_decrypt, "decrypt", A_CANT, 0);
    class_register(nullptr, k);
    return k;
  }();
  ASSERT_NE(c, nullptr);
  ConsoleCapture cap;
  // The fifth field names the decryptor's class. "HELLO" is stored and comes back as "hello",
  // since 'H' is 0x48 and 0x48 ^ 0x20 is 0x68, 'h'.
  t_xpcoll *x = open("x.klf", coll::file({{"secret.txt", "TEXT", "HELLO", 0, "xpcolltest.xor"},
                                          {"refused.txt", "TEXT", "!no", 0, "xpcolltest.xor"},
                                          {"missing.txt", "TEXT", "abc", 0, "no.such.class"}}));
  ASSERT_NE(x, nullptr);
  // Closing "secret.txt" would otherwise free the collective, and the two later entries would be
  // missing for that reason instead of being refused.
  xpcoll_reference(x);
  EXPECT_EQ(read_entry("secret.txt", 10), "hello");
  EXPECT_EQ(read_entry("refused.txt", 10), "<none>");
  EXPECT_TRUE(cap.has(error_line("Unable to open entry refused.txt")));
  EXPECT_EQ(read_entry("missing.txt", 10), "<none>");
  EXPECT_TRUE(cap.has(error_line("Unable to open entry missing.txt")));
  EXPECT_EQ(x->refcount, 1);  // refused entries hold no reference
}

TEST_F(Collective, SetencryptWithoutAClassForAnUnknownTypeDoesNothing) {
  ConsoleCapture cap;
  xpcoll_setencrypt(FILETYPE_TEXT, gensym(""));
  xpcoll_setencrypt(FILETYPE_TEXT, nullptr);
  // Checked before the last call, so that the one expected console line cannot hide a line from
  // the first two.
  EXPECT_TRUE(cap.lines().empty());
  xpcoll_setencrypt(FILETYPE_TEXT, gensym("no.such.encryptor"));
  EXPECT_TRUE(cap.has(error_line("setencrypt: unable to create no.such.encryptor object")));
}

}  // namespace
